/*
 * Checks how a GroupDatabase reads and writes its plain list of group names: a number on the first
 * line, then one name to a line. Loading merges the names into the entries already held and keeps
 * them sorted; saving writes them back in that order with CR LF ends. ErrorCapture collects the
 * messages raised on the way, so a quiet result can be told from a reported one.
 */
#include <gtest/gtest.h>

#include "news/group_database.h"
#include "news/group_list.h"
#include "news_test_support.h"

TEST(GroupList, LoadMergesAndSaveWritesEveryGroup)
{
    TempDir dir;
    ErrorCapture errors;
    GroupDatabase db;
    writeFile(dir.file("NEWS.INI"), "misc.test Y 10 3\r\n");
    db.loadGroupFile(dir.file("NEWS.INI"));
    // Mixes CR LF with a bare LF, an empty line, zeta twice and a last name without a line end.
    // Five names result, since case tells Misc.Test from misc.test.
    writeFile(dir.file("NEWS.GRP"), "10301\r\nzeta\r\nmisc.test\r\nMisc.Test\nalpha with blank\r\n\r\nzeta\r\nlast");
    db.loadGroupList(dir.file("NEWS.GRP"));
    EXPECT_TRUE(db.groupListLoaded);
    EXPECT_EQ(db.groupListDate, 10301);
    std::vector<std::string> names;
    for (const GroupPointer &g : db.allGroups)
        names.push_back(g->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Misc.Test", "alpha with blank", "last", "misc.test", "zeta"}));
    EXPECT_TRUE(db.findGroup("misc.test")->subscribed());  // the existing entry is kept as it was
    EXPECT_TRUE(db.findGroup("misc.test")->readState);
    EXPECT_EQ(db.findGroup("zeta")->flags, 0);
    EXPECT_EQ(db.subscribedGroups.count(), 1);

    db.groupsModified = false;
    db.saveGroupList(dir.file("NEWS.GRP"));
    EXPECT_FALSE(db.groupsModified);
    EXPECT_EQ(readFile(dir.file("NEWS.GRP")),
              "10301\r\nMisc.Test\r\nalpha with blank\r\nlast\r\nmisc.test\r\nzeta\r\n");
    EXPECT_TRUE(errors.texts.empty());

    GroupDatabase again;
    again.loadGroupList(dir.file("NEWS.GRP"));
    EXPECT_EQ(again.allGroups.count(), 5);
}

TEST(GroupList, MissingUnwritableAndHostileFiles)
{
    TempDir dir;
    ErrorCapture errors;
    GroupDatabase db;
    db.loadGroupList(dir.file("NEWS.GRP"));
    EXPECT_FALSE(db.groupListLoaded);
    db.saveGroupList(dir.file("no/NEWS.GRP"));
    EXPECT_EQ(errors.texts, std::vector<std::string>{"Error - Unable to save news groups."});
    errors.texts.clear();

    std::string bytes = "-99999999999999999\r\n" + std::string(100000, 'n') + "\r\n";
    // 37 is odd, so these bytes run through all 256 values, with zero, CR and LF among them.
    for (int i = 0; i < 5000; ++i)
        bytes += char(i * 37 % 256);
    writeFile(dir.file("NEWS.GRP"), bytes);
    db.loadGroupList(dir.file("NEWS.GRP"));
    EXPECT_TRUE(db.groupListLoaded);
    ASSERT_GT(db.allGroups.count(), 0);
    for (const GroupPointer &g : db.allGroups)
        EXPECT_LE(g->name.size(), 255u);
    EXPECT_TRUE(errors.texts.empty());
}

TEST(GroupList, MemoryLow)
{
    TempDir dir;
    ErrorCapture errors;
    std::string bytes = "940105\r\n";
    for (int i = 0; i < 100; ++i)
        bytes += "g" + std::to_string(100 + i) + "\r\n";
    writeFile(dir.file("NEWS.GRP"), bytes);
    GroupDatabase db;
    // Ten of the hundred names fit; the ninety refused give one message between them, and the list
    // still counts as loaded.
    db.allGroups.setCapacity(10);
    db.loadGroupList(dir.file("NEWS.GRP"));
    EXPECT_EQ(db.allGroups.count(), 10);
    EXPECT_TRUE(db.groupListLoaded);
    EXPECT_EQ(errors.texts, std::vector<std::string>{"Memory is low - too many groups"});
}
