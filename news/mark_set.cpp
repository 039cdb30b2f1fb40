#include "news/mark_set.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "core/status.h"
#include "news/range_text.h"


namespace {
const char memoryLowText[] = "Memory low - unable to complete operation";
}

int MarkSet::insert(MarkBlock block)
{
    int i;
    if (search(block.blockNumber, i))
        return i;
    return insertAt(i, block);
}

MarkSet::~MarkSet()
{
    heapCharge(-charged);
    releaseRangeText(kept);
    // The blocks are charged as a whole: no need for the collection to give back each one.
    items.clear();
}

void MarkSet::recharge()
{
    int64_t now = bytesHeld();
    heapCharge(now - charged);
    charged = now;
}

void MarkSet::freeAll()
{
    if (kept) {
        releaseRangeText(kept);
        kept = nullptr;
        recharge();
    }
    Base::freeAll();
}

int MarkSet::insertAt(int index, MarkBlock block)
{
    settle();
    if (items.size() == items.capacity() && count() < capacity()) {
        // Small sets double; large ones grow by an eighth.
        size_t n = items.size();
        size_t grow = n < 32 ? (n < 4 ? 4 : n) : n / 8;
        items.reserve(n + grow);
        recharge();
    }
    // As atInsert, without a charge per block.
    if (index < 0 || index > count())
        collectionError(index);
    if (count() >= capacity()) {
        overflowed = true;
        return -1;
    }
    if (index == count())
        items.push_back(block);
    else
        items.insert(items.begin() + index, block);
    return index;
}

void MarkSet::reserveBlocks(int64_t more)
{
    settle();
    int64_t want = int64_t(items.size()) + more;
    if (more <= 0 || want > capacity() || size_t(want) <= items.capacity())
        return;
    items.reserve(size_t(want));
    recharge();
}

void MarkSet::compact()
{
    settle();
    if (items.capacity() == items.size())
        return;
    items.shrink_to_fit();
    recharge();
}

namespace {

const MarkBlock *findBlock(const MarkSet &marks, int32_t blockNumber)
{
    int i;
    return marks.search(blockNumber, i) ? &marks.at(i) : nullptr;
}

// The block of that number, created empty when missing; null when it cannot be stored.
MarkBlock *blockFor(MarkSet &marks, int32_t blockNumber)
{
    int n = marks.count();
    // Marks mostly arrive in increasing order: try the last block first.
    if (n > 0 && marks.at(n - 1).blockNumber == blockNumber)
        return &marks.at(n - 1);
    int i;
    if (n == 0 || marks.at(n - 1).blockNumber < blockNumber)
        i = n;
    else if (marks.search(blockNumber, i))
        return &marks.at(i);
    if (lowMemory())
        return nullptr;
    MarkBlock b;
    b.blockNumber = blockNumber;
    if (marks.insertAt(i, b) < 0) {
        marks.overflowed = false;
        return nullptr;
    }
    return &marks.at(i);
}

// Word i (bits i*64 .. i*64+63) of the block, as a number whose bit k stands for bit i*64+k.
uint64_t loadWord(const MarkBlock &blk, int i)
{
    uint64_t w;
    std::memcpy(&w, blk.bits + i * 8, 8);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return w;
}

void storeWord(MarkBlock &blk, int i, uint64_t w)
{
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    std::memcpy(blk.bits + i * 8, &w, 8);
}

// Calls put(i, mask) for each word i of a block that bits from..to (0 <= from <= to <= 255)
// touch, with the mask of those bits in it.
template <typename F> void forRunWords(int from, int to, F put)
{
    int fw = from >> 6, lw = to >> 6;
    uint64_t first = ~uint64_t(0) << (from & 63), last = ~uint64_t(0) >> (63 - (to & 63));
    if (fw == lw) {
        put(fw, first & last);
        return;
    }
    put(fw, first);
    for (int i = fw + 1; i < lw; ++i)
        put(i, ~uint64_t(0));
    put(lw, last);
}

// Sets bits from..to of the block.
void setBlockBits(MarkBlock &blk, int from, int to)
{
    forRunWords(from, to, [&blk](int i, uint64_t m) { storeWord(blk, i, loadWord(blk, i) | m); });
}

// Sets bits from..to of a block that has none set. Writes without reading the block back: a new
// block is mostly not in the cache yet, and a read of it would wait for the memory.
void writeBlockBits(MarkBlock &blk, int from, int to)
{
    forRunWords(from, to, [&blk](int i, uint64_t m) { storeWord(blk, i, m); });
}

bool blockEmpty(const MarkBlock &b)
{
    for (uint8_t v : b.bits)
        if (v)
            return false;
    return true;
}

} // namespace

bool setMark(MarkSet &marks, int32_t n)
{
    if (storeMarks(marks, n, n))
        return true;
    showError(memoryLowText);
    return false;
}

bool storeMarks(MarkSet &marks, int64_t a, int64_t b)
{
    if (a < INT32_MIN)
        a = INT32_MIN;
    if (b > INT32_MAX)
        b = INT32_MAX;
    while (a <= b) {
        int32_t bn = markBlockOf(static_cast<int32_t>(a));
        int64_t blockEnd = int64_t(bn) * 256 + 255;
        int64_t last = b < blockEnd ? b : blockEnd;
        MarkBlock *blk = blockFor(marks, bn);
        if (!blk)
            return false;
        setBlockBits(*blk, static_cast<int>(a - int64_t(bn) * 256), static_cast<int>(last - int64_t(bn) * 256));
        a = last + 1;
    }
    return true;
}

bool MarkSet::storeRanges(const Range *ranges, size_t n)
{
    settle();
    return storeRangesIn(ranges, n, true);
}

