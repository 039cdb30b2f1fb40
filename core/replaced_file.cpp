/*
 * Gathers text in a 4 KB buffer in front of a temporary file and swaps that file in for the target
 * at the end. After create, text goes from write through flush and put to writeAll; commit and
 * abandon end the round through finishTemporary and discardTemporary. An open fd is the sign that
 * a temporary file is pending: both endings set it to -1, so a later abandon, the destructor's
 * included, does nothing.
 */
#include "core/replaced_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string temporaryPathFor(const std::string &path)
{
    size_t slash = path.rfind('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    // The last dot counts only inside the file name and past its first character: "a.b/NEWS" gives
    // "a.b/NEWS.$$$" and ".newsrc" gives ".newsrc.$$$".
    size_t dot = path.rfind('.');
    std::string stem = dot != std::string::npos && dot > base ? path.substr(0, dot) : path;
    return stem + ".$$$" == path ? path + ".$$$" : stem + ".$$$";
}

ReplacedFile::~ReplacedFile() { abandon(); }

bool ReplacedFile::create(const std::string &target, bool privateFile)
{
    abandon();
    path = target;
    temp = temporaryPathFor(target);
    failed = false;
    used = 0;
    written = handedOn = 0;
    ::unlink(temp.c_str());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, privateFile ? 0600 : 0644);
    // After a failed fchmod create still gives true, but with failed set write drops its text and
    // commit erases the file.
    if (fd >= 0 && privateFile && ::fchmod(fd, 0600) != 0)
        failed = true;
    return fd >= 0;
}

void ReplacedFile::write(std::string_view text)
{
    if (fd < 0 || failed)
        return;
    // A large piece goes straight to the file rather than through the buffer.
    if (text.size() >= sizeof buffer) {
        // The buffered text is older, so it has to reach the file before this piece.
        if (flush())
            put(text.data(), text.size());
        return;
    }
    while (!text.empty()) {
        size_t n = text.size() < sizeof buffer - used ? text.size() : sizeof buffer - used;
        std::memcpy(buffer + used, text.data(), n);
        used += n;
        text.remove_prefix(n);
        if (used == sizeof buffer && !flush())
            return;
    }
}

bool writeAll(int fd, const void *data, size_t n)
{
    const char *p = static_cast<const char *>(data);
    size_t done = 0;
    while (done < n) {
        ssize_t k = ::write(fd, p + done, n - done);
        if (k < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as an error; retrying it could loop for ever.
        if (k <= 0)
            return false;
        done += size_t(k);
    }
    return true;
}

void syncParentDirectory(const std::string &path)
{
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

bool finishTemporary(int &fd, bool good, const std::string &temp, const std::string &path,
                     const std::function<bool()> &rename)
{
    if (fd < 0)
        return false;
    // Only a good file is worth the sync, but the close below runs either way so that fd does not
    // leak.
    good = good && ::fsync(fd) == 0;
    if (::close(fd) != 0)
        good = false;
    fd = -1;
    if (!good || !rename()) {
        ::unlink(temp.c_str());
        return false;
    }
    syncParentDirectory(path);
    return true;
}

void discardTemporary(int &fd, const std::string &temp)
{
    if (fd < 0)
        return;
    ::close(fd);
    fd = -1;
    ::unlink(temp.c_str());
}

bool ReplacedFile::flush()
{
    if (!put(buffer, used))
        return false;
    used = 0;
    return true;
}

bool ReplacedFile::put(const void *data, size_t n)
{
    if (!writeAll(fd, data, n)) {
        failed = true;
        return false;
    }
    written += int64_t(n);
    handedOn = startWriteBack(fd, handedOn, written);
    return true;
}

int64_t startWriteBack(int fd, int64_t handedOn, int64_t written)
{
    constexpr int64_t step = 4 * 1024 * 1024;
    // With handedOn at 0, 5 MiB written passes the 4 MiB step and gives 5 MiB as the new mark; the
    // next request then comes at 9 MiB or later.
    if (written - handedOn < step)
        return handedOn;
    ::sync_file_range(fd, handedOn, written - handedOn, SYNC_FILE_RANGE_WRITE);
    return written;
}

bool ReplacedFile::commit(const std::function<bool()> &beforeRename)
{
    lastRenameFailed = false;
    if (fd < 0)
        return false;
    // The rename replaces the old file in one step; when it fails the old file is still whole and
    // the save did not happen.
    return finishTemporary(fd, !failed && flush(), temp, path, [&] {
        if (beforeRename && !beforeRename())
            return false;
        lastRenameFailed = ::rename(temp.c_str(), path.c_str()) != 0;
        return !lastRenameFailed;
    });
}

void ReplacedFile::abandon() { discardTemporary(fd, temp); }
