// The group list fetch and the group commands against the scripted peer: the wire form of
// NEWGROUPS, what NEWS.GRP decides, lists cut short, memory running out, the questions asked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ask.h"
#include "news/dates.h"
#include "news/group_list_fetch.h"
#include "news/group_maintenance.h"
#include "tests/unit/news/news_test_support.h"
#include "tests/unit/nntp/news_engine_fixture.h"

namespace {

// Checks how the group list is fetched, merged and saved, and what the group commands leave
// behind, using a fake server and a NEWS.GRP in a temporary directory. Subscribe reads that file,
// chooses between the whole list and only the new groups, merges the reply and opens the dialog.
// The merge functions are also called directly for refusals, a lost connection and low memory. The
// engine keeps the list, its date and a loaded flag between calls, so tests that loop over cases
// reset them first.
class GroupListTest : public NewsEngineTest {
protected:
    void TearDown() override
    {
        // The hook is global and a test's lambda refers to that test's local variables, so it must
        // not outlive the test.
        questionHook = nullptr;
        NewsEngineTest::TearDown();
    }
    // Lists the groups in database order and adds " new" to those carrying the groupNew flag, so
    // one comparison covers names, sorting and flags.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const GroupPointer &g : engine.groups.allGroups)
            out.push_back(g->name + (g->flags & groupNew ? " new" : ""));
        return out;
    }
    TempDir dir;
};

