#pragma once
// The set of unread article numbers of a group, kept as a sparse bitmap: a sorted collection of
// 256-article blocks. A block with no bit set is never kept.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/win/base/collection.h"

struct MarkBlock {
    int32_t blockNumber = 0;   // article number div 256 (rounded down)
    uint8_t bits[32] = {};     // bit k: article blockNumber * 256 + k, in byte k div 8 at k mod 8
};
static_assert(sizeof(MarkBlock) == 36, "a block costs 36 bytes");

struct MarkBlockLess {
    bool operator()(const MarkBlock &a, const MarkBlock &b) const { return a.blockNumber < b.blockNumber; }
    bool operator()(const MarkBlock &a, int32_t b) const { return a.blockNumber < b; }
    bool operator()(int32_t a, const MarkBlock &b) const { return a < b.blockNumber; }
};

// The blocks are charged against the heap budget by the room the set holds, not block by block.
inline int64_t heapSizeOf(const MarkBlock &) { return 0; }

struct RangeText;

// The blocks are the set's own: every way to them goes through the set, so that a set loaded as
// kept text (news/range_text.h) turns into blocks on its first use.
class MarkSet : private SortedCollection<MarkBlock, MarkBlockLess> {
    using Base = SortedCollection<MarkBlock, MarkBlockLess>;

public:
    MarkSet() = default;
    ~MarkSet() override;

    using Base::capacity;
    using Base::overflowed;
    using Base::setCapacity;

    int count() const
    {
        settle();
        return Base::count();
    }
    MarkBlock &at(int i)
    {
        settle();
        return Base::at(i);
    }
    const MarkBlock &at(int i) const
    {
        settle();
        return Base::at(i);
    }
    template <typename K> bool search(const K &key, int &index) const
    {
        settle();
        return Base::search(key, index);
    }
    auto begin()
    {
        settle();
        return items.begin();
    }
    auto end() { return items.end(); }
    auto begin() const
    {
        settle();
        return items.begin();
    }
    auto end() const { return items.end(); }
    void atFree(int i)
    {
        settle();
        Base::atFree(i);
    }
    // Removes every mark.
    void freeAll();

    // Both grow the room by an eighth (at least 4 blocks), so a large set wastes little.
    int insert(MarkBlock block) override;
    int insertAt(int index, MarkBlock block);

    // Bytes the blocks occupy, including room reserved for growth.
    int64_t bytesHeld() const
    {
        settle();
        return int64_t(items.capacity()) * int64_t(sizeof(MarkBlock));
    }
    // Gives back the room reserved for growth.
    void compact();
    // Makes room for that many more blocks at once.
    void reserveBlocks(int64_t more);

    // Sets every mark of each range [first, last], as storeMarks does for each in turn, with room
    // for the new blocks made at once. Ranges in increasing order are appended block by block
    // without a search. Shows nothing: gives false when a block could not be stored.
    struct Range {
        int64_t first, last;
    };
    bool storeRanges(const Range *ranges, size_t n);

    // Takes a list of the saved form as the marks of this empty set. The blocks it will fill are
    // charged now, as if stored; they are built on the set's first use.
    void keepText(const RangeText *text);
    // The list still kept, or null once the set has been used.
    const RangeText *keptText() const { return kept; }

private:
    void settle() const
    {
        if (kept)
            const_cast<MarkSet *>(this)->buildFromText();
    }
    void buildFromText();
    // As storeRanges; unbudgeted, it makes room without asking the low-memory test.
    bool storeRangesIn(const Range *ranges, size_t n, bool budgeted);
    void recharge();
    int64_t charged = 0;
    const RangeText *kept = nullptr;
};

inline int32_t markBlockOf(int32_t n) { return n >> 8; }

// Sets the mark of article n. When its block cannot be stored (collection full or memory low),
// "Memory low - unable to complete operation" is shown and false given; the article stays unmarked.
bool setMark(MarkSet &marks, int32_t n);
void clearMark(MarkSet &marks, int32_t n);
bool hasMark(const MarkSet &marks, int32_t n);
int32_t lowestMark(const MarkSet &marks);   // 2147483647 when there is no mark
int32_t highestMark(const MarkSet &marks);  // 0 when there is no mark

// Sets every mark from a to b (nothing when b < a) a block at a time. Shows nothing: gives false
// when a block could not be stored, and stops there.
bool storeMarks(MarkSet &marks, int64_t a, int64_t b);

// Calls run(first, last) for each maximal run of consecutive marks, in increasing order.
template <typename F> void forEachMarkRun(const MarkSet &marks, F run);

// The number of marks in the set.
int64_t markCount(const MarkSet &marks);

// Implementation of forEachMarkRun: scans the bitmap 64 bits at a time.
namespace markset_detail {
// Bits i*64 .. i*64+63 of the block, bit k of the result standing for bit i*64+k.
inline uint64_t word(const MarkBlock &b, int i)
{
    uint64_t w;
    std::memcpy(&w, b.bits + i * 8, 8);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return w;
}
inline int countTrailingZeros(uint64_t v) { return std::countr_zero(v); }
} // namespace markset_detail

template <typename F> void forEachMarkRun(const MarkSet &marks, F run)
{
    using namespace markset_detail;
    bool open = false;
    int64_t first = 0, next = 0;  // next: the number after the last mark of the open run
    for (const MarkBlock &b : marks) {
        int64_t base = int64_t(b.blockNumber) * 256;
        if (open && next != base) {
            run(first, next - 1);
            open = false;
        }
        for (int i = 0; i < 4; ++i) {
            uint64_t w = word(b, i);
            int pos = 0;
            while (pos < 64) {
                uint64_t rest = pos ? (w >> pos) : w;
                if (open) {
                    // Extend the open run over the set bits starting at pos.
                    uint64_t ones = ~rest;
                    int len = ones ? countTrailingZeros(ones) : 64 - pos;
                    if (len > 64 - pos)
                        len = 64 - pos;
                    if (len == 0 || base + i * 64 + pos != next) {
                        run(first, next - 1);
                        open = false;
                        continue;
                    }
                    pos += len;
                    next = base + i * 64 + pos;
                } else {
                    if (!rest)
                        break;
                    pos += countTrailingZeros(rest);
                    open = true;
                    first = next = base + i * 64 + pos;
                }
            }
        }
    }
    if (open)
        run(first, next - 1);
}
