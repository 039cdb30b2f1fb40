#include "news/range_text.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/decimal_digits.h"

struct RangeTextChunk {
    size_t size, used;
    uint32_t refs;  // the texts in it, and one for the arena while it adds to it
};

namespace {

constexpr size_t chunkSize = (size_t(32) << 10) - sizeof(RangeTextChunk);
constexpr size_t align = alignof(RangeText);

char *chunkData(RangeTextChunk *c) { return reinterpret_cast<char *>(c + 1); }

void unref(RangeTextChunk *c)
{
    if (c && --c->refs == 0)
        std::free(c);
}

// As savedNumber; inline, as the lists call it for every number.
inline const char *takeSavedNumber(const char *p, const char *end, int64_t &v)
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

} // namespace

const char *savedNumber(const char *p, const char *end, int64_t &v) { return takeSavedNumber(p, end, v); }

void releaseRangeText(const RangeText *t)
{
    if (t)
        unref(t->chunk);
}

RangeTextArena::~RangeTextArena() { unref(current); }

const RangeText *RangeTextArena::keep(std::string_view text, uint32_t blocks)
{
    size_t need = (sizeof(RangeText) + text.size() + align - 1) / align * align;
    if (text.size() > UINT32_MAX)
        return nullptr;
    if (!current || current->size - current->used < need) {
        size_t size = need > chunkSize ? need : chunkSize;
        auto *c = static_cast<RangeTextChunk *>(std::malloc(sizeof(RangeTextChunk) + size));
        if (!c)
            return nullptr;
        c->size = size;
        c->used = 0;
        c->refs = 1;
        unref(current);
        current = c;
    }
    auto *t = new (chunkData(current) + current->used) RangeText{current, uint32_t(text.size()), blocks};
    std::memcpy(reinterpret_cast<char *>(t + 1), text.data(), text.size());
    current->used += need;
    ++current->refs;
    return t;
}

bool savedRangeForm(std::string_view text, size_t &ranges, int64_t &blocks)
{
    constexpr int64_t widest = 32000;  // as the writer splits runs
    const char *p = text.data(), *end = p + text.size();
    // Counted here, not through the references, which the compiler must assume may alias the text.
    int64_t prevA = 0, prevB = -2, lastBlock = -1, filled = 0;
    size_t count = 0;
    ranges = 0;
    blocks = 0;
    while (p < end) {
        if (*p != ' ' || count == maxSavedRanges)
            return false;
        int64_t a, b;
        if (!(p = takeSavedNumber(p + 1, end, a)))
            return false;
        b = a;
        if (p < end && *p == '-') {
            if (!(p = takeSavedNumber(p + 1, end, b)) || b <= a || b - a > widest)
                return false;
        }
        if (a <= prevB + 1 && !(a == prevB + 1 && prevB - prevA == widest))
            return false;
        int64_t fb = a >> 8, lb = b >> 8;
        if (fb == lastBlock)
            ++fb;
        filled += lb - fb + 1;
        lastBlock = lb;
        prevA = a;
        prevB = b;
        ++count;
    }
    ranges = count;
    blocks = filled;
    return true;
}
