// The group scan against the scripted peer, for what INN2 will not do: no XOVER, odd overview
// lines, refusals and a dropped connection in mid-scan, low memory, and the GROUP range rules.

#include <gtest/gtest.h>

#include "tests/unit/scan/scan_fixture.h"

namespace {

std::string overviewLine(int32_t n, const std::string &subject, const std::string &from = "Poster <p@x.test>",
                         const std::string &date = "Tue, 04 Jan 1994 17:30:00 GMT", const std::string &lines = "5")
{
    return std::to_string(n) + "\t" + subject + "\t" + from + "\t" + date + "\t<" + std::to_string(n) +
           "@x.test>\t\t300\t" + lines + "\tXref: x.test g:" + std::to_string(n) + "\r\n";
}

// The reply to one XOVER range: an overview line for every number in it.
std::string overviewReply(int32_t a, int32_t b)
{
    std::string r = "224 overview follows\r\n";
    for (int32_t n = a; n <= b; ++n)
        r += overviewLine(n, "subject " + std::to_string(n));
    return r + ".\r\n";
}

class ScanFakeTest : public ScanTest {
protected:
    // Starts the fake with its greeting before the script and connects to it.
    void connect(FakeNntpServer &fake)
    {
        fake.start();
        ASSERT_TRUE(engine.connection.open(loopbackAddress(), fake.port()));
        PString greeting;
        ASSERT_TRUE(receiveReplyLine(engine.connection, greeting));
        engine.overviewProbePending = false;
    }
    size_t logIndex(const std::string &line) const
    {
        return size_t(std::find(logLines.begin(), logLines.end(), line) - logLines.begin());
    }
};

// In batch mode the next XOVER ranges go out before the first reply has been read; with nobatch
// each waits for the one before. Either way every article arrives, once, with its fields.
TEST_F(ScanFakeTest, BatchesOfFiftyPipelinedInBatchModeOnlyAndListedWhole)
{
    for (bool batch : {true, false}) {
        SCOPED_TRACE(batch ? "batch" : "nobatch");
        logLines.clear();
        settings.batchMode = batch;
        subscribe("g", 0);
        FakeNntpServer fake;
        fake.send("200 ready\r\n").answer("211 120 1 120 g");
        fake.receive()
            .send(overviewReply(1, 50))
            .receive()
            .send(overviewReply(51, 100))
            .receive()
            .send(overviewReply(101, 120));
        connect(fake);
        scanGroup(engine);
        EXPECT_EQ(listed(), range(1, 120));
        EXPECT_EQ(readTo("g"), 120);
        EXPECT_EQ(groupLine("g"), "g Y 120 1-120");
        EXPECT_TRUE(errors.empty()) << errors[0];
        std::vector<std::string> sent = fake.received();
        EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4),
                  (std::vector<std::string>{"GROUP g", "XOVER 1-50", "XOVER 51-100", "XOVER 101-120"}));
        size_t third = logIndex("XOVER 101-120"),
               firstData = logIndex("1\tsubject 1\tPoster <p@x.test>\tTue, 04 Jan 1994 "
                                    "17:30:00 GMT\t<1@x.test>\t\t300\t5\tXref: x.test g:1");
        ASSERT_LT(firstData, logLines.size());
        EXPECT_EQ(third < firstData, batch) << "the third range is sent before the first data only in batch mode";
        const ArticleItem &item = engine.articleItems.at(0);
        EXPECT_EQ(item.subject(), "subject 1");
        EXPECT_EQ(item.fromName(), "Poster");
        EXPECT_EQ(item.lines(), "5");
        EXPECT_EQ(item.date(), "Tue, 04 Jan 1994 17:30:00 GMT");
        engine.connection.close();
        engine.groups.allGroups.freeAll();
        engine.groups.subscribedGroups.freeAll();
    }
}

