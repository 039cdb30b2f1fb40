#include "core/line_reader.h"

#include <cerrno>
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
    pos = len = lfAt = crAt = 0;
}

bool LineReader::fill()
{
    // Only called once the buffer is used up, so nothing needs to move.
    pos = len = lfAt = crAt = 0;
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

size_t LineReader::lineEnd()
{
    auto next = [this](size_t &at, char c) {
        if (at < pos)
            at = pos;
        if (at >= len || buffer[at] == c)
            return;
        const void *found = std::memchr(buffer + at, c, len - at);
        at = found ? size_t(static_cast<const char *>(found) - buffer) : len;
    };
    next(lfAt, '\n');
    if (ends == LineEnds::lf)
        return lfAt;
    // A CR is only looked for before the LF: in a CR LF file it sits right there.
    if (crAt < lfAt) {
        if (crAt < pos)
            crAt = pos;
        if (crAt >= len || buffer[crAt] != '\r') {
            const void *found = std::memchr(buffer + crAt, '\r', lfAt - crAt);
            crAt = found ? size_t(static_cast<const char *>(found) - buffer) : lfAt;
        }
    }
    return crAt < lfAt ? crAt : lfAt;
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

size_t LineReader::readPiece(char *dst, size_t max, bool &lineHasMore)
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
