#include <algorithm>
#include <climits>
#include <random>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/replaced_file.h"
#include "news/group_database.h"
#include "news/group_file.h"
#include "news_test_support.h"

namespace {

// Loads the bytes as NEWS.INI and gives the file the database saves back.
struct RoundTrip {
    TempDir dir;
    ErrorCapture errors;
    GroupDatabase db;
    std::string saved;

    explicit RoundTrip(const std::string &bytes)
    {
        writeFile(dir.file("NEWS.INI"), bytes);
        db.groupsModified = true;
        db.loadGroupFile(dir.file("NEWS.INI"));
        db.saveGroupFile(dir.file("OUT.INI"));
        saved = readFile(dir.file("OUT.INI"));
    }
};

} // namespace

TEST(GroupFile, LinesLoadAndSaveBack)
{
    struct Case {
        const char *in;
        const char *out;
        std::vector<std::string> errors;
    } cases[] = {
        {"misc.test\r\n", "misc.test Y \r\n", {}},
        {"misc.test Y\r\n", "misc.test Y \r\n", {}},
        {"misc.test N\r\n", "", {}},
        {"misc.test N 500\r\n", "misc.test N 500\r\n", {}},
        {"misc.test N 0\r\n", "", {}},
        {"misc.test Y -7\r\n", "misc.test Y \r\n", {}},
        {"misc.test Y 110 100 101 102 105\r\n", "misc.test Y 110 100-102 105\r\n", {}},
        {"comp.lang.misc Y 1234 1200-1210 1215\r\n", "comp.lang.misc Y 1234 1200-1210 1215\r\n", {}},
        {"g Y 110 105 100-103 101\r\n", "g Y 110 100-103 105\r\n", {}},
        {"g Y 50 10-5 20\r\n", "g Y 50 20\r\n", {"g: error in NEWS.INI (10-5) readto = 50"}},
        {"g Y 50 0-3 20\r\n", "g Y 50 20\r\n", {"g: error in NEWS.INI (0-3) readto = 50"}},
        {"g Y 50 0\r\n", "g Y 50\r\n", {"g: error in NEWS.INI (0-0) readto = 50"}},
        {"g Y 90000 1-32001\r\n", "g Y 90000 1-32001\r\n", {}},
        {"g Y 90000 1-32002\r\n", "g Y 90000\r\n", {"g: error in NEWS.INI (1-32002) readto = 90000"}},
        {"g Y 50 -5-3 7\r\n", "g Y 50 7\r\n", {"g: error in NEWS.INI (-5-3) readto = 50"}},
        {"g Y 50 5- 7\r\n", "g Y 50 5-7\r\n", {}},
        {"g Y 50 7 5-\r\n", "g Y 50 7\r\n", {"g: error in NEWS.INI (5-0) readto = 50"}},
        // Non-numeric tokens in the range list are skipped.
        {"g Y 50 abc 7 x-y 9\r\n", "g Y 50 7 9\r\n", {}},
        {"g Y 50 - 7\r\n", "g Y 50 7\r\n", {"g: error in NEWS.INI (0-0) readto = 50"}},
        {"g Y abc 7\r\n", "g Y \r\n", {}},
        {"g Yes 50\r\n", "g N 50\r\n", {}},  // a flag token other than "Y" is "not subscribed"
        {"g 50 7\r\n", "g Y 50 7\r\n", {}},
        // Huge numbers are held to 32 bits; a range above the top is cut there.
        {"g Y 99999999999999 2147483640-2147483647\r\n", "g Y 2147483647 2147483640-2147483647\r\n", {}},
        {"g Y 99999999999999 99999999999998-99999999999999\r\n", "g Y 2147483647\r\n", {}},
        // Line ends: LF alone, CR alone, none at the end, blank lines, trailing blanks.
        {"b Y 5 1\na Y 5 2\rc\r\n\r\n   \r\nd Y 9 3   ", "a Y 5 2\r\nb Y 5 1\r\nc Y \r\nd Y 9 3\r\n", {}},
        // The first of two lines for one group wins.
        {"g Y 5 1\r\ng N 9 2\r\n", "g Y 5 1\r\n", {}},
    };
    for (const Case &c : cases) {
        RoundTrip t(c.in);
        EXPECT_EQ(t.saved, c.out) << c.in;
        EXPECT_EQ(t.errors.texts, c.errors) << c.in;
        EXPECT_FALSE(t.db.groupsModified);
    }
}