// Missing, empty and over-long fields, a tab inside what was meant as the subject, a line of
// 100 000 bytes, a dot-stuffed line and numbers outside the range asked for.
TEST_F(ScanFakeTest, OddOverviewLinesAreTakenFieldByField)
{
    subscribe("g", 0);
    std::string longSubject(100000, 's');
    std::string data = "224 overview follows\r\n";
    data += "1\tonly a subject\r\n";
    data += "2\t\t\t\t\t\t\t\r\n";
    data += overviewLine(3, std::string(300, 'x'), std::string(400, 'f'), "d", std::string(260, '9'));
    data += "4\tpart one\tpart two\tAuthor <a@x>\r\n";
    data += overviewLine(5, longSubject);
    data += "..6 not a number\tdotted\r\n";
    data += overviewLine(99, "outside the range");
    data += overviewLine(7, "after the long line");
    data += ".\r\n";
    FakeNntpServer fake;
    fake.send("200 ready\r\n").answer("211 7 1 7 g").receive().send(data);
    connect(fake);
    scanGroup(engine);
    EXPECT_TRUE(errors.empty()) << errors[0];
    ASSERT_EQ(listed(false), (std::vector<int32_t>{1, 2, 3, 4, 5, 7}));
    struct Expect {
        std::string subject, name, lines, date;
    } expected[] = {
        {"only a subject", "", "", ""},
        {"", "", "", ""},
        {std::string(255, 'x'), std::string(255, 'f'), std::string(255, '9'), "d"},
        {"part one", "part two", "", "Author <a@x>"},
        {std::string(255, 's'), "Poster", "5", "Tue, 04 Jan 1994 17:30:00 GMT"},
        {"after the long line", "Poster", "5", "Tue, 04 Jan 1994 17:30:00 GMT"},
    };
    for (int i = 0; i < 6; ++i) {
        const ArticleItem &item = engine.articleItems.at(i);
        SCOPED_TRACE(item.number);
        EXPECT_EQ(item.subject(), expected[i].subject);
        EXPECT_EQ(item.fromName(), expected[i].name);
        EXPECT_EQ(item.lines(), expected[i].lines);
        EXPECT_EQ(item.date(), expected[i].date);
    }
    EXPECT_EQ(groupLine("g"), "g Y 7 1-5 7");
}

// A server without XOVER: four XHDR passes per batch, joined into one write in batch mode and one
// by one with nobatch. A value for an article already read is passed over without shifting the
// rest, and "(none)" is no value.
TEST_F(ScanFakeTest, WithoutOverviewFourHeaderPassesFillTheItems)
{
    for (bool batch : {true, false}) {
        SCOPED_TRACE(batch ? "batch" : "nobatch");
        settings.batchMode = batch;
        subscribe("g", 3, {{2, 2}});
        FakeNntpServer fake;
        fake.send("200 ready\r\n").answer("211 5 1 5 g").answer("500 What?");
        const char *replies[4] = {
            "221 subject\r\n1 one\r\n2 two\r\n3 three\r\n4 four\r\n5 five\r\n.\r\n",
            "221 from\r\n1 a@x (Ann)\r\n2 Bob <b@x>\r\n3 c@x\r\n4 \"Dee\" <d@x>\r\n5 e@x\r\n.\r\n",
            "221 lines\r\n2 (none)\r\n4 12\r\n5 7\r\n.\r\n",
            "221 date\r\n2 Mon, 3 Jan 1994\r\n3 x\r\n4 (none)\r\n5 Wed, 5 Jan 1994\r\n.\r\n"};
        if (batch) {
            fake.receive().receive().receive().receive();
            for (const char *r : replies)
                fake.send(r);
        } else {
            for (const char *r : replies)
                fake.receive().send(r);
        }
        fake.start();
        ASSERT_TRUE(engine.connection.open(loopbackAddress(), fake.port()));
        PString greeting;
        ASSERT_TRUE(receiveReplyLine(engine.connection, greeting));
        engine.overviewProbePending = true;
        scanGroup(engine);
        EXPECT_FALSE(engine.overviewSupported);
        EXPECT_TRUE(errors.empty()) << errors[0];
        ASSERT_EQ(listed(false), (std::vector<int32_t>{2, 4, 5}));
        const ArticleItem &two = engine.articleItems.at(0), &four = engine.articleItems.at(1),
                          &five = engine.articleItems.at(2);
        EXPECT_EQ(two.subject(), "two");
        EXPECT_EQ(two.fromName(), "Bob");
        EXPECT_EQ(two.lines(), "");
        EXPECT_EQ(two.date(), "Mon, 3 Jan 1994");
        EXPECT_EQ(four.fromName(), "Dee");
        EXPECT_EQ(four.lines(), "12");
        EXPECT_EQ(four.date(), "");
        EXPECT_EQ(five.fromName(), "e@x");
        EXPECT_EQ(five.lines(), "7");
        EXPECT_EQ(groupLine("g"), "g Y 5 2 4-5");
        EXPECT_EQ(formatItemLine(engine, 0, 2, 255, nameColumnWidth), " \ttwo") << "no lines part for (none)";
        std::vector<std::string> sent = fake.received();
        EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 6),
                  (std::vector<std::string>{"GROUP g", "XOVER 0", "XHDR SUBJECT 2-5", "XHDR FROM 2-5", "XHDR LINES 2-5",
                                            "XHDR DATE 2-5"}));
        engine.connection.close();
        engine.groups.allGroups.freeAll();
        engine.groups.subscribedGroups.freeAll();
    }
}

