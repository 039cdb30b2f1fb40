/*
 * Checks a sparse set of 32-bit numbers kept as sorted blocks of 256 bits, where a block exists
 * only while it holds a mark. The tests set, clear and store ranges, then read the set back as
 * runs of consecutive numbers and compare these with literal ranges, a std::set or a second
 * MarkSet filled another way. Others limit the capacity or the memory budget to see which marks
 * survive a refusal, and measure the bytes held per block.
 */
#include <climits>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "news/mark_set.h"
#include "news_test_support.h"

namespace {

std::vector<std::pair<int64_t, int64_t>> runsOf(const MarkSet &m)
{
    std::vector<std::pair<int64_t, int64_t>> r;
    forEachMarkRun(m, [&r](int64_t a, int64_t b) { r.emplace_back(a, b); });
    return r;
}

// Builds the expected runs from the ascending order of std::set: a number one above the end of the
// last run extends it, another opens a new run. So 3, 4, 6 gives {3,4} and {6,6}. The ends are
// 64-bit, so adding 1 after INT32_MAX cannot overflow.
std::vector<std::pair<int64_t, int64_t>> runsOf(const std::set<int32_t> &s)
{
    std::vector<std::pair<int64_t, int64_t>> r;
    for (int32_t n : s)
        if (!r.empty() && r.back().second + 1 == n)
            r.back().second = n;
        else
            r.emplace_back(n, n);
    return r;
}

} // namespace

TEST(MarkSet, SetClearAndBlockRemoval)
{
    MarkSet m;
    EXPECT_EQ(lowestMark(m), 2147483647);
    EXPECT_EQ(highestMark(m), 0);
    EXPECT_TRUE(setMark(m, 300));
    EXPECT_TRUE(setMark(m, 301));
    EXPECT_TRUE(setMark(m, 5));
    // 300 and 301 share block 1, and 5 went into block 0, which was placed before it although it
    // came later.
    EXPECT_EQ(m.count(), 2);
    EXPECT_TRUE(hasMark(m, 300) && hasMark(m, 301) && hasMark(m, 5));
    // 556 is 2*256+44, the same bit as 300 but in a block that does not exist, so the block number
    // has to match too.
    EXPECT_FALSE(hasMark(m, 302) || hasMark(m, 4) || hasMark(m, 556));
    EXPECT_EQ(lowestMark(m), 5);
    EXPECT_EQ(highestMark(m), 301);
    // Bit k of block b stands for b*256+k, in byte k/8 at position k%8.
    EXPECT_EQ(m.at(1).blockNumber, 1);
    EXPECT_EQ(m.at(1).bits[44 / 8], (1 << (44 % 8)) | (1 << (45 % 8)));

    // A block that loses its last mark is removed, which moves block 1 down to index 0.
    clearMark(m, 5);  // the only mark of block 0
    EXPECT_EQ(m.count(), 1);
    EXPECT_EQ(m.at(0).blockNumber, 1);
    clearMark(m, 300);
    EXPECT_EQ(m.count(), 1);
    clearMark(m, 9999);  // no such block
    clearMark(m, 301);
    EXPECT_EQ(m.count(), 0);
    EXPECT_EQ(lowestMark(m), 2147483647);
}

TEST(MarkSet, ExtremeNumbers)
{
    MarkSet m;
    // Negative numbers follow the same formula with the block rounded down: -1 is bit 255 of block
    // -1, and 0 is bit 0 of block 0.
    for (int32_t n : {INT32_MAX, INT32_MIN, -1, 0, 255, 256})
        EXPECT_TRUE(setMark(m, n));
    for (int32_t n : {INT32_MAX, INT32_MIN, -1, 0, 255, 256})
        EXPECT_TRUE(hasMark(m, n)) << n;
    EXPECT_EQ(lowestMark(m), INT32_MIN);
    EXPECT_EQ(highestMark(m), INT32_MAX);
    EXPECT_EQ(markCount(m), 6);
    // The range is cut at INT32_MAX, leaving four numbers. One of them is already marked, so the
    // count goes from 6 to 9.
    EXPECT_TRUE(storeMarks(m, int64_t(INT32_MAX) - 3, int64_t(INT32_MAX) + 100));
    EXPECT_EQ(highestMark(m), INT32_MAX);
    EXPECT_EQ(markCount(m), 9);
}