TEST(GroupFile, SubscribedCollectionFollowsFlags)
{
    RoundTrip t("b Y 5\r\na N 5\r\nc\r\n");
    ASSERT_EQ(t.db.allGroups.count(), 3);
    ASSERT_EQ(t.db.subscribedGroups.count(), 2);
    EXPECT_EQ(t.db.subscribedGroups.at(0)->name, "b");
    EXPECT_EQ(t.db.subscribedGroups.at(1)->name, "c");
    EXPECT_EQ(t.db.subscribedGroups.at(0), t.db.findGroup("b"));
    EXPECT_FALSE(t.db.findGroup("c")->readState);
    EXPECT_EQ(t.db.findGroup("a")->readState->readTo, 5);
}

// Lines far longer than the working text are read in pieces: every range is kept, also those
// that straddle a piece boundary, and also after a long run of blanks.
TEST(GroupFile, LongLinesReadInPieces)
{
    std::string line = "big.group Y 2000000";
    std::string expect = line;
    for (int n = 1; n < 1000000 && line.size() < 100000; n += 7) {
        line += " " + std::to_string(n) + "-" + std::to_string(n + 2);
        expect += " " + std::to_string(n) + "-" + std::to_string(n + 2);
    }
    line += std::string(5000, ' ') + "1999999";
    expect += " 1999999";
    RoundTrip t(line + "\r\nnext.group Y 3 1\r\n");
    EXPECT_EQ(t.saved, expect + "\r\nnext.group Y 3 1\r\n");
    EXPECT_TRUE(t.errors.texts.empty());
}

// Names are followed across the pieces of a line and kept to 255 characters.
TEST(GroupFile, LongNames)
{
    std::string n200(200, 'a'), n300(300, 'b');
    RoundTrip t("   " + n200 + " N 7 3\r\n" + n300 + " Y 9 1-2\r\n");
    EXPECT_EQ(t.saved, n200 + " N 7 3\r\n" + n300.substr(0, 255) + " Y 9 1-2\r\n");
}

TEST(GroupFile, HostileBytesLoadWhatTheyCan)
{
    std::mt19937 rng(11);
    std::string binary;
    for (int i = 0; i < 200000; ++i)
        binary += char(rng() % 256);
    std::string noBlanks(100000, 'x');
    for (const std::string &bytes : {binary, noBlanks, std::string("\0\0\0 Y 5 1\r\n", 11),
                                     std::string("ok Y 10 1-3\r\n") + binary + "\r\nalso.ok Y 4 2\r\n"}) {
        RoundTrip t(bytes);
        EXPECT_LE(t.errors.texts.size(), 10u);  // a damaged file shows a bounded number of messages
    }
    RoundTrip t(std::string("ok Y 10 1-3\r\n") + binary + "\r\nalso.ok Y 4 2\r\n");
    ASSERT_NE(t.db.findGroup("ok"), nullptr);
    EXPECT_TRUE(hasMark(t.db.findGroup("ok")->readState->unreadMarks, 2));
    ASSERT_NE(t.db.findGroup("also.ok"), nullptr);
    EXPECT_TRUE(hasMark(t.db.findGroup("also.ok")->readState->unreadMarks, 2));
}

