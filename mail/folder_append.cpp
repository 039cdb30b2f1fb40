/*
 * Appends text to an existing file through a memory buffer, with the length found at open as the
 * point to return to. open comes first, then the writes, then commit or abandon. A failed write
 * sets a flag that makes later writes do nothing and commit cut the file back.
 */
#include "mail/folder_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/replaced_file.h"

namespace {
constexpr size_t bufferSize = 256 * 1024;
}

bool FolderAppend::open(const std::string &path)
{
    abandon();
    failed = false;
    buffer.clear();
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || ::lseek(fd, st.st_size, SEEK_SET) != st.st_size) {
        ::close(fd);
        fd = -1;
        return false;
    }
    // written is a file offset, not a count: after opening a 1000-byte file that ends in a line
    // end and buffering 20 bytes, offset() gives 1020.
    oldSize = written = st.st_size;
    char last = '\n';
    if (oldSize > 0 && ::pread(fd, &last, 1, oldSize - 1) != 1)
        failed = true;
    // A separator glued to the end of the last line would not begin a line.
    if (last != '\n' && last != '\r')
        write("\r\n");
    return true;
}

void FolderAppend::write(std::string_view text)
{
    if (fd < 0 || failed)
        return;
    buffer.append(text);
    if (buffer.size() >= bufferSize)
        flush();
}

bool FolderAppend::flush()
{
    if (failed)
        return false;
    if (!writeAll(fd, buffer.data(), buffer.size())) {
        failed = true;
        return false;
    }
    written += int64_t(buffer.size());
    buffer.clear();
    return true;
}

bool FolderAppend::syncFile(const std::string &path)
{
    int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f < 0)
        return false;
    bool good = ::fdatasync(f) == 0;
    return ::close(f) == 0 && good;
}

bool FolderAppend::commit(bool sync)
{
    if (fd < 0)
        return false;
    if (!flush() || (sync && ::fdatasync(fd) != 0)) {
        abandon();
        return false;
    }
    bool good = ::close(fd) == 0;
    fd = -1;
    return good;
}

void FolderAppend::abandon()
{
    if (fd < 0)
        return;
    // Bytes that flush already wrote lie past oldSize, so the cut removes them; those still
    // buffered are just dropped.
    if (::ftruncate(fd, oldSize) == 0)
        ::fdatasync(fd);
    ::close(fd);
    fd = -1;
    buffer.clear();
}
