/*
 * Splits a file or a block of memory into lines through one buffer. The readers look at the next
 * byte with peek(), which calls fill() once the buffer is used up, and endOfLine() consumes
 * whichever line end they meet. Since fill() overwrites the buffer, consumed bytes cannot be read
 * again. After the end or a failed read, finished keeps fill() from reading further until the next
 * open.
 */
#include "news/group_file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

BufferedReader::~BufferedReader() { close(); }

bool BufferedReader::open(const std::string &path)
{
    close();
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Kept through close(), so a reader opened again reuses it.
    if (!large)
        large.reset(new (std::nothrow) char[fileBlock]);
    // Without the large block the small one serves, only with more reads.
    buffer = large ? large.get() : small;
    bufferSize = large ? fileBlock : sizeof small;
    failed = finished = false;
    pos = len = 0;
    return fd >= 0;
}

void BufferedReader::openMemory(std::string_view data)
{
    close();
    memory = data.data();
    memoryLeft = data.size();
    buffer = small;
    bufferSize = sizeof small;
    failed = finished = false;
    pos = len = 0;
}

void BufferedReader::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    memory = nullptr;
    memoryLeft = 0;
    finished = true;
    pos = len = 0;
}

bool BufferedReader::fill()
{
    pos = len = 0;
    if (finished)
        return false;
    // An empty view with a null pointer takes neither branch and ends at once with len 0.
    if (memory) {
        len = memoryLeft < bufferSize ? memoryLeft : bufferSize;
        std::memcpy(buffer, memory, len);
        memory += len;
        memoryLeft -= len;
    } else if (fd >= 0) {
        ssize_t n;
        do
            n = ::read(fd, buffer, bufferSize);
        while (n < 0 && errno == EINTR);
        // A failed read ends the input like the end of the file; only readError() tells them
        // apart.
        if (n < 0)
            failed = true;
        len = n > 0 ? size_t(n) : 0;
    }
    if (len == 0)
        finished = true;
    return len > 0;
}

bool BufferedReader::endOfLine(int c)
{
    if (c == '\n') {
        ++pos;
        return true;
    }
    if (c == '\r') {
        // Step past the CR before peek(), which may refill the buffer and set pos to 0; the LF is
        // then skipped in the new bytes.
        ++pos;
        if (peek() == '\n')
            ++pos;
        return true;
    }
    return false;
}

void BufferedReader::readPiece(std::string &out, size_t max, bool &lineHasMore)
{
    char piece[256];
    while (max > 0) {
        size_t want = max < sizeof piece ? max : sizeof piece;
        size_t got = readPiece(piece, want, lineHasMore);
        out.append(piece, got);
        max -= got;
        if (!lineHasMore || got < want)
            break;
    }
}

size_t BufferedReader::readPiece(char *dst, size_t max, bool &lineHasMore)
{
    lineHasMore = true;
    size_t taken = 0;
    while (taken < max) {
        int c = peek();
        if (c < 0 || endOfLine(c)) {
            lineHasMore = false;
            return taken;
        }
        // Copy the run of plain characters that is already in the buffer.
        size_t n = max - taken < len - pos ? max - taken : len - pos;
        if (const void *lf = std::memchr(buffer + pos, '\n', n))
            n = size_t(static_cast<const char *>(lf) - (buffer + pos));
        // Searches only up to the LF found above, so n stops at whichever comes first. The byte at
        // pos is no line end, so n is at least 1 and the loop advances.
        if (const void *cr = std::memchr(buffer + pos, '\r', n))
            n = size_t(static_cast<const char *>(cr) - (buffer + pos));
        std::memcpy(dst + taken, buffer + pos, n);
        pos += n;
        taken += n;
    }
    // The line may end right after the piece.
    int c = peek();
    // With max 3, "abc" and its line end give 3 characters and no more to come.
    if (c < 0 || endOfLine(c))
        lineHasMore = false;
    return taken;
}

std::string BufferedReader::readLine(size_t max)
{
    std::string line;
    bool more;
    readPiece(line, max, more);
    // Without more, the line end is already consumed and skipLine() would discard the next line.
    if (more)
        skipLine();
    return line;
}

void BufferedReader::skipLine()
{
    for (;;) {
        int c = peek();
        if (c < 0 || endOfLine(c))
            return;
        const void *end = std::memchr(buffer + pos, '\n', len - pos);
        const void *cr = std::memchr(buffer + pos, '\r', len - pos);
        if (cr && (!end || cr < end))
            end = cr;
        pos = end ? size_t(static_cast<const char *>(end) - buffer) : len;
    }
}
