#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/ask.h"
#include "tests/unit/mail/mail_test_support.h"

namespace {

// A second folder beside the fixture's, listed in the store.
const MailFolder &makeTarget(StoreFixture &f, const std::string &bytes = "/title Target\r\n")
{
    f.dir.write("TARGET.MFL", bytes);
    auto folder = std::make_unique<MailFolder>();
    folder->title = "Target";
    folder->fileName = "TARGET.MFL";
    int at = f.store.folders.insert(std::move(folder));
    if (f.store.currentFolderIndex >= at)
        f.store.currentFolder = f.store.folders.at(++f.store.currentFolderIndex).get();
    return *f.store.folders.at(at);
}

ino_t inodeOf(const std::string &path)
{
    struct stat st{};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

} // namespace

// Appending from a file: the separator, ">" before every line that would be one, the status
// line made whole or added before the empty line, a line end after a last line without one; a
// scan lists what was appended.
TEST(FolderOps, AppendMessageFileThenScan)
{
    struct Case {
        const char *name;
        std::string source;
        std::string stored;  // after the separator line
        char status;
    } cases[] = {
        {"no status line", "Subject: s\r\n\r\nFrom here\r\nbody", "Subject: s\r\nX-status: N\r\n\r\n>From here\r\nbody\r\n",
         'N'},
        {"short status line", "X-status:\r\nSubject: s\r\n\r\nb\r\n", "X-status: N\r\nSubject: s\r\n\r\nb\r\n", 'N'},
        {"status letter kept", "X-status: R\r\n\r\nb\r\n", "X-status: R\r\n\r\nb\r\n", 'R'},
        {"no empty line: no status line", "Subject: s\r\n", "Subject: s\r\n", ' '},
        {"From in the header is quoted too", "From bob\r\n\r\n", ">From bob\r\nX-status: N\r\n\r\n", 'N'},
        {"a long line survives", std::string(1000, 'q') + "\r\n\r\n",
         std::string(1000, 'q') + "\r\nX-status: N\r\n\r\n", 'N'},
    };
    for (const Case &c : cases) {
        StoreFixture f;
        std::string before = "/title T\r\n" + message("old", "first") + "no final line end";
        f.open(before);
        f.dir.write("src", c.source);
        LineReader src;
        ASSERT_TRUE(src.open(f.dir.file("src")));
        ASSERT_TRUE(f.store.appendMessageFile(src, "bob@x (Bob)", "Sat Jan 1 00:00:00 1994", *f.store.currentFolder))
            << c.name;
        EXPECT_EQ(f.bytes(), before + "\r\nFrom bob@x Sat Jan 1 00:00:00 1994\r\n" + c.stored) << c.name;
        f.store.scanFolder();
        ASSERT_EQ(f.store.items.count(), 2) << c.name;
        EXPECT_EQ(f.store.items.at(1).status, c.status) << c.name;
    }
}

// Appending lines (archive): quoting only in the body, the item added to the open folder with
// the noted values, nothing done for no folder.
TEST(FolderOps, AppendMessageLines)
{
    StoreFixture f;
    f.open("/title T\r\n");
    Article a;
    for (const char *l : {"From: Ann <ann@x>", "Subject: archived", "Date: Tue, 4 Jan 94 17:30:00 GMT", "", "From me",
                          "end"})
        addArticleLine(a, l);
    ASSERT_TRUE(f.store.appendMessageLines(a.lines, "ann@x", "Tue Jan 4 1994", f.store.currentFolder));
    EXPECT_EQ(f.bytes(), "/title T\r\nFrom ann@x Tue Jan 4 1994\r\nFrom: Ann <ann@x>\r\nSubject: archived\r\n"
                         "Date: Tue, 4 Jan 94 17:30:00 GMT\r\nX-status: N\r\n\r\n>From me\r\nend\r\n");
    std::vector<Listed> appended = listed(f.store);
    EXPECT_EQ(appended, (std::vector<Listed>{{"Ann <ann@x>", "archived", "Tue, 4 Jan 94 17:30:00 GMT", 'N'}}));
    // The item's offsets are those a scan finds: its status can be changed at once.
    ASSERT_TRUE(f.store.setItemStatus(0, 'R'));
    f.store.scanFolder();
    EXPECT_EQ(f.store.items.at(0).status, 'R');
    EXPECT_TRUE(f.store.appendMessageLines(a.lines, "x", "y", nullptr));
}

// Mark, delete, copy and move change exactly the bytes they should.
TEST(FolderOps, MarkCopyMoveDeleteAsBytes)
{
    StoreFixture f;
    std::string one = message("a@x", "one"), two = "From b x\nSubject: two\nX-status:\n\nlf body\n",
                three = "From c x\r\nSubject: three\r\n\r\nno status";
    std::string before = "/title T\r\n" + one + two + three;
    f.open(before);
    const MailFolder &target = makeTarget(f);
    ASSERT_EQ(f.store.items.count(), 3);

    // Mark: one byte, in place.
    ASSERT_TRUE(f.store.setItemStatus(0, 'R'));
    std::string marked = before;
    marked[before.find("X-status: N") + 10] = 'R';
    EXPECT_EQ(f.bytes(), marked);
    // A status line too short to hold a letter is never written to.
    EXPECT_FALSE(f.store.setItemStatus(1, 'R'));
    EXPECT_FALSE(f.store.setItemStatus(2, 'R'));
    EXPECT_EQ(f.bytes(), marked);
    EXPECT_EQ(f.store.itemStatus(1), ' ');

    // Copy: the bytes as they are, the short status line padded, a missing one added, a line
    // end after the last line.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(f.store.copyItem(i, target));
    std::string copied = "/title Target\r\n" + message("a@x", "one", 'R') +
                         "From b x\nSubject: two\nX-status:  \n\nlf body\n" +
                         "From c x\r\nSubject: three\r\nX-status: N\r\n\r\nno status\r\n";
    EXPECT_EQ(f.dir.read("TARGET.MFL"), copied);

    // Move is copy then delete: the message stays in the source, marked D, and leaves the list.
    ASSERT_TRUE(f.store.copyItem(0, target));
    ASSERT_TRUE(f.store.deleteItem(0));
    std::string deleted = marked;
    deleted[before.find("X-status: N") + 10] = 'D';
    EXPECT_EQ(f.bytes(), deleted);
    EXPECT_EQ(f.store.items.count(), 2);
    EXPECT_EQ(f.dir.read("TARGET.MFL"), copied + message("a@x", "one", 'R'));

    // Compress: the title line, the live messages as a copy writes them, the old file kept.
    ASSERT_TRUE(f.store.compressFolder());
    EXPECT_EQ(f.bytes(), "/title T\r\nFrom b x\nSubject: two\nX-status:  \n\nlf body\n"
                         "From c x\r\nSubject: three\r\nX-status: N\r\n\r\nno status\r\n");
    EXPECT_EQ(f.dir.read("TEST.MFB"), deleted);
    f.store.scanFolder();
    EXPECT_EQ(f.store.currentFolder->deletedCount, 0);
    EXPECT_EQ(f.store.items.count(), 2);
    // Now long enough, the status lines take letters.
    EXPECT_TRUE(f.store.setItemStatus(0, 'A'));
    EXPECT_TRUE(f.store.setItemStatus(1, 'F'));
}

// Compress writes the live messages in list order; two compresses in a row leave one backup,
// the state before the second; the folder file is never taken away (the backup is the old file).
TEST(FolderOps, CompressKeepsTheOldFileAsBackup)
{
    StoreFixture f;
    std::string a = message("a", "A", 'N'), b = message("b", "B", 'D'), c = message("c", "C", 'R');
    f.open("/title T\r\n" + c + b + a, "lower.mfl", sortByName);
    ino_t old = inodeOf(f.dir.file("lower.mfl"));
    ASSERT_TRUE(f.store.compressFolder());
    EXPECT_EQ(f.bytes("lower.mfl"), "/title T\r\n" + a + c);
    EXPECT_EQ(inodeOf(f.dir.file("lower.mfb")), old);
    EXPECT_FALSE(f.dir.exists("lower.$$$"));

    f.store.scanFolder();
    ASSERT_TRUE(f.store.deleteItem(0));
    std::string beforeSecond = f.bytes("lower.mfl");
    ASSERT_TRUE(f.store.compressFolder());
    EXPECT_EQ(f.bytes("lower.mfl"), "/title T\r\n" + c);
    EXPECT_EQ(f.bytes("lower.mfb"), beforeSecond);
    int backups = 0;
    for (auto &e : std::filesystem::directory_iterator(f.dir.path()))
        backups += lowerCase(e.path().extension().string()) == ".mfb";
    EXPECT_EQ(backups, 1);
}

// The automatic compress at its boundary: 12 listed and 4 deleted compress (12 div 4 = 3 < 4),
// 16 and 4 do not; a compress that fails asks Retry or Cancel, and Retry tries again.
TEST(FolderOps, AutomaticCompressRule)
{
    auto folder = [](int live, int deleted) {
        std::string s = "/title T\r\n";
        for (int i = 0; i < live + deleted; ++i)
            s += message("m" + std::to_string(i), "s", i < deleted ? 'D' : 'N');
        return s;
    };
    struct Case {
        int live, deleted;
        bool compressed;
    } cases[] = {{12, 4, true}, {16, 4, false}, {15, 4, true}, {3, 0, false}, {0, 1, true}};
    std::vector<std::string> asked;
    QuestionHook saved = questionHook;
    questionHook = [&](const std::string &text, const std::string &caption, unsigned flags) {
        asked.push_back(text + "|" + caption + "|" + std::to_string(flags & MB_TYPEMASK));
        return IDCANCEL;
    };
    for (const Case &c : cases) {
        StoreFixture f;
        f.dir.write("TEST.MFL", folder(c.live, c.deleted));
        f.store.loadFolders();
        f.store.selectFolder(0);
        f.store.scanFolderCompressing();
        EXPECT_EQ(f.dir.exists("TEST.MFB"), c.compressed) << c.live << "/" << c.deleted;
        EXPECT_EQ(f.store.items.count(), c.live);
        EXPECT_EQ(f.store.currentFolder->deletedCount, c.compressed ? 0 : c.deleted);
    }
    EXPECT_TRUE(asked.empty());

    // A backup name taken by a directory makes every compress fail: Retry runs it again.
    StoreFixture f;
    f.dir.write("TEST.MFL", folder(12, 4));
    std::filesystem::create_directory(f.dir.file("TEST.MFB"));
    std::filesystem::create_directory(f.dir.file("TEST.MFB/x"));
    f.store.loadFolders();
    f.store.selectFolder(0);
    int retries = 2;
    questionHook = [&](const std::string &text, const std::string &caption, unsigned flags) {
        asked.push_back(text + "|" + caption + "|" + std::to_string(flags & MB_TYPEMASK));
        return retries-- > 0 ? IDRETRY : IDCANCEL;
    };
    f.store.scanFolderCompressing();
    questionHook = saved;
    EXPECT_EQ(asked, std::vector<std::string>(3, "Error - unable to compress.|Compress mail folder|" +
                                                     std::to_string(MB_RETRYCANCEL)));
    EXPECT_EQ(f.bytes(), folder(12, 4));
    EXPECT_EQ(f.store.items.count(), 12);
    EXPECT_FALSE(f.dir.exists("TEST.$$$"));
}

// A message ended by a separator that is the last line of the file (without a line end) is
// copied with its own line ends only: the separator's missing one is not its own. In the header
// and in the body.
TEST(FolderOps, CopyOfAMessageBeforeAFinalSeparator)
{
    for (std::string message : {"From a x\r\nSubject: one\r\n", "From a x\r\nX-status: N\r\n\r\nbody\r\n"}) {
        StoreFixture f;
        f.open(message + "From z");
        const MailFolder &target = makeTarget(f, "");
        ASSERT_EQ(f.store.items.count(), 1);
        ASSERT_TRUE(f.store.copyItem(0, target));
        EXPECT_EQ(f.dir.read("TARGET.MFL"), message);
    }
}

// A compress copies messages only, so it refuses a folder with text it would drop: lines before
// the first separator, or a separator alone as the last line. An empty folder compresses.
TEST(FolderOps, CompressRefusesTextThatIsNoMessage)
{
    for (std::string file : {"/title T\r\nnotes before the messages\r\n" + message("a", "A") + message("b", "B", 'D'),
                             "stray line\r\n" + message("a", "A", 'D'),
                             message("a", "A", 'D') + message("b", "B") + "From c x"}) {
        StoreFixture f;
        f.open(file);
        EXPECT_FALSE(f.store.compressFolder()) << file;
        EXPECT_EQ(f.bytes(), file);
        EXPECT_FALSE(f.dir.exists("TEST.MFB"));
    }
    StoreFixture f;
    f.open("/title Empty\r\n");
    EXPECT_TRUE(f.store.compressFolder());
    EXPECT_EQ(f.bytes(), "/title Empty\r\n");
}