// A run longer than one range may span is written as several ranges, so it loads back whole.
TEST(GroupFile, LongRunsSurviveASave)
{
    TempDir dir;
    ErrorCapture errors;
    GroupDatabase db;
    auto g = std::make_unique<GroupEntry>();
    g->name = "huge";
    g->flags = groupSubscribed;
    db.markArticle(*g, 100000, false);
    db.allGroups.insert(std::move(g));
    db.saveGroupFile(dir.file("NEWS.INI"));
    EXPECT_EQ(readFile(dir.file("NEWS.INI")), "huge Y 100000 1-32001 32002-64002 64003-96003 96004-100000\r\n");
    GroupDatabase back;
    back.loadGroupFile(dir.file("NEWS.INI"));
    EXPECT_EQ(markCount(back.findGroup("huge")->readState->unreadMarks), 100000);
    EXPECT_TRUE(errors.texts.empty());
}

TEST(GroupFile, MissingFileAndReadError)
{
    TempDir dir;
    ErrorCapture errors;
    GroupDatabase db;
    db.groupsModified = true;
    db.loadGroupFile(dir.file("NONE.INI"));
    EXPECT_TRUE(errors.texts.empty());
    EXPECT_TRUE(db.groupsModified);  // nothing happened at all
    db.loadGroupFile(dir.path());  // a directory opens but cannot be read
    EXPECT_EQ(errors.texts, std::vector<std::string>{"Error - Unable to read sess groups"});
    EXPECT_FALSE(db.groupsModified);
}

TEST(GroupFile, FailedSaveLeavesTheOldFile)
{
    TempDir dir;
    ErrorCapture errors;
    GroupDatabase db;
    auto g = std::make_unique<GroupEntry>();
    g->name = "x";
    g->flags = groupSubscribed;
    db.allGroups.insert(std::move(g));

    db.groupsModified = true;
    db.saveGroupFile(dir.file("missing/NEWS.INI"));
    EXPECT_FALSE(db.groupsModified);

    // The target is a directory: the temporary file is written but cannot take its name.
    std::filesystem::create_directory(dir.file("NEWS.INI"));
    db.saveGroupFile(dir.file("NEWS.INI"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("NEWS.INI")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("NEWS.$$$")));
    EXPECT_EQ(errors.texts, (std::vector<std::string>{"Error - Unable to save news groups.",
                                                      "Error - Unable to save news groups."}));

    errors.texts.clear();
    writeFile(dir.file("OLD.INI"), "old Y \r\n");
    db.saveGroupFile(dir.file("OLD.INI"));
    EXPECT_EQ(readFile(dir.file("OLD.INI")), "x Y \r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("OLD.$$$")));
    EXPECT_TRUE(errors.texts.empty());
}

TEST(GroupFile, TemporaryNames)
{
    EXPECT_EQ(temporaryPathFor("/m/NEWS.INI"), "/m/NEWS.$$$");
    EXPECT_EQ(temporaryPathFor("/m/NEWS.GRP"), "/m/NEWS.$$$");
    EXPECT_EQ(temporaryPathFor("/m.d/NEWS"), "/m.d/NEWS.$$$");
    EXPECT_EQ(temporaryPathFor("/m/a.b.c"), "/m/a.b.$$$");
    EXPECT_EQ(temporaryPathFor("/m/X.$$$"), "/m/X.$$$.$$$");
}

TEST(GroupFile, MemoryLowWhileLoading)
{
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 200; ++i)
        bytes += "group." + std::to_string(1000 + i) + " Y 10 1-5\r\n";
    writeFile(dir.file("NEWS.INI"), bytes);
    {
        ErrorCapture errors;
        GroupDatabase db;
        db.allGroups.setCapacity(50);
        db.loadGroupFile(dir.file("NEWS.INI"));
        EXPECT_EQ(db.allGroups.count(), 50);
        EXPECT_EQ(db.subscribedGroups.count(), 50);
        EXPECT_FALSE(db.allGroups.overflowed);
        EXPECT_EQ(errors.texts, std::vector<std::string>{"Memory is low - too many groups"});
    }
    {
        ErrorCapture errors;
        GroupDatabase db;
        {
            BudgetScope budget(20 * 200);
            db.loadGroupFile(dir.file("NEWS.INI"));
        }
        EXPECT_GT(db.allGroups.count(), 0);
        EXPECT_LT(db.allGroups.count(), 200);
        EXPECT_EQ(errors.texts, std::vector<std::string>{"Memory is low - too many groups"});
    }
}