// Random marks against a plain set: membership, runs, lowest and highest, and no empty block.
TEST(MarkSet, AgreesWithPlainSet)
{
    std::mt19937 rng(7);
    MarkSet m;
    std::set<int32_t> ref;
    for (int step = 0; step < 20000; ++step) {
        int32_t n = int32_t(rng() % 5000) - 200;
        int op = rng() % 3;
        if (op == 0) {
            setMark(m, n);
            ref.insert(n);
        } else if (op == 1) {
            clearMark(m, n);
            ref.erase(n);
        } else {
            int32_t e = n + int32_t(rng() % 600);
            storeMarks(m, n, e);
            for (int32_t k = n; k <= e; ++k)
                ref.insert(k);
        }
    }
    // Marks fall between -200 and 5398 (4799 + 599), so this span also looks at numbers on both
    // sides that were never touched.
    for (int32_t n = -300; n < 5700; ++n)
        ASSERT_EQ(hasMark(m, n), ref.count(n) == 1) << n;
    EXPECT_EQ(runsOf(m), runsOf(ref));
    EXPECT_EQ(markCount(m), int64_t(ref.size()));
    ASSERT_FALSE(ref.empty());
    EXPECT_EQ(lowestMark(m), *ref.begin());
    EXPECT_EQ(highestMark(m), *ref.rbegin());
    for (const MarkBlock &b : m) {
        bool any = false;
        for (uint8_t v : b.bits)
            any |= v != 0;
        EXPECT_TRUE(any) << "empty block " << b.blockNumber;
    }
}

TEST(MarkSet, RunsAcrossBlockAndWordEdges)
{
    // The ranges of a case are ascending and never touch, so they must come back unchanged as
    // runs. A gap of one number, such as 64 between 63 and 65, has to split a run, and so does the
    // absent block 2 between the full blocks 1 and 3.
    struct Case {
        std::vector<std::pair<int64_t, int64_t>> ranges;
    } cases[] = {
        {{{255, 256}}},
        {{{0, 63}, {65, 65}}},
        {{{1, 511}}},
        {{{63, 63}, {65, 65}, {127, 128}}},
        {{{200, 1000}, {1002, 1002}}},
        {{{256, 511}, {768, 1023}}},
    };
    for (const Case &c : cases) {
        MarkSet m;
        for (auto [a, b] : c.ranges)
            storeMarks(m, a, b);
        EXPECT_EQ(runsOf(m), c.ranges);
    }
}

TEST(MarkSet, BlockThatCannotBeStored)
{
    ErrorCapture errors;
    MarkSet m;
    m.setCapacity(1);
    EXPECT_TRUE(setMark(m, 10));
    EXPECT_TRUE(setMark(m, 20));  // same block
    // 1000 lies in block 3 and needs a second block, which the capacity of 1 refuses. The refusal
    // is reported once and leaves the overflowed flag clear.
    EXPECT_FALSE(setMark(m, 1000));
    EXPECT_FALSE(hasMark(m, 1000));
    EXPECT_FALSE(m.overflowed);
    ASSERT_EQ(errors.texts.size(), 1u);
    EXPECT_EQ(errors.texts[0], "Memory low - unable to complete operation");

    MarkSet low;
    {
        // The budget applies only inside these braces; once it ends, the same set takes the same
        // mark.
        BudgetScope budget(-1);
        EXPECT_FALSE(setMark(low, 1));
    }
    EXPECT_EQ(low.count(), 0);
    EXPECT_TRUE(setMark(low, 1));
}

TEST(MarkSet, DenseBlocksCostNearTheirSize)
{
    MarkSet m;
    storeMarks(m, 1, 1000000);
    m.compact();
    double perBlock = double(m.bytesHeld()) / m.count();
    EXPECT_LE(perBlock, 36.0 * 1.01);

    MarkSet grown;
    // One mark in each block makes the set grow block by block. Without compact, up to a fifth of
    // spare room is accepted.
    for (int32_t n = 1; n <= 1000000; n += 256)
        setMark(grown, n);
    EXPECT_LE(double(grown.bytesHeld()) / grown.count(), 36.0 * 1.2);
}

// Ranges stored at once give the same set as storing them one by one: in order, merging into the
// last block, out of order, overlapping, across block and word edges and past the 32-bit ends.
TEST(MarkSet, RangesStoredAtOnceAgreeWithOneByOne)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        std::vector<MarkSet::Range> ranges;
        int64_t at = int64_t(rng() % 3000) - 1000;
        int count = int(rng() % 60);
        for (int k = 0; k < count; ++k) {
            int shape = rng() % 10;
            if (shape < 6)
                at += rng() % 300;        // in order, often within the same block
            else if (shape < 8)
                at -= rng() % 2000;       // back again
            else if (shape == 8)
                at = rng() % 2 ? int64_t(INT32_MAX) - 600 : int64_t(INT32_MIN) - 100;
            // One range in four may end up to 100 below its start, so backward ranges are covered
            // as well; the others span 1 to 10 numbers.
            int64_t last = at + (rng() % 4 ? int64_t(rng() % 10) : int64_t(rng() % 1200) - 100);
            ranges.push_back({at, last});
        }
        MarkSet together, oneByOne;
        if (round % 3 == 0) {  // a set that already holds marks
            storeMarks(together, 40, 300);
            storeMarks(oneByOne, 40, 300);
        }
        EXPECT_TRUE(together.storeRanges(ranges.data(), ranges.size()));
        for (const MarkSet::Range &r : ranges)
            storeMarks(oneByOne, r.first, r.last);
        ASSERT_EQ(runsOf(together), runsOf(oneByOne)) << "round " << round;
        // Equal runs would not reveal a leftover empty block, but the block count does.
        ASSERT_EQ(together.count(), oneByOne.count());
    }
}

// In-order ranges into a new set take exactly the room their blocks need.
TEST(MarkSet, RangesTakeExactRoom)
{
    std::vector<MarkSet::Range> ranges;
    // The starts ascend by 997, more than the longest range of 401 numbers, so no two overlap. The
    // third start is 1995, a multiple of 7, and its range 1995 to 2395 touches blocks 7 to 9.
    for (int64_t a = 1; a < 1000000; a += 997)
        ranges.push_back({a, a + (a % 7 ? 3 : 400)});
    MarkSet m;
    EXPECT_TRUE(m.storeRanges(ranges.data(), ranges.size()));
    EXPECT_EQ(m.bytesHeld(), int64_t(m.count()) * int64_t(sizeof(MarkBlock)));
}

// Without room for new blocks only the blocks already held take marks, and false is given.
TEST(MarkSet, RangesWithoutRoom)
{
    const MarkSet::Range ranges[] = {{10, 20}, {200, 600}, {700, 700}};
    MarkSet low;
    // Gives the set block 0 before memory runs out. Of 200 to 600 only the part up to 255 then
    // fits, and 700 is lost with block 2.
    storeMarks(low, 5, 5);
    {
        BudgetScope budget(-1);
        EXPECT_FALSE(low.storeRanges(ranges, 3));
    }
    EXPECT_EQ(runsOf(low), (std::vector<std::pair<int64_t, int64_t>>{{5, 5}, {10, 20}, {200, 255}}));

    MarkSet full;
    // Here new blocks are accepted until the limit: blocks 0 and 1 take marks up to 511, while 512
    // to 600 and 700 would need block 2.
    full.setCapacity(2);
    EXPECT_FALSE(full.storeRanges(ranges, 3));
    EXPECT_FALSE(full.overflowed);
    EXPECT_EQ(runsOf(full), (std::vector<std::pair<int64_t, int64_t>>{{10, 20}, {200, 511}}));
}
