/*
 * Feeds hand-written folder files to a MailStore in a scratch directory and compares what the
 * store lists, sorts, shows and writes back. Most tests go through StoreFixture::open, which
 * writes the file, loads and selects the folder, sets the sort mode and then scans, so anything
 * that must influence the scan has to be in place before that call. Results are read from the
 * store's items, from the current folder's deleted count and, after selectItem and loadItemText,
 * from its message. The folder list test drives the store directly, since it needs several files
 * in one directory.
 */
#include <gtest/gtest.h>

#include "tests/unit/mail/mail_test_support.h"

using namespace std::string_literals;

namespace {

// Far longer than the 255-character header limit; it serves both as a body line and as a subject.
const std::string longLine(100000, 'x');

} // namespace

// What each folder file lists, and how many deleted messages the scan meets.
TEST(FolderScan, TableOfFolderFiles)
{
    struct Case {
        const char *name;
        // May hold NUL bytes: the binary case uses an s literal, because a plain literal would end
        // at the first NUL.
        std::string bytes;
        // Expected in file order, as open leaves the list unsorted by default. In the long subject
        // case the limit of 255 covers the whole header line: "Subject: " takes 9 characters,
        // which leaves 246 of the text.
        std::vector<Listed> items;
        // Deleted messages are counted here and must be absent from items. A status letter D and a
        // sender starting with *** both count, hence 2 in the case that mixes them.
        int deleted;
    } cases[] = {
        {"empty file", "", {}, 0},
        {"title only", "/title Empty\r\n", {}, 0},
        {"no title line", message("a@x", "one"), {{"a@x", "one", "Mon Jan 3 10:00:00 1994", 'N'}}, 0},
        {"title then two",
         "/title T\r\n" + message("a@x", "one") + message("b@y", "two", 'R'),
         {{"a@x", "one", "Mon Jan 3 10:00:00 1994", 'N'}, {"b@y", "two", "Mon Jan 3 10:00:00 1994", 'R'}},
         0},
        {"first line not a separator", "/title T\r\nhello\r\n" + message("a@x", "one"), {}, 0},
        {"separator defaults and header values",
         "From sender@host  Tue, 4 Jan 94 17:30:00 GMT\r\nFrom: \"Ann Example\" <ann@x>\r\nDate: Wed, 5 Jan 94\r\n"
         "subject:   hi there\r\nX-Status: A\r\n\r\nbody\r\n",
         {{"Ann Example", "hi there", "Wed, 5 Jan 94", 'A'}},
         0},
        {"no status line, glued header name not recognised",
         "From a x\r\nSubject:glued\r\n\r\nb\r\n", {{"a", "", "x", ' '}}, 0},
        {"short status line has a blank letter", "From a x\r\nX-status:\r\n\r\nb\r\n", {{"a", "", "x", ' '}}, 0},
        {"deleted by letter and by ***",
         message("a@x", "one", 'D') + "From ***bob x\r\n\r\nb\r\n" + message("c@z", "three"),
         {{"c@z", "three", "Mon Jan 3 10:00:00 1994", 'N'}},
         2},
        {"a body line like a separator, quoted and not",
         message("a@x", "one", 'N', ">From me\r\n From you\r\nFromage\r\n") + message("b@y", "two"),
         {{"a@x", "one", "Mon Jan 3 10:00:00 1994", 'N'}, {"b@y", "two", "Mon Jan 3 10:00:00 1994", 'N'}},
         0},
        {"an unquoted separator in a body splits the message",
         message("a@x", "one", 'N', "From there\r\nx\r\n"),
         {{"a@x", "one", "Mon Jan 3 10:00:00 1994", 'N'}, {"there", "", "", ' '}},
         0},
        {"no final line end", message("a@x", "one") + "From b x\r\nSubject: two\r\n\r\nlast",
         {{"a@x", "one", "Mon Jan 3 10:00:00 1994", 'N'}, {"b", "two", "x", ' '}},
         0},
        {"a separator alone at the end is not listed", message("a@x", "one") + "From b x\r\n",
         {{"a@x", "one", "Mon Jan 3 10:00:00 1994", 'N'}},
         0},
        {"a 100 000-character line, a separator after it only at a line start",
         message("a@x", "one", 'N', longLine + "From mid\r\n" + longLine + "\r\n") + message("b@y", "two"),
         {{"a@x", "one", "Mon Jan 3 10:00:00 1994", 'N'}, {"b@y", "two", "Mon Jan 3 10:00:00 1994", 'N'}},
         0},
        {"a long subject is cut to 255",
         "From a x\r\nSubject: " + longLine + "\r\n\r\n", {{"a", std::string(246, 'x'), "x", ' '}}, 0},
        {"binary bytes and lone CR or LF line ends",
         "From a x\nSubject: b\0in\xff\rX-status: F\n\n\0\x01\x80\r\n"s + message("b@y", "two"),
         {{"a", std::string("b\0in\xff", 5), "x", 'F'}, {"b@y", "two", "Mon Jan 3 10:00:00 1994", 'N'}},
         0},
    };
    for (const Case &c : cases) {
        // A new fixture for each case, so no folder file or count carries over from the one
        // before.
        StoreFixture f;
        f.open(c.bytes);
        EXPECT_EQ(listed(f.store), c.items) << c.name;
        EXPECT_EQ(f.store.currentFolder->deletedCount, c.deleted) << c.name;
    }
}

