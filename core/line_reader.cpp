#include "core/line_reader.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

LineReader::LineReader(LineEnds e, size_t b) : ends(e), block(b ? b : 1) {}

LineReader::~LineReader() { close(); }

bool LineReader::open(const std::string &path)
{
    close();
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    openErrno = fd < 0 ? errno : 0;
    finished = fd < 0;
    base = 0;
    return fd >= 0;
}

void LineReader::openMemory(std::string_view data)
{
    close();
    memory = memoryStart = data.data();
    memoryLeft = memorySize = data.size();
    finished = false;
    base = 0;
}

void LineReader::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    memory = memoryStart = nullptr;
    memoryLeft = memorySize = 0;
    failed = false;
    finished = true;
    pos = len = endAt = 0;
    base = 0;
    lastEnd = 0;
}

bool LineReader::fill()
{
    // Only called once the buffer is used up, so nothing needs to move.
    base += int64_t(len);
    pos = len = endAt = 0;
    if (finished)
        return false;
    if (!buffer) {
        // Room for a few bytes kept across a read however small the block is.
        size_t room = block < 64 ? 64 : block;
        storage.reset(new (std::nothrow) char[room]);
        buffer = storage ? storage.get() : small;
        capacity = storage ? room : sizeof small;
    }
    len = readInto(buffer, block < capacity ? block : capacity);
    return len > 0;
}

bool LineReader::fillKeeping()
{
    if (pos == len || !buffer)
        return fill();
    size_t keep = len - pos;
    if (pos) {
        std::memmove(buffer, buffer + pos, keep);
        base += int64_t(pos);
        pos = 0;
        len = keep;
    }
    endAt = 0;
    if (finished || len == capacity)
        return false;
    size_t room = capacity - len;
    size_t got = readInto(buffer + len, block < room ? block : room);
    len += got;
    return got > 0;
}

size_t LineReader::readInto(char *dst, size_t want)
{
    size_t got = 0;
    if (memory) {
        got = memoryLeft < want ? memoryLeft : want;
        if (got)
            std::memcpy(dst, memory, got);
        memory += got;
        memoryLeft -= got;
    } else {
        ssize_t n;
        do
            n = ::read(fd, dst, want);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            failed = true;
        got = n > 0 ? size_t(n) : 0;
    }
    if (got == 0)
        finished = true;
    return got;
}

namespace {

// The first CR or LF in [at, end), or end. Short lines, the most, are searched 8 bytes at a time
// without a call; the rest of a long line sixteen bytes at a time where the processor has the
// instructions, else by the library, a window at a time so that a file of lone CRs is not
// searched to the buffer's end for an LF on every line.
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
#ifdef __SSE2__
    const __m128i lfs = _mm_set1_epi8('\n'), crs = _mm_set1_epi8('\r');
    for (; at + 16 <= end; at += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + at));
        unsigned hit = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lfs), _mm_cmpeq_epi8(v, crs))));
        if (hit)
            return at + size_t(std::countr_zero(hit));
    }
#endif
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
    lastEnd = 0;
    if (pos >= len)
        return;
    char c = buffer[pos++];
    lastEnd = c == '\n' ? 1 : 2;
    if (ends == LineEnds::any && c == '\r' && (pos < len || fill()) && buffer[pos] == '\n') {
        ++pos;
        lastEnd = 3;
    }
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

bool LineReader::wholeLine(std::string_view &line)
{
    for (;;) {
        size_t e = lineEnd();
        if (e < len || finished) {
            line = {buffer + pos, e - pos};
            return true;
        }
        // The line runs to the end of the buffer: read on after it.
        if (!fillKeeping() && !finished)
            return false;
    }
}

bool LineReader::seek(int64_t to)
{
    if (to < 0)
        return false;
    if (buffer && to >= base && to <= base + int64_t(len)) {
        pos = endAt = size_t(to - base);
        return true;
    }
    if (memoryStart) {
        if (uint64_t(to) > memorySize)
            return false;
        memory = memoryStart + to;
        memoryLeft = memorySize - size_t(to);
    } else if (fd < 0 || ::lseek(fd, to, SEEK_SET) < 0) {
        return false;
    }
    base = to;
    pos = len = endAt = 0;
    finished = failed = false;
    return true;
}

