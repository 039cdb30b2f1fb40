#pragma once
// The unread ranges of a NEWS.INI line kept as the text that was read, until the group's marks are
// first used. Only a list in the exact form a save writes is kept so: a save of a group never used
// then writes that text back, byte for byte what the marks would give.

#include <cstddef>
#include <climits>
#include <cstdint>
#include <string_view>

#include "core/decimal_digits.h"

// A kept list: " first[-last]..." as in the file, in a chunk of the arena that read it.
struct RangeText {
    struct RangeTextChunk *chunk;
    uint32_t length;
    uint32_t blocks;  // mark blocks the list fills
    std::string_view text() const { return {reinterpret_cast<const char *>(this + 1), length}; }
};

// Gives the text back to its chunk, which is freed with its last text.
void releaseRangeText(const RangeText *t);

// Where one load keeps its texts: chunks of 32 KB (a longer list has one of its own), each freed
// once every text in it is released (used, or its group freed). Chunks stay below the size whose
// free makes the allocator sweep its heap and give memory back.
class RangeTextArena {
public:
    RangeTextArena() = default;
    ~RangeTextArena();
    RangeTextArena(const RangeTextArena &) = delete;
    RangeTextArena &operator=(const RangeTextArena &) = delete;

    // A copy of the list; null when no memory is to be had.
    const RangeText *keep(std::string_view text, uint32_t blocks);

private:
    RangeTextChunk *current = nullptr;
};

// A number as a save writes it at p: 1 to 10 digits, the first not 0, at most 2147483647. Gives
// the position after it, or null.
inline const char *savedNumber(const char *p, const char *end, int64_t &v)
{
    if (p >= end || *p < '1' || *p > '9')
        return nullptr;
    const char *s = p;
    if (end - p >= 8) {
        int len = leadingDigits8(p, v);
        if (len < 8)
            return p + len;
        p += 8;
    } else {
        v = 0;
    }
    while (p < end && unsigned(*p - '0') <= 9) {
        if (p - s == 10)
            return nullptr;
        v = v * 10 + (*p++ - '0');
    }
    return v <= INT32_MAX ? p : nullptr;
}

// The most ranges a list may hold to be kept as text.
constexpr size_t maxSavedRanges = 4096;

// What a save would write for the marks of the list, when `text` is in that form: every range
// " a" or " a-b" with b > a, numbers from 1 to 2147483647 without leading zeros, no range wider
// than a save writes (b - a <= 32000), in increasing order, with a gap before each range except
// right after a range of that full width (a save splits a longer run so). Gives the number of
// ranges and of the mark blocks they fill; false for any other text and for a list of more than
// maxSavedRanges ranges. The list runs to the first CR or LF of the text (its line end), or to the
// text's end; `length` gives where it stopped.
bool savedRangeForm(std::string_view text, size_t &length, size_t &ranges, int64_t &blocks);

// Calls f(a, b) for each range of a list in that form.
template <typename F> void forEachSavedRange(std::string_view text, F f);

namespace range_text_detail {
// The number at p (digits up to end) and the position after it.
inline const char *number(const char *p, const char *end, int64_t &v)
{
    v = 0;
    while (p < end && unsigned(*p - '0') <= 9)
        v = v * 10 + (*p++ - '0');
    return p;
}
} // namespace range_text_detail

template <typename F> void forEachSavedRange(std::string_view text, F f)
{
    const char *p = text.data(), *end = p + text.size();
    while (p < end) {
        int64_t a, b;
        p = range_text_detail::number(p + 1, end, a);
        b = a;
        if (p < end && *p == '-')
            p = range_text_detail::number(p + 1, end, b);
        f(a, b);
    }
}
