// NEWS.INI in the program's life: read from where the start found it, written back to the mail
// directory by the save that Save settings and shut-down run, and only when something changed.

#include <gtest/gtest.h>

#include "core/save_settings.h"
#include "core/settings.h"
#include "news/news_engine.h"
#include "news/news_files.h"
#include "tests/unit/news/news_test_support.h"

namespace {

TEST(NewsFiles, ReadWhereFoundSavedToTheMailDirectoryWhenChanged)
{
    TempDir programDir, mailDir;
    writeFile(programDir.file("NEWS.INI"), "misc.a Y 40 12\r\nmisc.b N 7\r\n");
    groupFilePath = programDir.file("NEWS.INI");
    groupSavePath = mailDir.file("NEWS.INI");
    settings.mailDirectory = mailDir.path();
    NewsEngine engine;
    openGroupDatabase(engine);
    ASSERT_NE(engine.groups.findGroup("misc.b"), nullptr);
    EXPECT_EQ(engine.groups.subscribedGroups.count(), 1);

    saveGroupDatabase();
    EXPECT_FALSE(std::filesystem::exists(groupSavePath)) << "nothing changed, nothing written";

    engine.groups.markArticle(*engine.groups.findGroup("misc.a"), 12, true);
    saveGroupDatabase();
    EXPECT_EQ(readFile(groupSavePath), "misc.a Y 40\r\nmisc.b N 7\r\n");
    EXPECT_EQ(readFile(groupFilePath), "misc.a Y 40 12\r\nmisc.b N 7\r\n") << "the program directory's stays";
    EXPECT_FALSE(engine.groups.groupsModified);
    EXPECT_EQ(groupListPath(), mailDir.file("NEWS.GRP"));

    // A first run finds no NEWS.INI: the database starts empty.
    groupFilePath.clear();
    NewsEngine fresh;
    openGroupDatabase(fresh);
    EXPECT_EQ(fresh.groups.allGroups.count(), 0);

    saveGroupDatabase = [] {};
    groupSavePath.clear();
}

} // namespace