std::string_view LineReader::lastLineEnd() const
{
    static constexpr std::string_view texts[] = {"", "\n", "\r", "\r\n"};
    return texts[lastEnd];
}

namespace {
uint8_t endCode(char last, char before)
{
    if (last == '\n')
        return before == '\r' ? 3 : 1;
    return last == '\r' ? 2 : 0;
}
} // namespace

namespace {

bool endsLineByte(char c, bool crEnds) { return c == '\n' || (crEnds && c == '\r'); }

// The first index at or after `from` (at least 1) where `prefix` (at least one character) starts
// right after a line end byte, or npos. Most text holds the prefix's first character often and a
// line end before it seldom, so both are tested together sixteen bytes at a time; only a hit is
// compared whole.
size_t findAtLineStart(const char *b, size_t from, size_t len, std::string_view prefix, bool crEnds)
{
    const size_t k = prefix.size();
    size_t at = from;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8(crEnds ? '\r' : '\n');
    const __m128i c0 = _mm_set1_epi8(prefix[0]), c1 = _mm_set1_epi8(k > 1 ? prefix[1] : prefix[0]);
    const size_t second = k > 1 ? 1 : 0;
    auto hits = [&](size_t i) {
        __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i - 1));
        __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i + second));
        return _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(before, lf), _mm_cmpeq_epi8(before, cr)),
                             _mm_and_si128(_mm_cmpeq_epi8(first, c0), _mm_cmpeq_epi8(next, c1)));
    };
    // Thirty-two bytes a step with one test: hits are rare.
    for (; at + 32 + second <= len; at += 32) {
        __m128i low = hits(at), high = hits(at + 16);
        if (!_mm_movemask_epi8(_mm_or_si128(low, high)))
            continue;
        uint32_t both = uint32_t(_mm_movemask_epi8(low)) | uint32_t(_mm_movemask_epi8(high)) << 16;
        for (; both; both &= both - 1) {
            size_t i = at + size_t(std::countr_zero(both));
            if (i + k <= len && std::memcmp(b + i, prefix.data(), k) == 0)
                return i;
        }
    }
    for (; at + 16 + second <= len; at += 16) {
        for (unsigned bits = unsigned(_mm_movemask_epi8(hits(at))); bits; bits &= bits - 1) {
            size_t i = at + size_t(std::countr_zero(bits));
            if (i + k <= len && std::memcmp(b + i, prefix.data(), k) == 0)
                return i;
        }
    }
#endif
    for (; at + k <= len; ++at) {
        const void *hit = std::memchr(b + at, prefix[0], len - k + 1 - at);
        if (!hit)
            break;
        at = size_t(static_cast<const char *>(hit) - b);
        if (endsLineByte(b[at - 1], crEnds) && std::memcmp(b + at, prefix.data(), k) == 0)
            return at;
    }
    return std::string_view::npos;
}

} // namespace

bool LineReader::skipToLineStarting(std::string_view prefix)
{
    const size_t k = prefix.size();
    while (len - pos < k && fillKeeping()) {
    }
    if (len - pos >= k && std::memcmp(buffer + pos, prefix.data(), k) == 0) {
        endAt = pos;
        return true;
    }
    if (pos == len)
        return false;
    // A match counts where the byte before it ends a line. Every start before `from` is done.
    size_t from = pos + 1;
    for (;;) {
        size_t at = findAtLineStart(buffer, from, len, prefix, ends == LineEnds::any);
        if (at != std::string_view::npos) {
            lastEnd = endCode(buffer[at - 1], at >= 2 ? buffer[at - 2] : 0);
            pos = endAt = at;
            return true;
        }
        // A match may still start in the last k bytes: keep them and the two bytes before them.
        size_t next = len >= k ? len - k + 1 : 0;
        if (next < from)
            next = from;
        pos = next >= 2 ? next - 2 : 0;
        size_t kept = next - pos;
        if (!fillKeeping()) {
            if (len > 0)
                lastEnd = endCode(buffer[len - 1], len >= 2 ? buffer[len - 2] : 0);
            pos = endAt = len;
            return false;
        }
        from = pos + kept;
    }
}