// A refusal in mid-scan is reported and ends the scan after that batch; the ranges already asked
// for are read past, the connection stays usable, and the next scan resumes where this one
// stopped.
TEST_F(ScanFakeTest, RefusalInMidScanStopsAfterThatBatchAndTheNextScanResumes)
{
    for (const char *refusal : {"423 No articles in that range", "430 No such article"}) {
        SCOPED_TRACE(refusal);
        errors.clear();
        subscribe("g", 0);
        FakeNntpServer fake;
        fake.send("200 ready\r\n").answer("211 200 1 200 g");
        fake.receive().send(overviewReply(1, 50)).receive().send(std::string(refusal) + "\r\n");
        fake.receive().send(overviewReply(101, 150)).receive().send(overviewReply(151, 200));
        fake.answer("211 200 1 200 g");
        for (int32_t s = 1; s <= 151; s += 50)
            fake.receive().send(overviewReply(s, s + 49));
        connect(fake);
        scanGroup(engine);
        EXPECT_EQ(errors, std::vector<std::string>{refusal});
        EXPECT_EQ(listed(), range(1, 50));
        EXPECT_EQ(readTo("g"), 50);
        EXPECT_EQ(groupLine("g"), "g Y 50 1-50");

        errors.clear();
        scanGroup(engine);
        EXPECT_TRUE(errors.empty()) << errors[0];
        EXPECT_EQ(listed(), range(1, 200));
        EXPECT_EQ(groupLine("g"), "g Y 200 1-200");
        std::vector<std::string> sent = fake.received();
        EXPECT_EQ(sent[5], "GROUP g") << "the second scan's GROUP got its own reply";
        EXPECT_EQ(sent[6], "XOVER 1-50") << "the marked articles are offered again";
        engine.connection.close();
        engine.groups.allGroups.freeAll();
        engine.groups.subscribedGroups.freeAll();
    }
}