TEST(GroupFile, RandomDatabasesRoundTrip)
{
    std::mt19937 rng(3);
    TempDir dir;
    ErrorCapture errors;
    GroupDatabase db;
    for (int i = 0; i < 300; ++i) {
        auto g = std::make_unique<GroupEntry>();
        g->name = "g" + std::to_string(rng() % 100000);
        g->flags = rng() % 2 ? groupSubscribed : 0;
        if (rng() % 3) {
            int32_t top = int32_t(rng() % 1000000) + 1;
            db.markArticle(*g, top, true);
            for (int k = 0; k < 30; ++k)
                clearMark(g->readState->unreadMarks, int32_t(rng() % top) + 1);
        }
        db.allGroups.insert(std::move(g));
    }
    db.saveGroupFile(dir.file("NEWS.INI"));
    std::string first = readFile(dir.file("NEWS.INI"));
    GroupDatabase back;
    back.loadGroupFile(dir.file("NEWS.INI"));
    back.saveGroupFile(dir.file("AGAIN.INI"));
    EXPECT_EQ(readFile(dir.file("AGAIN.INI")), first);
    EXPECT_TRUE(errors.texts.empty());
}

// A file is read in blocks far larger than the pieces bytes in memory are read in: lines that
// straddle a block's end, with every kind of line end, load as they do from memory.
TEST(GroupFile, FileBlocksReadAsMemoryPieces)
{
    std::mt19937 rng(11);
    const char *ends[] = {"\r\n", "\n", "\r"};
    std::string bytes;
    int lines = 0;
    while (bytes.size() < 700 * 1024) {
        bytes += "grp." + std::to_string(lines++) + (rng() % 2 ? " Y " : " N ") + "900000";
        for (int k = int(rng() % 60); k > 0; --k) {
            int32_t a = int32_t(rng() % 800000) + 1;
            bytes += " " + std::to_string(a) + "-" + std::to_string(a + int32_t(rng() % 500));
        }
        bytes += ends[rng() % 3];
    }
    TempDir dir;
    ErrorCapture errors;
    writeFile(dir.file("NEWS.INI"), bytes);
    GroupDatabase fromFile, fromMemory;
    fromFile.loadGroupFile(dir.file("NEWS.INI"));
    LineReader in(LineEnds::any, 4096);
    in.openMemory(bytes);
    readGroupLines(fromMemory, in);
    EXPECT_EQ(fromFile.allGroups.count(), lines);
    fromFile.saveGroupFile(dir.file("FILE.INI"));
    fromMemory.saveGroupFile(dir.file("MEMORY.INI"));
    EXPECT_EQ(readFile(dir.file("FILE.INI")), readFile(dir.file("MEMORY.INI")));
    EXPECT_TRUE(errors.texts.empty());
}

namespace {

std::string fixturePath(const std::string &name)
{
    const char *root = std::getenv("NORVANE_SOURCE_DIR");
    std::string dir = root ? std::string(root) + "/tests" : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
    return dir + "/fixtures/newsini/" + name;
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> v;
    for (size_t s = 0; s < text.size();) {
        size_t e = text.find('\n', s);
        v.push_back(text.substr(s, e - s));
        s = e == std::string::npos ? text.size() : e + 1;
    }
    return v;
}

} // namespace

