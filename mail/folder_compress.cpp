/*
 * Rewrites a folder file as a title line and the chosen messages, keeping the old file as a
 * backup. Messages are read through one descriptor on the old file and gathered into the
 * replacement, which is committed only if the copying and the writes succeeded. The backup is made
 * inside that commit, through a callback, so a failed copy leaves the earlier backup untouched.
 */
#include "mail/folder_compress.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/replaced_file.h"
#include "core/status.h"
#include "mail/message_copy.h"

std::string backupPathFor(const std::string &path)
{
    size_t slash = path.rfind('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // A dot in a directory name does not count: "a.b/box" becomes "a.b/box.MFB", while
    // "a.b/box.mfl" becomes "a.b/box.mfb".
    if (dot == std::string::npos || dot < base)
        return path + ".MFB";
    bool lower = path.compare(dot, std::string::npos, ".mfl") == 0;
    return path.substr(0, dot) + (lower ? ".mfb" : ".MFB");
}

namespace {

// The backup as a copy, for file systems without hard links.
bool copyFile(const std::string &from, const std::string &to)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool good = out >= 0;
    char buffer[65536];
    while (good) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // read gives 0 at the end of the file and -1 on an error, so only 0 keeps the copy.
            good = n == 0;
            break;
        }
        good = writeAll(out, buffer, size_t(n));
    }
    if (out >= 0) {
        good = ::fsync(out) == 0 && good;
        good = ::close(out) == 0 && good;
        if (!good)
            ::unlink(to.c_str());
    }
    ::close(in);
    return good;
}

bool makeBackup(const std::string &path)
{
    std::string backup = backupPathFor(path);
    // link does not replace an existing name, so the earlier backup goes first; having none is no
    // error.
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT)
        return false;
    if (::link(path.c_str(), backup.c_str()) == 0)
        return true;
    if (errno != EPERM && errno != EXDEV && errno != ENOTSUP && errno != EMLINK && errno != ENOSYS)
        return false;
    return copyFile(path, backup);
}

} // namespace

CompressOutcome writeCompressed(const std::string &path, const std::string &title,
                                const std::vector<const ScannedMessage *> &messages)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return CompressOutcome::failed;
    ReplacedFile file;
    bool good = file.create(path);
    if (good) {
        // Gathered into large writes: a message is a few thousand bytes.
        std::string pending = "/title " + title + "\r\n";
        MessageCopy copy(fd, [&](std::string_view bytes) {
            if (pending.size() + bytes.size() < 1024 * 1024) {
                pending.append(bytes);
                return;
            }
            // With 1,000,000 bytes pending, a piece of 50,000 would pass 1,048,576, so pending
            // goes out first and the piece follows it directly, which keeps the order.
            file.write(pending);
            pending.clear();
            file.write(bytes);
        });
        for (const ScannedMessage *m : messages) {
            copy.add(*m);
            progressTick();
        }
        good = copy.finish();
        file.write(pending);
        good = good && file.ok();
    }
    ::close(fd);
    if (!good) {
        file.abandon();
        return CompressOutcome::failed;
    }
    if (file.commit([&path] { return makeBackup(path); }))
        return CompressOutcome::done;
    return file.renameFailed() ? CompressOutcome::renameFailed : CompressOutcome::failed;
}