// NEWS.GRP holds a yymmdd stamp and then one name per line. A missing file or a 2025 stamp leads
// to LIST, a 1994 stamp to NEWGROUPS from that day. A fetch that brings groups writes today's
// stamp; an empty NEWGROUPS reply leaves the file as it was. In the over-long case 300 letters are
// cut to 255, and the other 45 with their numbers must not become a second group.
TEST_F(GroupListTest, SubscribeFetchesWhatNewsGrpLeavesOpen)
{
    std::string today = decimalText(listDateStamp());
    struct Case {
        const char *what;
        const char *newsGrp;  // none: no file
        const char *command;  // the one the server gets
        std::string reply;
        std::vector<std::string> names;
        std::string newsGrpAfter;
    } cases[] = {
        {"no NEWS.GRP: the whole list", nullptr, "LIST", "215 list\r\nmisc.b 10 1 y\r\nAlpha 0 1 y\r\nmisc.a 3 1 m\r\n.\r\n",
         {"Alpha", "misc.a", "misc.b"}, today + "\r\nAlpha\r\nmisc.a\r\nmisc.b\r\n"},
        {"the tail of an over-long line is no group", nullptr, "LIST",
         "215 list\r\n" + std::string(300, 'z') + " 1 1 y\r\nmisc.a 3 1 m\r\n.\r\n", {"misc.a", std::string(255, 'z')},
         today + "\r\nmisc.a\r\n" + std::string(255, 'z') + "\r\n"},
        {"a 1994 stamp asks for the new groups since", "940105\r\nmisc.a\r\n", "NEWGROUPS 940105 000000",
         "231 new\r\nmisc.new 1 1 y\r\nmisc.a 1 1 y\r\n.\r\n", {"misc.a", "misc.new new"},
         today + "\r\nmisc.a\r\nmisc.new\r\n"},
        {"nothing new leaves NEWS.GRP alone", "940105\r\nmisc.a\r\n", "NEWGROUPS 940105 000000", "231 new\r\n.\r\n",
         {"misc.a"}, "940105\r\nmisc.a\r\n"},
        {"a stamp from 2025 counts as never fetched", "250105\r\nmisc.a\r\n", "LIST",
         "215 list\r\nmisc.a 1 1 y\r\nmisc.z 1 1 y\r\n.\r\n", {"misc.a", "misc.z"}, today + "\r\nmisc.a\r\nmisc.z\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        engine.connection.close();
        engine.groups.allGroups.freeAll();
        // With this flag still set from the last case, Subscribe would ask the server nothing.
        engine.groups.groupListLoaded = false;
        engine.groups.groupListDate = 0;
        std::string grp = dir.file("NEWS.GRP");
        // The file written by the previous case has to go, or the row without NEWS.GRP would find
        // one.
        std::filesystem::remove(grp);
        if (c.newsGrp)
            writeFile(grp, c.newsGrp);
        bool shown = false, shownNew = false;
        newsWindowHooks.subscribeDialog = [&](bool showNew) { shown = true, shownNew = showNew; };
        FakeNntpServer fake;
        fake.receive().send(c.reply);
        connectTo(fake);
        subscribeCommand(engine, grp);
        // The dialog hook refers to variables of this loop pass, so it is removed before they go
        // out of scope. The second Subscribe below runs without it.
        newsWindowHooks = {};
        EXPECT_EQ(fake.received().front(), c.command);
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(readFile(grp), c.newsGrpAfter);
        EXPECT_TRUE(shown);
        // Looking at the last name is enough: in the one case with a flagged group, "misc.new"
        // sorts after "misc.a".
        EXPECT_EQ(shownNew, c.names.back().ends_with(" new"));
        EXPECT_TRUE(engine.groups.groupListLoaded);
        EXPECT_TRUE(errors.empty()) << errors.front();

        // A second Subscribe in the same run asks the server nothing.
        size_t sent = fake.received().size();
        subscribeCommand(engine, grp);
        EXPECT_EQ(fake.received().size(), sent);
    }
}

// Called directly, because Subscribe without a usable stamp would send LIST. A date of 0 becomes
// 700101 on the wire. After the refusal the list does not count as loaded, so a later Subscribe
// can try again.
TEST_F(GroupListTest, NewGroupsBeforeTheEpochAskSince700101)
{
    engine.groups.groupListDate = 0;
    FakeNntpServer fake;
    fake.answer("502 no permission");
    connectTo(fake);
    EXPECT_FALSE(mergeNewGroups(engine));
    EXPECT_EQ(fake.received().front(), "NEWGROUPS 700101 000000");
    EXPECT_EQ(errors, std::vector<std::string>{"502 no permission"});
    EXPECT_FALSE(engine.groups.groupListLoaded);
    EXPECT_TRUE(engine.groups.groupsModified);
}

TEST_F(GroupListTest, ListCutShortKeepsWhatArrivedAndTheOldDate)
{
    addGroup("misc.known", true);
    engine.groups.groupListDate = 940105;
    FakeNntpServer fake;
    // "misc.thr" has no line end when the connection closes, so it is dropped instead of becoming
    // a group with a shortened name. The old date stays too, as groups may be missing since then.
    fake.receive().send("215 list\r\nmisc.one 1 1 y\r\nmisc.two 1 1 y\r\nmisc.thr").closeNow();
    connectTo(fake);
    mergeGroupList(engine);
    EXPECT_EQ(names(), (std::vector<std::string>{"misc.known", "misc.one", "misc.two"}));
    EXPECT_EQ(engine.groups.groupListDate, 940105);
    EXPECT_FALSE(engine.groups.groupListLoaded) << "the next Subscribe fetches again";
}

// The names alone take 3000 times 24 characters, 72,000 bytes against a budget of 20,000. The
// six-digit numbers make sorted order equal to arrival order, so if 150 groups were kept, the last
// must end in 100149.
TEST_F(GroupListTest, TooManyGroupsForMemorySaysSoOnceAndKeepsTheFirst)
{
    std::string list = "215 list\r\n";
    for (int i = 0; i < 3000; ++i)
        list += "test.memory.group." + std::to_string(100000 + i) + " 1 1 y\r\n";
    FakeNntpServer fake;
    fake.receive().send(list + ".\r\n");
    connectTo(fake);
    {
        BudgetScope budget(20000);
        mergeGroupList(engine);
    }
    EXPECT_EQ(errors, std::vector<std::string>{tooManyGroupsText});
    int kept = engine.groups.allGroups.count();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 3000);
    EXPECT_EQ(engine.groups.allGroups.at(kept - 1)->name, "test.memory.group." + std::to_string(100000 + kept - 1));
    // Unlike a lost connection, running out of memory still reads the reply to its end marker, so
    // the list counts as loaded although groups were left out.
    EXPECT_TRUE(engine.groups.groupListLoaded) << "the list was read to its end";
}

