// The group scan against the real INN2 of the lab (127.0.0.1:119 inside its namespace). Each test
// makes groups of its own with the servers' scripts, posts through INN2 itself and cancels with
// control messages, so tests running side by side never share content. Skipped outside the lab.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "tests/unit/scan/scan_fixture.h"

namespace {

class ScanInnTest : public ScanTest {
protected:
    void SetUp() override
    {
        ScanTest::SetUp();
        const char *lab = std::getenv("NORVANE_LAB"), *state = std::getenv("NORVANE_SERVERS_STATE"),
                   *source = std::getenv("NORVANE_SOURCE_DIR");
        if (!lab || !state || !source || !loopbackPortOpen(119))
            GTEST_SKIP()
                << "needs the lab's servers: run inside the lab with NORVANE_LAB and NORVANE_SERVERS_STATE set";
        servers = std::string(source) + "/tests/servers/";
        stateDir = state;
        ASSERT_TRUE(engine.connection.open(loopbackAddress(), 119));
        PString greeting;
        ASSERT_TRUE(receiveReplyLine(engine.connection, greeting));
        ASSERT_EQ(replyCode(greeting), 200) << greeting;
    }

    // A group of this test's own, with n bulk articles.
    std::string makeGroup(const std::string &tag, int articles)
    {
        // Unique on a server instance that outlives many runs: process ids come back, times do not.
        static int made = 0;
        std::string name = "nvscan." + tag + "." + std::to_string(::getpid()) + "." + std::to_string(::time(nullptr)) +
                           "." + std::to_string(++made);
        EXPECT_EQ(run("newgroup " + stateDir + " " + name), 0);
        if (articles > 0) {
            EXPECT_EQ(run("post-articles " + stateDir + " " + std::to_string(articles) + " " + name), 0);
        }
        return name;
    }

    int run(const std::string &command) { return std::system((servers + command + " >/dev/null 2>&1").c_str()); }

    // Cancels the articles with these numbers through a control message posted on a connection of
    // its own.
    void cancel(const std::string &group, std::vector<int32_t> numbers)
    {
        TcpConnection poster;
        ASSERT_TRUE(poster.open(loopbackAddress(), 119));
        PString line;
        ASSERT_TRUE(receiveReplyLine(poster, line));
        ASSERT_EQ(replyCode(sendCommand(poster, "GROUP " + group)), 211);
        for (int32_t n : numbers) {
            PString reply = sendCommand(poster, "XHDR MESSAGE-ID " + std::to_string(n));
            ASSERT_EQ(replyCode(reply), 221) << reply;
            std::string id;
            while (receiveLine(poster, line) && line != ".")
                id = afterFirstWord(line);
            ASSERT_FALSE(id.empty()) << n;
            ASSERT_EQ(replyCode(sendCommand(poster, "POST")), 340);
            for (const std::string &l : std::vector<std::string>{
                     "From: canceller@lab.test", "Newsgroups: " + group, "Subject: cmsg cancel " + id,
                     "Control: cancel " + id, std::string(), std::string("cancel"), std::string(".")})
                poster.writeLine(l, l == ".");
            EXPECT_EQ(replyCode(receiveReply(poster)), 240);
        }
        poster.close();
    }