// The connection breaks off inside a batch's data: reported, the articles read before the break
// are listed and marked, readTo stops at the last one read, and a scan on a new connection offers
// the rest.
TEST_F(ScanFakeTest, DroppedConnectionInMidBatchLosesNothing)
{
    subscribe("g", 0);
    {
        FakeNntpServer fake;
        std::string half = overviewReply(51, 100);
        half.resize(half.find("\r\n76\t") + 2);
        fake.send("200 ready\r\n")
            .answer("211 100 1 100 g")
            .receive()
            .send(overviewReply(1, 50))
            .receive()
            .send(half)
            .closeNow();
        connect(fake);
        scanGroup(engine);
        EXPECT_EQ(errors, std::vector<std::string>{"580 Not connected"});
        EXPECT_EQ(listed(), range(1, 75));
        EXPECT_EQ(groupLine("g"), "g Y 75 1-75");
        engine.connection.close();
    }
    errors.clear();
    FakeNntpServer fake;
    fake.send("200 ready\r\n").answer("211 100 1 100 g").receive().send(overviewReply(1, 50));
    fake.receive().send(overviewReply(51, 100));
    connect(fake);
    scanGroup(engine);
    EXPECT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(listed(), range(1, 100));
    EXPECT_EQ(groupLine("g"), "g Y 100 1-100");
}

// Cancel between batches: the scan stops after the current batch, readTo is that batch's end, the
// batches sent ahead are read past, and the next command gets its own reply.
TEST_F(ScanFakeTest, CancelStopsAfterTheCurrentBatch)
{
    subscribe("g", 0);
    FakeNntpServer fake;
    fake.send("200 ready\r\n").answer("211 300 1 300 g");
    // The first batch, and those sent ahead by the time the second has been read.
    for (int32_t s = 1; s <= std::min(251, 50 * overviewBatchesAhead + 1); s += 50)
        fake.receive().send(overviewReply(s, s + 49));
    fake.answer("211 300 1 300 g");
    connect(fake);
    int batches = 0;
    abortHook = [&] { return ++batches == 2; };
    scanGroup(engine);
    EXPECT_EQ(listed(), range(1, 100));
    EXPECT_EQ(groupLine("g"), "g Y 100 1-100");
    EXPECT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(sendCommand(engine.connection, "GROUP g"), "211 300 1 300 g");
}

// The low-memory test turning true in mid-batch: the message once at the end, the articles not
// kept stay unread (no mark, above readTo) and the next scan offers them.
TEST_F(ScanFakeTest, LowMemoryInMidBatchLeavesTheRestForTheNextScan)
{
    subscribe("g", 0);
    FakeNntpServer fake;
    fake.send("200 ready\r\n").answer("211 100 1 100 g");
    fake.receive().send(overviewReply(1, 50)).receive().send(overviewReply(51, 100));
    fake.answer("211 100 1 100 g").receive().send(overviewReply(1, 50)).receive().send(overviewReply(51, 100));
    connect(fake);
    // Room for about 30 items beyond what is held now.
    heapCharge(1 << 20);
    setHeapBudget(heapHeld() + 30 * 100);
    scanGroup(engine);
    setHeapBudget(0);
    heapCharge(-(1 << 20));
    EXPECT_EQ(std::count(errors.begin(), errors.end(), scanMemoryLowText), 1);
    std::vector<int32_t> kept = listed();
    ASSERT_FALSE(kept.empty());
    ASSERT_LT(kept.size(), 100u);
    int32_t stop = readTo("g");
    EXPECT_EQ(kept, range(1, stop)) << "everything up to readTo listed, nothing beyond";
    EXPECT_EQ(groupLine("g"), "g Y " + std::to_string(stop) + " 1-" + std::to_string(stop));

    errors.clear();
    scanGroup(engine);
    EXPECT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(listed(), range(1, 100));
}

