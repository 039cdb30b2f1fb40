#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win/base/tick_count.h"

namespace {

TEST(TickCountTest, DeadlinesAcrossTheWrap)
{
    struct Case {
        uint32_t deadline;
        uint32_t now;
        bool passed;
    } cases[] = {
        {100, 99, false},
        {100, 100, true},
        {100, 101, true},
        {0x00000100u, 0xFFFFFF00u, false},  // set before the wrap, due after it
        {0x00000100u, 0xFFFFFFFFu, false},
        {0x00000100u, 0x00000000u, false},
        {0x00000100u, 0x00000100u, true},
        {0xFFFFFF00u, 0x00000010u, true},   // due before the wrap, checked after it
        {0x80000000u, 0x00000001u, false},  // just under half the range ahead
    };
    for (const auto &c : cases)
        EXPECT_EQ(deadlinePassed(c.deadline, c.now), c.passed) << std::hex << c.deadline << " at " << c.now;
}

TEST(TickCountTest, InjectedClockDrivesMsUntil)
{
    uint32_t now = 0xFFFFFE0Cu;  // 500 ms before the wrap
    setTickSource([&now] { return now; });
    uint32_t deadline = getTickCount() + 1000;
    EXPECT_EQ(deadline, 500u);
    EXPECT_EQ(msUntil(deadline), 1000u);
    now += 600;
    EXPECT_EQ(now, 100u);
    EXPECT_FALSE(deadlinePassed(deadline));
    EXPECT_EQ(msUntil(deadline), 400u);
    now += 400;
    EXPECT_TRUE(deadlinePassed(deadline));
    EXPECT_EQ(msUntil(deadline), 0u);
    now += 5000;
    EXPECT_EQ(msUntil(deadline), 0u);
    setTickSource(nullptr);
}

// The start value is read when the counter is first used, so this runs in a fresh process.
TEST(TickCountDeathTest, StartsAtTheConfiguredValue)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const uint32_t start = 4294967000u;  // 296 ms before the wrap
            ::setenv("NORVANE_CLOCK_START", "4294967000", 1);
            uint32_t first = getTickCount();
            bool near = static_cast<uint32_t>(first - start) < 60000u;
            uint32_t deadline = first + 10000;  // lies beyond the wrap
            bool waits = !deadlinePassed(deadline) && deadline < first;
            std::exit(near && waits ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
