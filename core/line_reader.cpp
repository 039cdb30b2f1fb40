#include "core/line_reader.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

LineReader::LineReader(LineEnds e, size_t b) : ends(e), block(b ? b : 1) {}

LineReader::~LineReader() { close(); }

bool LineReader::open(const std::string &path)
{
    close();
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    openErrno = fd < 0 ? errno : 0;
    finished = fd < 0;
    return fd >= 0;
}

void LineReader::openMemory(std::string_view data)
{
    close();
    memory = data.data();
    memoryLeft = data.size();
    finished = false;
}

void LineReader::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    memory = nullptr;
    memoryLeft = 0;
    failed = false;
    finished = true;
    pos = len = endAt = 0;
}

bool LineReader::fill()
{
    // Only called once the buffer is used up, so nothing needs to move.
    pos = len = endAt = 0;
    if (finished)
        return false;
    if (!buffer) {
        storage.reset(new (std::nothrow) char[block]);
        buffer = storage ? storage.get() : small;
        capacity = storage ? block : sizeof small;
    }
    size_t want = block < capacity ? block : capacity;
    if (memory) {
        len = memoryLeft < want ? memoryLeft : want;
        if (len)
            std::memcpy(buffer, memory, len);
        memory += len;
        memoryLeft -= len;
    } else {
        ssize_t n;
        do
            n = ::read(fd, buffer, want);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            failed = true;
        len = n > 0 ? size_t(n) : 0;
    }
    if (len == 0)
        finished = true;
    return len > 0;
}

namespace {

// The first CR or LF in [at, end), or end. Short lines, the most, are searched 8 bytes at a time
// without a call; the rest of a long line by the library, a window at a time so that a file of
// lone CRs is not searched to the buffer's end for an LF on every line.
size_t firstLineEnd(const char *b, size_t at, size_t end)
{
    constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    for (size_t stop = end - at > 32 ? at + 32 : end; at + 8 <= stop; at += 8) {
        uint64_t w;
        std::memcpy(&w, b + at, 8);
        if constexpr (std::endian::native == std::endian::big)
            w = __builtin_bswap64(w);
        uint64_t lf = w ^ (ones * '\n'), cr = w ^ (ones * '\r');
        // A zero byte of lf or cr sets its high bit; a false hit only follows a true one.
        uint64_t hit = (((lf - ones) & ~lf) | ((cr - ones) & ~cr)) & highs;
        if (hit)
            return at + size_t(std::countr_zero(hit) >> 3);
    }
    while (at < end) {
        size_t n = end - at < 1024 ? end - at : 1024;
        const void *lf = std::memchr(b + at, '\n', n);
        size_t upTo = lf ? size_t(static_cast<const char *>(lf) - b) - at : n;
        const void *cr = std::memchr(b + at, '\r', upTo);
        if (cr)
            return size_t(static_cast<const char *>(cr) - b);
        if (lf)
            return at + upTo;
        at += n;
    }
    return end;
}

} // namespace

size_t LineReader::lineEnd()
{
    if (endAt < pos)
        endAt = pos;
    if (endAt >= len || (buffer[endAt] == '\n' || (ends == LineEnds::any && buffer[endAt] == '\r')))
        return endAt;
    if (ends == LineEnds::any) {
        endAt = firstLineEnd(buffer, endAt, len);
    } else {
        const void *found = std::memchr(buffer + endAt, '\n', len - endAt);
        endAt = found ? size_t(static_cast<const char *>(found) - buffer) : len;
    }
    return endAt;
}

std::string_view LineReader::buffered(bool &lineEnds)
{
    for (;;) {
        size_t e = lineEnd();
        if (e < len || e > pos) {
            lineEnds = e < len;
            return {buffer + pos, e - pos};
        }
        if (!fill()) {
            lineEnds = true;
            return {};
        }
    }
}

void LineReader::endLine()
{
    if (pos >= len)
        return;
    char c = buffer[pos++];
    if (ends == LineEnds::any && c == '\r' && (pos < len || fill()) && buffer[pos] == '\n')
        ++pos;
}

std::string LineReader::readLine(size_t max)
{
    // One character beyond the limit is kept, so that a CR there can still be told apart.
    size_t keep = max >= std::string::npos - 1 ? std::string::npos : max + 1;
    std::string line;
    bool lineEnds;
    for (;;) {
        std::string_view v = buffered(lineEnds);
        if (line.size() < keep)
            line.append(v.data(), v.size() < keep - line.size() ? v.size() : keep - line.size());
        pos += v.size();
        if (lineEnds)
            break;
    }
    endLine();
    if (ends == LineEnds::lf && !line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > max)
        line.resize(max);
    return line;
}

size_t LineReader::readPieceAcross(char *dst, size_t max, bool &lineHasMore)
{
    size_t taken = 0;
    bool lineEnds;
    for (;;) {
        std::string_view v = buffered(lineEnds);
        size_t n = v.size() < max - taken ? v.size() : max - taken;
        if (n)
            std::memcpy(dst + taken, v.data(), n);
        pos += n;
        taken += n;
        if (n == v.size() && lineEnds) {
            endLine();
            lineHasMore = false;
            return taken;
        }
        if (taken == max && n < v.size()) {
            lineHasMore = true;
            return taken;
        }
    }
}

void LineReader::skipLine()
{
    bool lineEnds;
    do
        pos += buffered(lineEnds).size();
    while (!lineEnds);
    endLine();
}