// The GROUP reply's range brought into the read state, and where the scan starts.
TEST_F(ScanFakeTest, GroupRangeRules)
{
    struct Case {
        const char *name;
        int32_t readTo;
        std::vector<std::pair<int32_t, int32_t>> unread;
        const char *group;
        const char *firstCommand;  // nullptr: none after GROUP
        const char *lineAfter;
    } cases[] = {
        {"count 0 lists nothing", 0, {}, "211 0 1 0 g", nullptr, "g Y 0"},
        {"past readTo only", 500, {}, "211 420 100 520 g", "XOVER 501-520", "g Y 520 501-520"},
        {"expired marks go", 50, {{30, 30}, {40, 40}}, "211 20 35 60 g", "XOVER 40-60", "g Y 60 40 51-60"},
        {"renumbered server", 900, {}, "211 300 1 300 g", nullptr, "g Y 300"},
        {"emptied group", 10, {{5, 6}}, "211 0 11 10 g", nullptr, "g Y 10"},
        {"readTo below first", 3, {}, "211 5 96 100 g", "XOVER 96-100", "g Y 100 96-100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        subscribe("g", c.readTo, c.unread);
        FakeNntpServer fake;
        fake.send("200 ready\r\n").answer(c.group);
        if (c.firstCommand) {
            std::string range = std::string(c.firstCommand).substr(6);
            int32_t a = std::stoi(range), b = std::stoi(range.substr(range.find('-') + 1));
            fake.receive().send(overviewReply(a, b));
        }
        connect(fake);
        scanGroup(engine);
        engine.connection.close();
        ASSERT_TRUE(fake.waitFinished());
        std::vector<std::string> sent = fake.received();
        ASSERT_GE(sent.size(), 1u);
        EXPECT_EQ(sent[0], "GROUP g");
        if (c.firstCommand) {
            ASSERT_GE(sent.size(), 2u);
            EXPECT_EQ(sent[1], c.firstCommand);
        } else {
            EXPECT_EQ(sent.size(), 1u) << sent.back();
        }
        EXPECT_EQ(groupLine("g"), c.lineAfter);
        EXPECT_TRUE(errors.empty()) << errors[0];
        engine.groups.allGroups.freeAll();
        engine.groups.subscribedGroups.freeAll();
    }
}

// A change of order checks its menu item and scans the group again from the server, even when the
// order chosen is the one already active; the pane then shows the new order.
TEST_F(ScanFakeTest, ChoosingAnOrderRescansTheGroup)
{
    subscribe("g", 0);
    std::string data = "224 overview follows\r\n" + overviewLine(1, "one", "zed <z@x>") +
                       overviewLine(2, "two", "Anna <a@x>") + overviewLine(3, "three", "bob <b@x>") + ".\r\n";
    FakeNntpServer fake;
    fake.send("200 ready\r\n");
    for (int i = 0; i < 2; ++i)
        fake.answer("211 3 1 3 g").receive().send(data);
    connect(fake);
    std::vector<int> checked;
    sortMenuHook = [&](int command) { checked.push_back(command); };
    ListPane pane(100);
    // The second scan lists the three again: they are still unread.
    for (int i = 0; i < 2; ++i) {
        setSortKey(engine, byName, pane);
        EXPECT_EQ(pane.lines, (std::vector<std::string>{" \tAnna\t5\ttwo", " \tbob\t5\tthree", " \tzed\t5\tone"}));
    }
    sortMenuHook = nullptr;
    EXPECT_EQ(checked, (std::vector<int>{605, 605}));
    std::vector<std::string> sent = fake.received();
    EXPECT_EQ(sent, (std::vector<std::string>{"GROUP g", "XOVER 1-3", "GROUP g", "XOVER 1-3"}));
    EXPECT_EQ(pane.status, "  two, by Anna,  Tue, 04 Jan 1994 17:30:00 GMT");
    EXPECT_EQ(pane.position, "1 of 3");
}

TEST_F(ScanFakeTest, GroupRefusedListsNothingAndKeepsTheReadState)
{
    subscribe("g", 40, {{10, 12}});
    FakeNntpServer fake;
    fake.send("200 ready\r\n").answer("411 No such group g");
    connect(fake);
    scanGroup(engine);
    EXPECT_EQ(errors, std::vector<std::string>{"411 No such group g"});
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(groupLine("g"), "g Y 40 10-12");
}

}  // namespace
