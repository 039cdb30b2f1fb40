#include "news/mark_set.h"

#include <bit>
#include <climits>
#include <cstring>

#include "core/status.h"


int MarkSet::insert(MarkBlock block)
{
    int i;
    if (search(block.blockNumber, i))
        return i;
    return insertAt(i, block);
}

MarkSet::~MarkSet() { heapCharge(-charged); }

void MarkSet::recharge()
{
    int64_t now = bytesHeld();
    heapCharge(now - charged);
    charged = now;
}

int MarkSet::insertAt(int index, MarkBlock block)
{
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
    int64_t want = int64_t(items.size()) + more;
    if (more <= 0 || want > capacity() || size_t(want) <= items.capacity())
        return;
    items.reserve(size_t(want));
    recharge();
}

void MarkSet::compact()
{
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
    showError("Memory low - unable to complete operation");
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
        int from = static_cast<int>(a - int64_t(bn) * 256), to = static_cast<int>(last - int64_t(bn) * 256);
        int fb = from >> 3, lb = to >> 3;
        uint8_t firstMask = uint8_t(0xFFu << (from & 7)), lastMask = uint8_t(0xFFu >> (7 - (to & 7)));
        if (fb == lb) {
            blk->bits[fb] |= firstMask & lastMask;
        } else {
            blk->bits[fb] |= firstMask;
            if (lb > fb + 1)
                std::memset(blk->bits + fb + 1, 0xFF, size_t(lb - fb - 1));
            blk->bits[lb] |= lastMask;
        }
        a = last + 1;
    }
    return true;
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
