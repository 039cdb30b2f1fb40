/*
 * Checks the environment as seen through a filter on names, and a wait that ends when a descriptor
 * becomes readable or a deadline passes. Both work on state of the whole process, the variables
 * and the registered descriptors, so each test takes back what it added.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/win/base/activity_wait.h"
#include "platform/win/base/environment.h"
#include "platform/win/base/tick_count.h"

namespace {

TEST(EnvironmentTest, OnlyNamesWithoutUpperCaseLetters)
{
    ::setenv("nv-test-lower", "1", 1);
    ::setenv("NV_TEST_UPPER", "2", 1);
    ::setenv("nv_Test_mixed", "3", 1);
    ::setenv("nv-test-empty", "", 1);
    ::setenv("nv-test-value", "Has UPPER=and equals", 1);
    auto block = environmentBlock();
    auto has = [&](const std::string &s) { return std::find(block.begin(), block.end(), s) != block.end(); };
    EXPECT_TRUE(has("nv-test-lower=1"));
    EXPECT_TRUE(has("nv-test-empty="));
    EXPECT_TRUE(has("nv-test-value=Has UPPER=and equals"));  // only the name counts
    EXPECT_FALSE(has("NV_TEST_UPPER=2"));
    EXPECT_FALSE(has("nv_Test_mixed=3"));
    for (const auto &s : block)
        EXPECT_NE(s.rfind("HOME=", 0), 0u);

    // Tells an empty value from a missing name, since both give "".
    bool present = false;
    EXPECT_EQ(environmentValue("nv-test-value", &present), "Has UPPER=and equals");
    EXPECT_TRUE(present);
    EXPECT_EQ(environmentValue("nv-test-empty", &present), "");
    EXPECT_TRUE(present);
    // A filtered name is hidden from the lookup too, although getenv would find it.
    EXPECT_EQ(environmentValue("NV_TEST_UPPER", &present), "");
    EXPECT_FALSE(present);
    EXPECT_EQ(environmentValue("nv-test", &present), "");  // a prefix is not the name
    EXPECT_FALSE(present);
    for (const char *n : {"nv-test-lower", "NV_TEST_UPPER", "nv_Test_mixed", "nv-test-empty", "nv-test-value"})
        ::unsetenv(n);
}

TEST(ActivityWaitTest, WakesForARegisteredDescriptor)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    registerWakeFd(fds[0]);
    uint32_t past = getTickCount() - 1;
    EXPECT_FALSE(waitForActivity(past));  // nothing readable, deadline gone: returns at once
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    // The deadline is a minute away, so true comes from the byte in the pipe. Nothing reads that
    // byte, so the pipe stays readable for the checks below.
    EXPECT_TRUE(waitForActivity(getTickCount() + 60000, -1, 60000));
    unregisterWakeFd(fds[0]);
    EXPECT_FALSE(waitForActivity(past));  // still readable, but no longer registered
    // A descriptor passed in the call is watched for that wait without being registered.
    EXPECT_TRUE(waitForActivity(getTickCount() + 60000, fds[0], 60000));
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace
