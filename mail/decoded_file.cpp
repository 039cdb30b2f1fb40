#include "mail/decoded_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "core/replaced_file.h"

namespace {
constexpr size_t bufferSize = 256 * 1024;
}

bool DecodedFile::create(const std::string &directory)
{
    abandon();
    failed = false;
    used = 0;
    written = handedOn = 0;
    // A hidden name that no decoded file can have (decoded names never begin with a dot), made
    // anew: nothing already in the directory is ever written through. The mode is the user's
    // ordinary one, after the umask.
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = directory + ".uudecode." + std::to_string(::getpid()) + "." + std::to_string(++serial);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    if (!buffer)
        buffer.reset(new unsigned char[bufferSize]);
    return true;
}

bool DecodedFile::write(const unsigned char *bytes, size_t n)
{
    if (fd < 0 || failed)
        return false;
    while (n > 0) {
        size_t k = n < bufferSize - used ? n : bufferSize - used;
        std::memcpy(buffer.get() + used, bytes, k);
        used += k;
        bytes += k;
        n -= k;
        if (used == bufferSize && !flush())
            return false;
    }
    return true;
}

bool DecodedFile::flush()
{
    if (!writeAll(fd, buffer.get(), used)) {
        failed = true;
        return false;
    }
    written += off_t(used);
    used = 0;
    handedOn = off_t(startWriteBack(fd, handedOn, written));
    return true;
}

bool DecodedFile::commit(const std::string &path, bool replace)
{
    if (fd < 0)
        return false;
    return finishTemporary(fd, !failed && flush(), temp, path, [&] {
        // Without leave to replace, the name is taken only if nothing has it by now.
        int r = replace ? ::rename(temp.c_str(), path.c_str())
                        : ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
        if (r != 0 && !replace && errno == EINVAL && ::link(temp.c_str(), path.c_str()) == 0) {
            // A file system without the no-replace rename: a hard link fails the same way, and
            // the temporary name goes once the real one holds the file.
            ::unlink(temp.c_str());
            r = 0;
        }
        return r == 0;
    });
}

void DecodedFile::abandon() { discardTemporary(fd, temp); }
