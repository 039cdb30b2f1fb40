/*
 * Runs the status, error and progress functions against recording hooks and a hand-set clock, then
 * compares the collected texts. The fixture replaces both global hooks with lambdas that append to
 * vectors and installs a tick source that reads `now`, so a test moves time by assigning that
 * field before it calls a progress function.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/status.h"
#include "platform/win/base/tick_count.h"

namespace {

class StatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Save both hooks before replacing them, since TearDown puts them back. The new lambdas
        // capture this fixture and would dangle if they outlived it.
        savedStatus = statusHook;
        savedError = errorHook;
        statusHook = [this](const std::string &t) { statuses.push_back(t); };
        errorHook = [this](const std::string &t) { errors.push_back(t); };
        setTickSource([this] { return now; });
    }
    void TearDown() override
    {
        statusHook = savedStatus;
        errorHook = savedError;
        setTickSource(nullptr);
    }
    TextHook savedStatus, savedError;
    std::vector<std::string> statuses, errors;
    uint32_t now = 0;
};

TEST_F(StatusTest, ExpectReplyJudgesTheLeadingCode)
{
    struct Case {
        const char *reply;
        int expected;
        // True when the leading code differs from the expected one; expectReply then returns true.
        bool fails;
    } cases[] = {
        {"211 5 1 5 misc.test", 211, false},
        {"211 5 1 5 misc.test", 215, true},
        {"211", 211, false},
        {"  211 leading blanks", 211, false},
        {"abc def", 0, false},  // unreadable reads as 0
        {"abc def", 211, true},
        {"211x text", 211, true},
        {"", 0, false},
        {"599 Command time out", 200, true},
        {"580 Not connected", 580, false},
    };
    for (const auto &c : cases) {
        errors.clear();
        EXPECT_EQ(expectReply(c.reply, c.expected), c.fails) << c.reply << " / " << c.expected;
        if (c.fails)
            EXPECT_EQ(errors, std::vector<std::string>{c.reply});  // the whole reply line
        else
            EXPECT_TRUE(errors.empty());
    }
}

TEST_F(StatusTest, ProgressShowsAboutSixCountsInThreeSeconds)
{
    now = 0xFFFFF000u;  // the run crosses the wrap of the tick count
    const uint32_t start = now;
    startProgress("Scanning");
    ASSERT_EQ(statuses, std::vector<std::string>{"Scanning"});
    std::vector<uint32_t> shownAt;
    for (int i = 1; i <= 10000; ++i) {
        now = start + static_cast<uint32_t>(i * 3000LL / 10000);
        // A longer list shows that this tick was displayed. The count equals i because hidden
        // ticks still add up.
        size_t before = statuses.size();
        progressTick();
        if (statuses.size() != before) {
            shownAt.push_back(now);
            EXPECT_EQ(statuses.back(), "Scanning " + std::to_string(i));
        }
    }
    EXPECT_GE(shownAt.size(), 5u);
    EXPECT_LE(shownAt.size(), 6u);
    uint32_t last = start;
    for (uint32_t t : shownAt) {
        EXPECT_GE(static_cast<uint32_t>(t - last), 500u);  // never more than twice a second
        last = t;
    }
    endProgress();
    EXPECT_EQ(statuses.back(), "");
}

TEST_F(StatusTest, ShortProgressShowsOnlyTheLabel)
{
    now = 1000;
    startProgress("Loading");
    for (int i = 0; i < 100; ++i) {
        // The last tick falls 396 ms after the first, too early for a count to appear.
        now = 1000 + static_cast<uint32_t>(i * 4);  // 400 ms in all
        progressTick();
    }
    endProgress();
    EXPECT_EQ(statuses, (std::vector<std::string>{"Loading", ""}));
}

// Steps counted several at once show the total, at the same pace.
TEST_F(StatusTest, ProgressCountsStepsTakenTogether)
{
    now = 0;
    startProgress("Reading newsgroups");
    progressTicks(0);  // counts nothing and starts no clock
    now = 100;
    // The first real step starts the clock at 100, so 599 is only 499 ms later and stays silent.
    // At 600 the total 64 + 64 + 64 = 192 appears; the next 5 wait until 1100, which shows 192 + 5
    // + 7 = 204.
    progressTicks(64);
    now = 599;
    progressTicks(64);
    now = 600;
    progressTicks(64);
    progressTicks(5);
    now = 1100;
    progressTicks(7);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Reading newsgroups", "Reading newsgroups 192",
                                                  "Reading newsgroups 204"}));
}

TEST_F(StatusTest, ErrorsGoThroughTheirHook)
{
    showError("boom");
    showStatus("status");
    EXPECT_EQ(errors, std::vector<std::string>{"boom"});
    EXPECT_EQ(statuses, std::vector<std::string>{"status"});
}

} // namespace
