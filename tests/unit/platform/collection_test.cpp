/*
 * Checks bounded collections, plain and sorted, together with the byte count that tracks what they
 * hold. A full collection refuses an insert with -1 and raises a flag, while an index out of range
 * ends the process, so those cases run as death tests. The heap budget is shared by the whole
 * process, so its test measures from what is already held and sets the budget back to 0 at the
 * end.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win/base/collection.h"
#include "platform/win/base/heap_budget.h"

namespace {

TEST(CollectionTest, OverflowInsertsNothingAndSetsTheFlag)
{
    Collection<std::string> c(3);
    EXPECT_EQ(c.insert("a"), 0);
    EXPECT_EQ(c.insert("b"), 1);
    // Shifts "a" and "b" up to 1 and 2 and fills the third and last place.
    EXPECT_EQ(c.atInsert(0, "z"), 0);
    EXPECT_FALSE(c.overflowed);
    EXPECT_EQ(c.insert("c"), -1);
    EXPECT_TRUE(c.overflowed);
    EXPECT_EQ(c.count(), 3);
    EXPECT_EQ(c.at(0), "z");
    EXPECT_EQ(c.at(2), "b");
    // Cleared by hand, so that the last check shows an insert that fits does not raise it.
    c.overflowed = false;
    c.atFree(0);
    EXPECT_EQ(c.insert("c"), 2);
    EXPECT_FALSE(c.overflowed);
}

TEST(CollectionTest, SortedKeepsOrderAndDuplicatesRule)
{
    SortedCollection<int> s(4);
    for (int v : {5, 1, 3})
        s.insert(v);
    EXPECT_EQ(s.insert(3), 1);  // an equal key is not inserted again
    EXPECT_EQ(s.count(), 3);
    int i = -1;
    EXPECT_TRUE(s.search(5, i));
    EXPECT_EQ(i, 2);
    // A failed search still sets the index to where the key belongs: in {1, 3, 5}, 4 would go
    // before 5, at 2.
    EXPECT_FALSE(s.search(4, i));
    EXPECT_EQ(i, 2);
    s.insert(9);
    // 9 took the fourth and last place, so even a key that would sort first is refused.
    EXPECT_EQ(s.insert(0), -1);
    EXPECT_TRUE(s.overflowed);
    std::vector<int> got(s.begin(), s.end());
    EXPECT_EQ(got, (std::vector<int>{1, 3, 5, 9}));

    SortedCollection<int> d;
    d.duplicates = true;
    for (int v : {2, 1, 2, 2})
        d.insert(v);
    EXPECT_EQ(d.count(), 4);
    std::vector<int> dup(d.begin(), d.end());
    EXPECT_EQ(dup, (std::vector<int>{1, 2, 2, 2}));
}

TEST(CollectionDeathTest, OutOfRangeStopsWith212)
{
    Collection<int> c(10);
    c.insert(1);
    // Each statement runs in a child process, so c still holds its one item on the next line.
    EXPECT_EXIT(c.at(5), ::testing::ExitedWithCode(212), "Collection out of range \\(5\\) - Please report");
    EXPECT_EXIT(c.at(-1), ::testing::ExitedWithCode(212), "Collection out of range \\(-1\\) - Please report");
    EXPECT_EXIT(c.atRemove(1), ::testing::ExitedWithCode(212), "Collection out of range \\(1\\)");
    EXPECT_EXIT(c.atInsert(3, 2), ::testing::ExitedWithCode(212), "Collection out of range \\(3\\)");
    EXPECT_EXIT(c.atPut(1, 2), ::testing::ExitedWithCode(212), "Collection out of range \\(1\\)");
}

TEST(CollectionDeathTest, FatalHandlerSeesTheText)
{
    // The handler is set inside the child, leaving this process with its own; it prints to stderr,
    // where the pattern is matched.
    EXPECT_EXIT(
        {
            setFatalHandler([](const std::string &t) { std::fprintf(stderr, "shown: %s\n", t.c_str()); });
            Collection<int> c;
            c.at(0);
        },
        ::testing::ExitedWithCode(212), "shown: Collection out of range \\(0\\) - Please report");
}

struct Big {
    int n = 0;
};
// The size charged for each item, so that whole items cross the budget at a known count.
int64_t heapSizeOf(const Big &) { return 1000; }

TEST(HeapBudgetTest, LowMemoryFollowsWhatCollectionsHold)
{
    int64_t base = heapHeld();
    // Counted from the base: five items of 1000 still fit, the sixth does not.
    setHeapBudget(base + 5000);
    {
        Collection<Big> c;
        for (int i = 0; i < 5; ++i)
            c.insert(Big{i});
        EXPECT_FALSE(lowMemory());
        c.insert(Big{5});
        EXPECT_TRUE(lowMemory());
        c.atFree(0);
        EXPECT_FALSE(lowMemory());
        c.insert(Big{6});
        EXPECT_TRUE(lowMemory());
    }
    EXPECT_EQ(heapHeld(), base);  // the destructor gives it all back
    EXPECT_FALSE(lowMemory());
    setHeapBudget(0);
}

} // namespace