// A file of every shape that used to leave the quick path of the loader (thousands of ranges on a
// line, ranges over many blocks, out of order and overlapping, bad and non-numeric ranges, blank
// runs, numbers past 32 bits, CR-only and LF-only line ends, no final line end) loads, from disk and
// from memory, to what the loader gave before it was rewritten: the saved file and the messages.
TEST(GroupFile, MixedFileLoadsAsBefore)
{
    std::string bytes = readFile(fixturePath("mixed.ini"));
    std::string golden = readFile(fixturePath("mixed.saved.ini"));
    std::vector<std::string> messages = linesOf(readFile(fixturePath("mixed.errors.txt")));
    ASSERT_GT(bytes.size(), 100000u);
    ASSERT_FALSE(golden.empty());

    RoundTrip fromFile(bytes);
    EXPECT_EQ(fromFile.saved, golden);
    EXPECT_EQ(fromFile.errors.texts, messages);

    TempDir dir;
    ErrorCapture errors;
    GroupDatabase db;
    LineReader in(LineEnds::any, 1000);
    in.openMemory(bytes);
    readGroupLines(db, in);
    db.saveGroupFile(dir.file("OUT.INI"));
    EXPECT_EQ(readFile(dir.file("OUT.INI")), golden);
    EXPECT_EQ(errors.texts, messages);
}

// One line longer than the reader's file block, of ranges in increasing order with some that span
// many blocks or overlap the one before: the loaded marks are those of a plain bitmap of the same
// ranges.
TEST(GroupFile, LineLongerThanAFileBlockMatchesAPlainBitmap)
{
    std::mt19937 rng(29);
    const int32_t top = 6000000;
    std::vector<bool> unread(size_t(top) + 1);
    std::string line = "long.line Y " + std::to_string(top);
    int64_t at = 1;
    while (line.size() < 600 * 1024) {
        int shape = int(rng() % 20);
        int64_t a = shape == 0 ? std::max<int64_t>(1, at - int64_t(rng() % 3000)) : at + 1 + int64_t(rng() % 40);
        int64_t b = shape == 1 ? a + 256 + int64_t(rng() % 5000) : a + int64_t(rng() % 4);
        if (b > top)
            break;
        for (int64_t n = a; n <= b; ++n)
            unread[size_t(n)] = true;
        line += " " + std::to_string(a);
        if (b > a || shape == 2)
            line += "-" + std::to_string(b);
        at = std::max(at, b);
    }
    ASSERT_GT(line.size(), 256u * 1024);
    std::vector<std::pair<int64_t, int64_t>> expected, loaded;
    for (int64_t n = 1; n <= top; ++n)
        if (unread[size_t(n)]) {
            if (!expected.empty() && expected.back().second + 1 == n)
                expected.back().second = n;
            else
                expected.emplace_back(n, n);
        }

    TempDir dir;
    ErrorCapture errors;
    writeFile(dir.file("NEWS.INI"), line + "\r\nafter Y 7 2-3");
    GroupDatabase db;
    db.loadGroupFile(dir.file("NEWS.INI"));
    ASSERT_NE(db.findGroup("long.line"), nullptr);
    const ReadState &rs = *db.findGroup("long.line")->readState;
    EXPECT_EQ(rs.readTo, top);
    forEachMarkRun(rs.unreadMarks, [&loaded](int64_t a, int64_t b) { loaded.emplace_back(a, b); });
    EXPECT_EQ(loaded, expected);
    ASSERT_NE(db.findGroup("after"), nullptr);
    EXPECT_TRUE(hasMark(db.findGroup("after")->readState->unreadMarks, 3));
    EXPECT_TRUE(errors.texts.empty());
}