TEST_F(GroupListTest, CatchUpRefusedClearsTheMarksAndKeepsReadTo)
{
    GroupEntry &g = addGroup("misc.a", true);
    engine.currentGroup = &g;
    // Puts the read-to number at 50. The refused GROUP supplies no newer last number, so 50 stays
    // and the unread list comes out empty.
    engine.groups.markArticle(g, 50, false);
    FakeNntpServer fake;
    fake.answer("411 No such group");
    connectTo(fake);
    catchUpCommand(engine);
    EXPECT_EQ(fake.received().front(), "GROUP misc.a");
    EXPECT_EQ(newsIni(), "misc.a Y 50\r\n");
    EXPECT_EQ(errors, std::vector<std::string>{"411 No such group"});
}

// The questions, and what each answer leaves in NEWS.INI.
TEST_F(GroupListTest, ZapAndDiscardOnlyAfterYes)
{
    struct Case {
        const char *what;
        void (*command)(NewsEngine &);
        int answer;
        std::string text, caption;
        std::string newsIni;
        std::vector<std::string> names;
    } cases[] = {
        {"zap, no", zapAllCommand, IDNO, "Do you really want to zap (delete) all news groups?", "Zap Groups",
         "misc.a Y 40 12\r\nmisc.b Y \r\nmisc.c N 7\r\n", {"misc.a", "misc.b", "misc.c", "misc.d"}},
        {"zap, yes", zapAllCommand, IDYES, "Do you really want to zap (delete) all news groups?", "Zap Groups",
         "misc.a N 40 12\r\nmisc.c N 7\r\n", {"misc.a", "misc.b", "misc.c", "misc.d"}},
        {"discard, no", discardUnsubscribedCommand, IDNO,
         "Do you really want to discard all unsubscribed news groups?", "Discard Unsubscribed Groups",
         "misc.a Y 40 12\r\nmisc.b Y \r\nmisc.c N 7\r\n", {"misc.a", "misc.b", "misc.c", "misc.d"}},
        {"discard, yes", discardUnsubscribedCommand, IDYES,
         "Do you really want to discard all unsubscribed news groups?", "Discard Unsubscribed Groups",
         "misc.a Y 40 12\r\nmisc.b Y \r\n", {"misc.a", "misc.b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        engine.groups.allGroups.freeAll();
        engine.groups.subscribedGroups.freeAll();
        GroupEntry &a = addGroup("misc.a", true);
        // The order matters: reading 40 leaves the articles below it unread, clearing removes
        // those marks but keeps 40, and then 12 alone is made unread, which gives "40 12".
        // Clearing last would lose the 12.
        engine.groups.markArticle(a, 40, true);
        engine.groups.clearAllMarks(a);
        engine.groups.markArticle(a, 12, false);
        addGroup("misc.b", true);
        // An unsubscribed group with a read state keeps its "N 7" line. misc.d below has none, so
        // it shows up only among the names.
        engine.groups.markArticle(addGroup("misc.c", false), 7, true);
        engine.groups.clearAllMarks(*engine.groups.findGroup("misc.c"));
        addGroup("misc.d", false);
        engine.currentGroup = &a;
        engine.groups.groupListDate = 940105;
        engine.groups.groupListLoaded = true;
        // Starts empty in each case, so a command that never asks its question fails the
        // comparison below.
        std::vector<std::string> asked;
        questionHook = [&](const std::string &text, const std::string &caption, unsigned flags) {
            asked = {text, caption};
            EXPECT_EQ(flags, unsigned(MB_YESNO | MB_ICONEXCLAMATION));
            return c.answer;
        };
        c.command(engine);
        EXPECT_EQ(asked, (std::vector<std::string>{c.text, c.caption}));
        EXPECT_EQ(newsIni(), c.newsIni);
        EXPECT_EQ(names(), c.names);
        bool yes = c.answer == IDYES;
        EXPECT_EQ(engine.groups.groupListDate, yes ? 0 : 940105);
        // Zap empties the subscriptions and the current group but keeps every name and read state.
        // Discard removes the unsubscribed groups themselves and marks the list as not loaded.
        if (c.command == zapAllCommand) {
            EXPECT_EQ(engine.groups.subscribedGroups.count(), yes ? 0 : 2);
            EXPECT_EQ(engine.currentGroup, yes ? nullptr : &a);
        } else {
            EXPECT_EQ(engine.groups.groupListLoaded, !yes) << "the next Subscribe reads NEWS.GRP again";
        }
    }
}

} // namespace
