/*
 * Checks the in-memory news group database: name order, read and unread marks, subscription, and
 * the balance of heap charges. allGroups owns the entries, while subscribedGroups only points at
 * some of them, so the tests watch that the two stay in step. An entry's optional read state holds
 * readTo, the highest article reached, and the unread marks. Changes made through the database
 * raise groupsModified, which decides whether the file is saved; several tests lower it or bypass
 * the database to see which call raised it.
 */
#include <gtest/gtest.h>

#include "news/group_database.h"
#include "news/group_file.h"
#include "news_test_support.h"

namespace {

// The raw pointer is taken before the move hands ownership to allGroups, and the entry must be in
// there before setSubscribed can find it by name.
GroupEntry &addGroup(GroupDatabase &db, const std::string &name, bool subscribed = false)
{
    auto g = std::make_unique<GroupEntry>();
    g->name = name;
    GroupEntry *p = g.get();
    db.allGroups.insert(std::move(g));
    if (subscribed)
        db.setSubscribed(name, true);
    return *p;
}

// Gives readTo and the unread runs as the saved line shows them. The flag is one character, Y or
// N, so skipping the name plus 3 suits both: "misc.test N 120 101-119" becomes "120 101-119".
std::string marksText(const GroupEntry &g)
{
    std::string line;
    appendGroupLine(line, g);
    return line.substr(g.name.size() + 3);  // after "name Y "
}

} // namespace