namespace {

// The database the line reader alone gives, line by line, without the quick way for lines in the
// saved form: what every line loaded to before that way existed.
void loadTheLongWay(GroupDatabase &db, const std::string &bytes)
{
    LineReader in;
    in.openMemory(bytes);
    GroupLineScratch scratch;
    while (!in.atEnd())
        if (GroupPointer g = readGroupLine(in, scratch).entry) {
            GroupEntry *entry = g.get();
            int i;
            if (db.allGroups.search(entry->name, i))
                continue;
            db.allGroups.atInsert(i, std::move(g));
            if (entry->subscribed())
                db.subscribedGroups.insert(entry);
        }
}

struct Loaded {
    std::string saved;
    std::vector<std::string> errors;
    std::vector<std::vector<std::pair<int64_t, int64_t>>> runs;  // each group's, after the save
    int64_t charged = 0;                                          // heap charge of the database
};

Loaded loadBoth(const std::string &bytes, bool quick)
{
    TempDir dir;
    ErrorCapture errors;
    Loaded out;
    int64_t before = heapHeld();
    {
        GroupDatabase db;
        if (quick) {
            writeFile(dir.file("NEWS.INI"), bytes);
            db.loadGroupFile(dir.file("NEWS.INI"));
        } else {
            loadTheLongWay(db, bytes);
        }
        out.charged = heapHeld() - before;
        db.saveGroupFile(dir.file("OUT.INI"));
        out.saved = readFile(dir.file("OUT.INI"));
        for (const GroupPointer &g : db.allGroups) {
            out.runs.emplace_back();
            if (g->readState)
                forEachMarkRun(g->readState->unreadMarks,
                               [&out](int64_t a, int64_t b) { out.runs.back().emplace_back(a, b); });
        }
        // Once used, every set holds what it charged.
        EXPECT_EQ(heapHeld() - before, out.charged);
    }
    EXPECT_EQ(heapHeld(), before);
    out.errors = errors.texts;
    return out;
}

} // namespace

// Lines in the form a save writes and lines just outside it load as the long way loads them: the
// same groups, marks, messages, heap charge and saved file, whether the ranges were kept as text
// or read into marks at once.
TEST(GroupFile, SavedFormLinesLoadAsTheLongWay)
{
    std::string many = "many Y 9000000", manyPlus = "many.plus Y 9000000";
    for (int i = 0; i < 4096; ++i)
        many += " " + std::to_string(10 + i * 3);
    manyPlus = manyPlus + many.substr(std::string("many Y 9000000").size()) + " 99999";
    const std::string name127(127, 'n'), name128(128, 'm');
    const char *lines[] = {
        "a Y 110 100-102 105",
        "a N 5",
        "a Y ",
        "a N ",
        "a Y 2147483647 2147483600-2147483647",
        "a Y 100000 1-32001 32002-64002 64003-64010",  // a run the save split at its widest
        "a Y 100000 1-32001 32002",
        "a Y 100000 1-32000 32001-32005",  // touching, but not split by a save
        "a Y 100000 1-5 6-9",
        "a Y 100000 1-5 6",
        "a Y 100000 5-9 3",
        "a Y 100000 5-9 7-12",
        "a Y 100000 5 5",
        "a Y 100000 5-5",
        "a Y 100000 05-9",
        "a Y 100000 5-09",
        "a Y 0100000 5-9",
        "a Y 100000 5-9 ",
        "a Y 100000  5-9",
        "a Y 100000 5--9",
        "a Y 100000 5-9-12",
        "a Y 100000 5-32006",
        "a Y 100000 9-5",
        "a Y 100000 0",
        "a Y 100000 2147483648",
        "a Y 2147483648 5",
        "a Y 100000 12345678901",
        "a Y 100000 5 x 7",
        "a Y 100000 255-256 511-513",
        "a Y 100000 1-300 301-600",
        "a y 100000 5",
        "a Y100000 5",
        "a  Y 100000 5",
        " a Y 100000 5",
        "a\tb Y 100000 5",
        "a Y 0",
        "a Y 7 9",  // a mark above readTo stays a mark
    };
    std::vector<std::string> all(std::begin(lines), std::end(lines));
    all.push_back(many);
    all.push_back(manyPlus);
    all.push_back(name127 + " Y 9 1-3");
    all.push_back(name128 + " Y 9 1-3");
    // The same lines with more ranges after them: a range with text enough after it is read the
    // quick way, the last ones of a line with bounds.
    for (size_t i = 0, n = all.size(); i < n; ++i)
        if (std::count(all[i].begin(), all[i].end(), ' ') > 2)
            all.push_back(all[i] + " 3000001 3000003-3000004 3000006 3000008-3000010");
    for (const std::string &line : all)
        for (const char *end : {"\r\n", "\n", "\r", ""}) {
            std::string bytes = line + end + "z.after Y 30 2-4 20\r\n";
            Loaded quick = loadBoth(bytes, true), longWay = loadBoth(bytes, false);
            EXPECT_EQ(quick.saved, longWay.saved) << line;
            EXPECT_EQ(quick.errors, longWay.errors) << line;
            EXPECT_EQ(quick.runs, longWay.runs) << line;
            EXPECT_EQ(quick.charged, longWay.charged) << line;
        }
}