    std::string servers, stateDir;
};

// Unread ranges of NEWS.INI are offered again beside the new articles; articles cancelled since
// GROUP's range was known are not listed and not marked.
TEST_F(ScanInnTest, UnreadRangesAndCancelledArticles)
{
    std::string g = makeGroup("ranges", 120);
    cancel(g, {3, 110});
    subscribe(g, 100, {{2, 4}, {50, 50}});
    scanGroup(engine);
    EXPECT_TRUE(errors.empty()) << errors[0];
    std::vector<int32_t> expected = {2, 4, 50};
    for (int32_t n = 101; n <= 120; ++n)
        if (n != 110)
            expected.push_back(n);
    EXPECT_EQ(listed(), expected);
    // The mark of the cancelled 3 stays until the group's first number passes it.
    EXPECT_EQ(groupLine(g), g + " Y 120 2-4 50 101-109 111-120");
    const ArticleItem &first = engine.articleItems.at(0);
    EXPECT_EQ(first.subject(), "bulk article 2");
    EXPECT_EQ(first.fromName(), "Bulk Poster");
    EXPECT_EQ(first.lines(), "2");
    EXPECT_FALSE(first.date().empty());
}

// An emptied group (GROUP gives first > last) and a group whose numbers went backwards list
// nothing, and readTo comes down to the server's last number.
TEST_F(ScanInnTest, EmptiedAndRenumberedGroups)
{
    std::string emptied = makeGroup("emptied", 3);
    cancel(emptied, {1, 2, 3});
    std::string renumbered = makeGroup("renumbered", 5);
    struct Case {
        std::string group;
        int32_t readTo;
        std::string line;
    } cases[] = {
        {emptied, 2, emptied + " Y 0"},
        {renumbered, 900, renumbered + " Y 5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        subscribe(c.group, c.readTo);
        scanGroup(engine);
        EXPECT_TRUE(listed().empty());
        EXPECT_EQ(groupLine(c.group), c.line);
        EXPECT_TRUE(errors.empty()) << errors[0];
    }
}

// Cancel after the first batch: readTo stays at that batch's end, the batches sent ahead are read
// past, and the next scan lists everything.
TEST_F(ScanInnTest, CancelBetweenBatchesAndTheNextScanResumes)
{
    std::string g = makeGroup("cancel", 260);
    subscribe(g, 0);
    int batches = 0;
    abortHook = [&] { return ++batches == 1; };
    scanGroup(engine);
    EXPECT_EQ(listed(), range(1, 50));
    EXPECT_EQ(groupLine(g), g + " Y 50 1-50");
    abortHook = [] { return false; };
    scanGroup(engine);
    EXPECT_EQ(listed(), range(1, 260));
    EXPECT_EQ(groupLine(g), g + " Y 260 1-260");
    EXPECT_TRUE(errors.empty()) << errors[0];
}

// The first scan of a run asks whether XOVER works; INN2 has it. Batch mode and nobatch list the
// same, the XHDR passes too when the engine is told the server has no overview.
TEST_F(ScanInnTest, OverviewProbeAndEveryFetchListTheSame)
{
    std::string g = makeGroup("modes", 75);
    subscribe(g, 0);
    ASSERT_TRUE(engine.overviewProbePending);
    scanGroup(engine);
    EXPECT_FALSE(engine.overviewProbePending);
    EXPECT_TRUE(engine.overviewSupported);
    EXPECT_TRUE(logged("XOVER 0"));
    std::vector<std::string> reference;
    for (int i = 0; i < engine.articleItems.count(); ++i)
        reference.push_back(formatItemLine(engine, i, 4, 255, nameColumnWidth) + "|" +
                            std::string(engine.articleItems.at(i).date()));
    ASSERT_EQ(reference.size(), 75u);
    struct Mode {
        bool overview, batch;
    } modes[] = {{true, false}, {false, true}, {false, false}};
    for (Mode m : modes) {
        SCOPED_TRACE(std::string(m.overview ? "XOVER" : "XHDR") + (m.batch ? " batch" : " nobatch"));
        engine.overviewSupported = m.overview;
        settings.batchMode = m.batch;
        readStateOf(*engine.currentGroup).readTo = 0;
        readStateOf(*engine.currentGroup).unreadMarks.freeAll();
        scanGroup(engine);
        std::vector<std::string> lines;
        for (int i = 0; i < engine.articleItems.count(); ++i)
            lines.push_back(formatItemLine(engine, i, 4, 255, nameColumnWidth) + "|" +
                            std::string(engine.articleItems.at(i).date()));
        EXPECT_EQ(lines, reference);
        EXPECT_TRUE(errors.empty()) << errors[0];
    }
}

}  // namespace