// The folder list: titles from the first line, "[" + name + "]" without one, case-insensitive
// order and search, .MFL in any case, other files ignored.
TEST(FolderScan, FolderListAndTitles)
{
    TempDir dir;
    dir.write("A.MFL", "/title zebra\r\n");
    dir.write("b.mfl", "no title\r\n");
    dir.write("C.MFL", "/title Incoming Mail\r\n");
    dir.write("D.MFB", "/title backup\r\n");
    dir.write("E.txt", "/title text\r\n");
    // The word has to be exactly "/title"; "/titled" counts as no title, so this folder appears as
    // [F.MFL].
    dir.write("F.MFL", "/titled x\r\n");
    MailStore store(dir.path());
    store.loadFolders();
    std::vector<std::string> titles;
    for (const FolderPointer &f : store.folders)
        titles.push_back(f->title);
    // '[' sorts after the upper-cased letters.
    EXPECT_EQ(titles, (std::vector<std::string>{"Incoming Mail", "zebra", "[b.mfl]", "[F.MFL]"}));
    EXPECT_EQ(store.findFolder("incoming mail"), 0);
    // The start of a title is not a match; the whole title must be equal.
    EXPECT_EQ(store.findFolder("Incoming"), -1);

    store.seedNames(7);
    ASSERT_TRUE(store.createFolder(std::string(100, 'T')));
    // The title of 100 letters is cut to 80 on creation, so the search for 80 letters finds it, in
    // either case.
    int at = store.findFolder(std::string(80, 't'));
    ASSERT_GE(at, 0);
    const MailFolder &made = *store.folders.at(at);
    EXPECT_EQ(made.title, std::string(80, 'T'));
    // Only the length and the first four letters are pinned; the rest of the generated name is
    // left open.
    EXPECT_EQ(made.fileName.size(), 12u);
    EXPECT_EQ(made.fileName.substr(0, 4), "MAIL");
    EXPECT_EQ(dir.read(made.fileName), "/title " + std::string(80, 'T') + "\r\n");
    // An equal title goes before the folder already there.
    ASSERT_TRUE(store.createFolder("ZEBRA"));
    // The search returns the first of two equal titles, which shows that the new folder stands
    // before the old one.
    EXPECT_EQ(store.folders.at(store.findFolder("zebra"))->title, "ZEBRA");

    // Taken before the deletion, because the list entry that holds the name is gone afterwards.
    std::string name = store.folders.at(store.findFolder("ZEBRA"))->fileName;
    EXPECT_TRUE(store.deleteFolder(store.findFolder("ZEBRA")));
    EXPECT_FALSE(dir.exists(name));
    // "Incoming Mail" is at 0 and the T title at 1, so the older zebra moves from 3 back to 2.
    EXPECT_EQ(store.findFolder("zebra"), 2);
    EXPECT_FALSE(store.deleteFolder(99));
}