// Lines in the saved form that the end of the reader's buffer cuts anywhere, in the name, the
// read-to number or the ranges, are read as whole lines: each list is kept as the whole text and
// saves as the long way saves it.
TEST(GroupFile, SavedLinesCutByTheBufferEnd)
{
    const std::string bytes = "alpha.one Y 1000 5-9 12 300-340\r\n"
                              "b N 7\n"
                              "c Y 2147483647 2147483600-2147483647\r" +
                              std::string(31, 'd') + " Y 90 1-3 7\r\n" + std::string(32, 'e') +
                              " N 900 800-899\n"
                              "f Y 50 1 3 5-6";
    GroupDatabase longWay;
    loadTheLongWay(longWay, bytes);
    std::string expected;
    for (const GroupPointer &g : longWay.allGroups)
        appendGroupLine(expected, *g);
    for (size_t block = 1; block <= bytes.size(); ++block) {
        LineReader in(LineEnds::any, block);
        in.openMemory(bytes);
        GroupDatabase db;
        readGroupLines(db, in);
        std::string text;
        for (const GroupPointer &g : db.allGroups) {
            bool ranged = g->readState && !g->readState->unreadMarks.keptText() && g->readState->unreadMarks.count();
            EXPECT_FALSE(ranged) << g->name << " read into marks with a block of " << block;
            appendGroupLine(text, *g);
        }
        EXPECT_EQ(text, expected) << "block of " << block;
    }
}

// A group whose marks were never used is saved as its line was read; one that was changed, or only
// looked at, is saved from its marks, and the others stay as they were.
TEST(GroupFile, UntouchedGroupsSaveAsRead)
{
    const std::string bytes = "a.g Y 5000 10-20 300 4000-4100\r\n"
                              "b.g N 900 1-899\r\n"
                              "c.g Y 70 1 3 5 7\r\n"
                              "d.g Y 100000 1-32001 32002-40000\r\n";
    RoundTrip untouched(bytes);
    EXPECT_EQ(untouched.saved, bytes);

    TempDir dir;
    ErrorCapture errors;
    writeFile(dir.file("NEWS.INI"), bytes);
    GroupDatabase db;
    db.loadGroupFile(dir.file("NEWS.INI"));
    EXPECT_TRUE(isArticleRead(*db.findGroup("b.g"), 900));
    EXPECT_FALSE(isArticleRead(*db.findGroup("b.g"), 899));  // looked at only
    db.markArticle(*db.findGroup("a.g"), 15, true);
    db.markArticle(*db.findGroup("a.g"), 5002, false);
    db.unreadLast(*db.findGroup("c.g"), 2);
    db.saveGroupFile(dir.file("OUT.INI"));
    EXPECT_EQ(readFile(dir.file("OUT.INI")), "a.g Y 5002 10-14 16-20 300 4000-4100 5001-5002\r\n"
                                             "b.g N 900 1-899\r\n"
                                             "c.g Y 0 1-70\r\n"
                                             "d.g Y 100000 1-32001 32002-40000\r\n");
    EXPECT_EQ(lowestMark(db.findGroup("d.g")->readState->unreadMarks), 1);
    EXPECT_EQ(highestMark(db.findGroup("d.g")->readState->unreadMarks), 40000);
    db.clearAllMarks(*db.findGroup("d.g"));
    db.saveGroupFile(dir.file("OUT.INI"));
    std::string saved = readFile(dir.file("OUT.INI"));
    EXPECT_EQ(saved.substr(saved.find("d.g")), "d.g Y 100000\r\n");
    EXPECT_TRUE(errors.texts.empty());
}