TEST(GroupDatabase, NamesSortByteByByte)
{
    GroupDatabase db;
    // Capitals come before small letters in byte order, so "Zed" sorts ahead of "alt", and a
    // lookup must match the case exactly.
    for (const char *n : {"comp.lang", "Alt.x", "alt.x", "alt", "Zed"})
        addGroup(db, n);
    std::vector<std::string> names;
    for (const GroupPointer &g : db.allGroups)
        names.push_back(g->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alt.x", "Zed", "alt", "alt.x", "comp.lang"}));
    EXPECT_NE(db.findGroup("alt.x"), nullptr);
    EXPECT_EQ(db.findGroup("ALT.X"), nullptr);
}

TEST(GroupDatabase, MarkArticle)
{
    GroupDatabase db;
    GroupEntry &g = addGroup(db, "misc.test");
    readStateOf(g).readTo = 100;
    // Reading 120 with readTo at 100 moves readTo to 120 and marks the articles passed over, 101
    // to 119, as unread.
    db.markArticle(g, 120, true);
    EXPECT_EQ(g.readState->readTo, 120);
    EXPECT_EQ(marksText(g), "120 101-119");

    db.markArticle(g, 110, true);   // below readTo: only that mark
    db.markArticle(g, 50, false);
    EXPECT_EQ(marksText(g), "120 50 101-109 111-119");
    EXPECT_FALSE(isArticleRead(g, 50));
    EXPECT_TRUE(isArticleRead(g, 110));
    db.markArticle(g, 125, false);  // skipped-over articles become unread too
    EXPECT_EQ(marksText(g), "125 50 101-109 111-119 121-125");

    GroupEntry &h = addGroup(db, "misc.new");
    EXPECT_FALSE(h.readState);
    // Merely asking creates the read state. Article 7 lies above readTo 0 and has no mark, so it
    // counts as read.
    EXPECT_TRUE(isArticleRead(h, 7));
    ASSERT_TRUE(h.readState);  // created on first need
    EXPECT_EQ(h.readState->readTo, 0);
    db.markArticle(h, 3, true);
    EXPECT_EQ(marksText(h), "3 1-2");
}

// Every read marking changes the database, so the mark reaches NEWS.INI when the program saves
// the file only if the database changed.
TEST(GroupDatabase, MarkingIsSaved)
{
    struct Case {
        const char *file;
        int32_t n;
        bool read;
        const char *saved;
    } cases[] = {
        {"g Y 10 5-7\r\n", 6, true, "g Y 10 5 7\r\n"},
        {"g Y 10 5-7\r\n", 2, false, "g Y 10 2 5-7\r\n"},
        {"g Y 10 5-7\r\n", 12, true, "g Y 12 5-7 11\r\n"},
        {"g Y 10\r\n", 3, true, "g Y 10\r\n"},  // already read: the file says the same
        {"g\r\n", 4, true, "g Y 4 1-3\r\n"},  // the read state is created
    };
    for (const Case &c : cases) {
        TempDir dir;
        writeFile(dir.file("NEWS.INI"), c.file);
        GroupDatabase db;
        db.loadGroupFile(dir.file("NEWS.INI"));
        // Loading must leave the flag down, or the check after markArticle would prove nothing.
        ASSERT_FALSE(db.groupsModified);
        db.markArticle(*db.findGroup("g"), c.n, c.read);
        EXPECT_TRUE(db.groupsModified) << c.file << " " << c.n;
        if (db.groupsModified)
            db.saveGroupFile(dir.file("NEWS.INI"));
        EXPECT_EQ(readFile(dir.file("NEWS.INI")), c.saved) << c.file << " " << c.n;
        EXPECT_FALSE(db.groupsModified);
    }
}

TEST(GroupDatabase, UnreadLast)
{
    // Counting back starts at the lowest unread mark, or just above readTo if there is none, and
    // stops at article 1. With marks 40 and 60 and a count of 10, the start is 40 - 10 = 30:
    // articles 30 to 100 become unread and readTo drops to 29. A count of zero or less resets
    // readTo to 0 and drops all marks.
    struct Case {
        int32_t readTo;
        std::vector<int32_t> marks;
        int count;
        std::string expected;  // readTo and runs
    } cases[] = {
        {100, {}, 20, "80 81-100"},
        {100, {95}, 20, "74 75-100"},
        {15, {}, 20, "0 1-15"},
        {100, {3}, 20, "0 1-100"},
        {100, {40, 60}, 10, "29 30-100"},
        {100, {40, 60}, 0, "0"},
        {100, {40, 60}, -5, "0"},
    };
    for (const Case &c : cases) {
        GroupDatabase db;
        GroupEntry &g = addGroup(db, "g");
        readStateOf(g).readTo = c.readTo;
        // Marks are set directly on the entry, not through the database, so only unreadLast can
        // raise groupsModified.
        for (int32_t n : c.marks)
            setMark(g.readState->unreadMarks, n);
        db.unreadLast(g, c.count);
        EXPECT_EQ(marksText(g), c.expected) << c.readTo << " count " << c.count;
        EXPECT_TRUE(db.groupsModified);
    }
    GroupDatabase db;
    GroupEntry &none = addGroup(db, "none");
    // Without a read state there is nothing to count back from: none is created and the database
    // stays unchanged.
    db.unreadLast(none, 20);
    EXPECT_FALSE(none.readState);
    EXPECT_FALSE(db.groupsModified);
}

TEST(GroupDatabase, ClearAllMarksKeepsReadTo)
{
    GroupDatabase db;
    GroupEntry &g = addGroup(db, "g");
    db.clearAllMarks(g);
    EXPECT_FALSE(db.groupsModified);
    db.markArticle(g, 600, false);
    // Lowered again because markArticle raised it; the check below is then about clearAllMarks
    // alone.
    db.groupsModified = false;
    db.clearAllMarks(g);
    EXPECT_EQ(g.readState->unreadMarks.count(), 0);
    EXPECT_EQ(g.readState->readTo, 600);
    EXPECT_TRUE(db.groupsModified);
}

TEST(GroupDatabase, SubscribeAndDiscard)
{
    ErrorCapture errors;
    GroupDatabase db;
    addGroup(db, "b");
    addGroup(db, "a");
    addGroup(db, "c");
    db.setSubscribed("nothing", true);
    EXPECT_FALSE(db.groupsModified);
    db.setSubscribed("c", true);
    db.setSubscribed("a", true);
    // Subscribing twice must not list the group twice.
    db.setSubscribed("a", true);
    ASSERT_EQ(db.subscribedGroups.count(), 2);
    EXPECT_EQ(db.subscribedGroups.at(0), db.findGroup("a"));  // the same record, in name order
    EXPECT_EQ(db.subscribedGroups.at(1), db.findGroup("c"));
    EXPECT_TRUE(db.groupsModified);

    db.markArticle(*db.findGroup("c"), 10, true);
    db.setSubscribed("c", false);
    EXPECT_EQ(db.subscribedGroups.count(), 1);
    ASSERT_NE(db.findGroup("c"), nullptr);
    EXPECT_TRUE(db.findGroup("c")->readState);  // unsubscribing keeps the read state

    // "a" already fills the one place, so "b" gets its flag but no place in the list. The overflow
    // flag is lowered again after the message.
    db.subscribedGroups.setCapacity(1);
    db.setSubscribed("b", true);
    EXPECT_TRUE(db.findGroup("b")->subscribed());
    EXPECT_EQ(db.subscribedGroups.count(), 1);
    EXPECT_FALSE(db.subscribedGroups.overflowed);
    EXPECT_EQ(errors.texts, std::vector<std::string>{"Memory low - unable to subscribe"});

    db.groupListLoaded = true;
    db.groupsModified = false;
    db.discardUnsubscribed();
    EXPECT_TRUE(db.groupsModified);
    EXPECT_FALSE(db.groupListLoaded);
    std::vector<std::string> left;
    for (const GroupPointer &g : db.allGroups)
        left.push_back(g->name);
    EXPECT_EQ(left, (std::vector<std::string>{"a", "b"}));  // b is flagged subscribed though unlisted

    // A flag cleared behind the database's back: the listed pointer goes with the entry.
    db.findGroup("a")->flags = 0;
    // subscribedGroups must lose its pointer to "a" when the entry is destroyed, or it would
    // dangle. "b" survives because its flag counts, not its place in the list.
    db.discardUnsubscribed();
    EXPECT_EQ(db.subscribedGroups.count(), 0);
    EXPECT_EQ(db.allGroups.count(), 1);
}

TEST(GroupDatabase, MarkArticleFarAheadRunsOutOfMemoryCleanly)
{
    ErrorCapture errors;
    GroupDatabase db;
    GroupEntry &g = addGroup(db, "g");
    {
        // The budget is far too small for marks on nearly two billion skipped articles. readTo
        // still advances, the marks stop early, and a single message is shown.
        BudgetScope budget(100 * 36);
        db.markArticle(g, 2000000000, true);
    }
    EXPECT_EQ(g.readState->readTo, 2000000000);
    EXPECT_LE(g.readState->unreadMarks.count(), 110);
    EXPECT_EQ(errors.texts, std::vector<std::string>{"Memory low - unable to complete operation"});
}

// Every charge against the heap budget is given back: after loading, discarding and marking, a
// destroyed database leaves the budget where it found it.
TEST(GroupDatabase, HeapChargesBalance)
{
    TempDir dir;
    std::string bytes;
    // Every third group is subscribed, from group.100000 on, which leaves 1000 of the 3000 after
    // the discard.
    for (int i = 0; i < 3000; ++i)
        bytes += "group." + std::to_string(100000 + i) + (i % 3 ? " N 900 " : " Y 5000 ") + "1-3 700 4000-4100\r\n";
    writeFile(dir.file("NEWS.INI"), bytes);
    // Measured outside the block, so the database's destruction is part of the balance.
    int64_t before = heapHeld();
    {
        GroupDatabase db;
        db.loadGroupFile(dir.file("NEWS.INI"));
        EXPECT_GT(heapHeld(), before);
        db.discardUnsubscribed();
        ASSERT_EQ(db.allGroups.count(), 1000);
        for (int i = 1; i < db.allGroups.count(); ++i)
            EXPECT_LT(db.allGroups.at(i - 1)->name, db.allGroups.at(i)->name);
        EXPECT_EQ(db.allGroups.at(0)->name, "group.100000");
        // These three calls change what is held in different ways: marks are added for 5001 to
        // 9000, marks are dropped, and a group leaves the subscribed list while its entry stays.
        db.markArticle(*db.allGroups.at(5), 9000, false);
        db.unreadLast(*db.allGroups.at(6), 0);
        db.setSubscribed("group.100003", false);
    }
    EXPECT_EQ(heapHeld(), before);
}
