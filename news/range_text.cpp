#include "news/range_text.h"

#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

} // namespace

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

namespace {

constexpr int64_t widest = 32000;  // as the writer splits runs

// The 8 bytes at p as a number whose lowest byte is p[0].
inline uint64_t load8(const char *p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return w;
}

#ifdef __SSE2__
// The range " a" or " a-b" at p when both numbers have 1 to 7 digits, the first not 0, and the
// range lies in the 16 bytes after p, all of which can be read: the position after it, or null
// when the range there is of another kind (the careful reader then decides).
inline const char *shortSavedRange(const char *p, int64_t &a, int64_t &b, bool &ranged)
{
    __m128i d = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1)), _mm_set1_epi8('0'));
    uint32_t other = ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)));
    unsigned la = unsigned(std::countr_zero(other));
    if ((la - 1 > 6) | (p[1] == '0'))
        return nullptr;
    uint64_t low = uint64_t(_mm_cvtsi128_si64(d));
    a = eightDigitValues(low << (64 - 8 * la));
    ranged = p[1 + la] == '-';
    if (!ranged) {
        b = a;
        return p + 1 + la;
    }
    unsigned lb = unsigned(std::countr_zero(other >> (la + 1)));
    if ((lb - 1 > 6) | (p[2 + la] == '0'))
        return nullptr;
    b = eightDigitValues((load8(p + 2 + la) ^ 0x3030303030303030u) << (64 - 8 * lb));
    return p + 2 + la + lb;
}
#endif

} // namespace

bool savedRangeForm(std::string_view text, size_t &length, size_t &ranges, int64_t &blocks)
{
    const char *start = text.data(), *p = start, *end = p + text.size();
    // Counted here, not through the references, which the compiler must assume may alias the text.
    int64_t prevA = 0, prevB = -2, lastBlock = -1, filled = 0;
    size_t count = 0;
    ranges = 0;
    blocks = 0;
    while (p < end) {
        if (*p != ' ') {
            if (*p == '\r' || *p == '\n')
                break;
            return false;
        }
        if (count == maxSavedRanges)
            return false;
        int64_t a, b;
        bool ranged = false;
        const char *next = nullptr;
#ifdef __SSE2__
        // Mostly both numbers are short: read them without a bound, the digits found at once.
        if (end - p >= 24)
            next = shortSavedRange(p, a, b, ranged);
#endif
        if (next) {
            p = next;
        } else {
            if (!(p = savedNumber(p + 1, end, a)))
                return false;
            b = a;
            ranged = p < end && *p == '-';
            if (ranged && !(p = savedNumber(p + 1, end, b)))
                return false;
        }
        if ((ranged && (b <= a || b - a > widest)) || (a <= prevB + 1 && !(a == prevB + 1 && prevB - prevA == widest)))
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
    length = size_t(p - start);
    ranges = count;
    blocks = filled;
    return true;
}