bool MarkSet::storeRangesIn(const Range *ranges, size_t n, bool budgeted)
{
    // Room for the blocks the ranges add after the last block: exact for a new set, so a loaded
    // set holds no spare room; at least an eighth more for one that grows again.
    int64_t last = items.empty() ? INT64_MIN : items.back().blockNumber, fresh = 0;
    for (size_t i = 0; i < n; ++i) {
        int64_t a = std::max<int64_t>(ranges[i].first, INT32_MIN), b = std::min<int64_t>(ranges[i].last, INT32_MAX);
        if (a > b)
            continue;
        int64_t fb = a >> 8, lb = b >> 8;
        if (fb <= last)
            fb = last + 1;
        if (lb >= fb)
            fresh += lb - fb + 1;
        last = std::max(last, lb);
    }
    if (fresh > 0 && !(budgeted && lowMemory())) {
        size_t want = std::min<size_t>(items.size() + size_t(fresh), size_t(capacity()));
        if (want > items.capacity()) {
            size_t grown = items.empty() ? want : std::max(want, items.size() + items.size() / 8);
            try {
                items.reserve(std::min(grown, size_t(capacity())));
            } catch (const std::bad_alloc &) {
                // The blocks then go in one at a time, as storeMarks stores them.
            }
            recharge();
        }
    }
    // Nothing is charged while blocks go into reserved room, so the test holds for all of them.
    bool roomy = !(budgeted && lowMemory());
    bool stored = true;
    // The number of the last block, kept here so that a block just written is not read back.
    last = items.empty() ? INT64_MIN : items.back().blockNumber;
    for (size_t i = 0; i < n; ++i) {
        int64_t a = std::max<int64_t>(ranges[i].first, INT32_MIN), b = std::min<int64_t>(ranges[i].last, INT32_MAX);
        if (a > b)
            continue;
        int64_t fb = a >> 8, lb = b >> 8;
        if (fb < last) {
            // Out of order (a hand-edited file): each block at its sorted place.
            stored = storeMarks(*this, a, b) && stored;
            roomy = !lowMemory();
            last = items.back().blockNumber;
            continue;
        }
        int from = int(a & 255);
        if (fb == last) {
            // The range begins in the last block.
            setBlockBits(items.back(), from, fb == lb ? int(b & 255) : 255);
            ++fb;
            from = 0;
        }
        for (int64_t bn = fb; bn <= lb; ++bn, from = 0) {
            if (!roomy || count() >= capacity()) {
                stored = false;
                break;
            }
            if (items.size() == items.capacity()) {
                // No room made: the rest of the range the ordinary way, growing as it goes.
                stored = storeMarks(*this, bn * 256 + from, b) && stored;
                roomy = !lowMemory();
                break;
            }
            MarkBlock &blk = items.emplace_back();
            blk.blockNumber = static_cast<int32_t>(bn);
            writeBlockBits(blk, from, bn == lb ? int(b & 255) : 255);
        }
        last = items.empty() ? INT64_MIN : items.back().blockNumber;
    }
    return stored;
}

void MarkSet::keepText(const RangeText *text)
{
    kept = text;
    int64_t bytes = int64_t(text->blocks) * int64_t(sizeof(MarkBlock));
    heapCharge(bytes);
    charged += bytes;
}

void MarkSet::buildFromText()
{
    const RangeText *text = kept;
    kept = nullptr;
    std::vector<Range> ranges;
    bool stored = true;
    try {
        // Every range takes at least two characters.
        ranges.reserve(std::min<size_t>(maxSavedRanges, text->length / 2 + 1));
        forEachSavedRange(text->text(), [&ranges](int64_t a, int64_t b) { ranges.push_back({a, b}); });
    } catch (const std::bad_alloc &) {
        stored = false;
    }
    releaseRangeText(text);
    // The blocks were charged when the text was kept: no second look at the budget.
    if (stored)
        stored = storeRangesIn(ranges.data(), ranges.size(), false);
    recharge();
    if (!stored)
        showError(memoryLowText);
}

void clearMark(MarkSet &marks, int32_t n)
{
    int i;
    if (!marks.search(markBlockOf(n), i))
        return;
    MarkBlock &b = marks.at(i);
    int k = n & 255;
    b.bits[k >> 3] &= uint8_t(~(1u << (k & 7)));
    if (blockEmpty(b))
        marks.atFree(i);
}

bool hasMark(const MarkSet &marks, int32_t n)
{
    const MarkBlock *b = findBlock(marks, markBlockOf(n));
    int k = n & 255;
    return b && (b->bits[k >> 3] >> (k & 7)) & 1;
}

int32_t lowestMark(const MarkSet &marks)
{
    if (marks.count() == 0)
        return INT32_MAX;
    const MarkBlock &b = marks.at(0);
    for (int i = 0; i < 4; ++i)
        if (uint64_t w = markset_detail::word(b, i))
            return static_cast<int32_t>(int64_t(b.blockNumber) * 256 + i * 64 + std::countr_zero(w));
    return INT32_MAX;  // not reached: an empty block is never kept
}

int32_t highestMark(const MarkSet &marks)
{
    if (marks.count() == 0)
        return 0;
    const MarkBlock &b = marks.at(marks.count() - 1);
    for (int i = 3; i >= 0; --i)
        if (uint64_t w = markset_detail::word(b, i))
            return static_cast<int32_t>(int64_t(b.blockNumber) * 256 + i * 64 + 63 - std::countl_zero(w));
    return 0;
}

int64_t markCount(const MarkSet &marks)
{
    int64_t n = 0;
    for (const MarkBlock &b : marks)
        for (uint8_t v : b.bits)
            n += std::popcount(v);
    return n;
}