// Every order of the list, with the documented ties: equal keys in reverse file order.
TEST(FolderScan, SortOrders)
{
    // The headers override the separator's "x" and "d", so the sort keys come from the arguments.
    // An empty date sorts before all others.
    auto msg = [](const char *from, const char *subject, const char *date) {
        return std::string("From x d\r\nFrom: ") + from + "\r\nSubject: " + subject + "\r\nDate: " + date +
               "\r\nX-status: N\r\n\r\n";
    };
    // "bob" and "Bob" tie by name, and a leading "Re:" is ignored by subject, so both orders put
    // the later message of a pair first. The thread order puts the original before its reply.
    std::string file = msg("bob", "Hello", "Tue, 4 Jan 94 17:30:00 GMT") + msg("amy", "Other", "Mon, 3 Jan 94") +
                       msg("Bob", "Re: hello", "") + msg("cid", "re:  other", "Wed, 5 Jan 94");
    struct Case {
        uint8_t mode;
        std::vector<std::string> subjects;
    } cases[] = {
        {sortByDate, {"Re: hello", "Other", "Hello", "re:  other"}},
        {sortByName, {"Other", "Re: hello", "Hello", "re:  other"}},
        {sortBySubject, {"Re: hello", "Hello", "re:  other", "Other"}},
        {sortByThread, {"Hello", "Re: hello", "Other", "re:  other"}},
        {sortUnsorted, {"Hello", "Other", "Re: hello", "re:  other"}},
    };
    for (const Case &c : cases) {
        StoreFixture f;
        f.open(file, "TEST.MFL", c.mode);
        std::vector<std::string> got;
        for (const MailItem &i : f.store.items)
            got.push_back(i.subject);
        // Cast to int because a uint8_t would be printed as a character.
        EXPECT_EQ(got, c.subjects) << int(c.mode);
        // One more message inserted by an append lands where the scan would put it.
        Article a;
        // This message ties with "amy" by name and with both "other" subjects, so its place
        // depends on the tie rule. By date it falls between Monday the 3rd and Tuesday at 17:30.
        for (const char *l : {"From: amy", "Subject: Re: Other", "Date: Tue, 4 Jan 94 09:00:00 GMT", ""})
            addArticleLine(a, l);
        ASSERT_TRUE(f.store.appendMessageLines(a.lines, "amy", "d", f.store.currentFolder));
        std::vector<std::string> inserted;
        for (const MailItem &i : f.store.items)
            inserted.push_back(i.subject);
        // Rebuilds the list from the file, which by now must contain the appended message.
        f.store.scanFolder();
        std::vector<std::string> rescanned;
        for (const MailItem &i : f.store.items)
            rescanned.push_back(i.subject);
        EXPECT_EQ(inserted, rescanned) << int(c.mode);
    }
}

// The scan stops listing when memory is low but still counts every deleted message.
TEST(FolderScan, LowMemoryStopsListing)
{
    StoreFixture f;
    std::string file;
    // Odd numbers are deleted: five messages to list and five to count.
    for (int i = 0; i < 10; ++i)
        file += message("a@x", "m" + std::to_string(i), i % 2 ? 'D' : 'N');
    std::vector<std::string> errors;
    // The hook is shared by the whole program and the lambda refers to a local vector, so the old
    // hook must be put back before the test ends.
    TextHook saved = errorHook;
    errorHook = [&](const std::string &t) { errors.push_back(t); };
    // Room for two of the five undeleted messages. Set before open, which runs the scan.
    f.store.items.setCapacity(2);
    f.open(file);
    errorHook = saved;
    EXPECT_EQ(f.store.items.count(), 2);
    EXPECT_EQ(f.store.currentFolder->deletedCount, 5);
    // Reported once, although three messages did not fit.
    EXPECT_EQ(errors, std::vector<std::string>{"Memory is low - unable to fully scan folder"});
    // A compress of a folder not fully listed would drop messages: it refuses.
    EXPECT_FALSE(f.store.compressFolder());
    EXPECT_EQ(f.bytes(), file);
}

// Display of a message: the header lines shown and stored, the body cut into display lines.
TEST(FolderScan, ItemText)
{
    StoreFixture f;
    // At width 80 a line of 200 becomes 80, 80 and 40. The tab after "short" fills columns 5 to 7,
    // giving three blanks.
    std::string body = std::string(200, 'w') + "\r\nshort\tline\r\n\r\n" + std::string(200, 'z');
    f.open("From a x\r\nTo: you\r\nFrom: me\r\nMessage-ID: <1@x>\r\nX-Other: o\r\nX-status: N\r\n\r\n" + body +
           "\r\n" + message("b", "next"));
    f.store.selectItem(0);
    ASSERT_TRUE(f.store.loadItemText(true, false, 80));
    std::vector<std::string> lines;
    for (const ArticleLine &l : f.store.message.lines)
        lines.push_back(l.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"To: you", "From: me", "", std::string(80, 'w'), std::string(80, 'w'),
                                                std::string(40, 'w'), "short   line", "", std::string(80, 'z'),
                                                std::string(80, 'z'), std::string(40, 'z')}));
    // Stored even though this display leaves the Message-ID line out.
    EXPECT_EQ(f.store.message.messageId, "<1@x>");
    EXPECT_EQ(f.store.message.to, "you");

    // With both flags reversed, all six header lines, counting the blank one, come first, so
    // X-Other is at 3 and the body starts at 6, uncut.
    ASSERT_TRUE(f.store.loadItemText(false, true, 80));
    EXPECT_EQ(f.store.message.lines.at(3).text, "X-Other: o");
    EXPECT_EQ(f.store.message.lines.at(6).text, std::string(200, 'w'));

    // The last line of the file, without a line end, is shown whole too.
    f.store.selectItem(1);
    ASSERT_TRUE(f.store.loadItemText(true, false, 80));
    EXPECT_EQ(f.store.message.lines.at(f.store.message.lines.count() - 1).text, "text");
    // The folder has two messages, so index 5 is out of range and gives '?'.
    EXPECT_EQ(f.store.itemStatus(5), '?');
}
