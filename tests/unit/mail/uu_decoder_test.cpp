// The decoder's state machine over articles as they arrive: headers, quoted text, signatures,
// cut-marked parts in and out of order, and the names that "begin" lines may carry.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

#include "mail/uu_parts.h"
#include "tests/unit/temp_dir.h"
#include "uu_test_support.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> entries(const TempDir &dir)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file sent as five mail messages the way the mail sender writes them, each part surrounded by
// headers, a quoted line and a signature.
struct FiveParts {
    TempDir source;
    std::string bytes = everyByteValue(45 * 949 * 4 + 1000);
    std::vector<std::vector<std::string>> articles;

    FiveParts()
    {
        source.write("PARTS.ZIP", bytes);
        UuEncoder enc;
        enc.open(source.file("PARTS.ZIP"));
        uint32_t parts = uuPartCount(enc.encodedLineCount());
        EXPECT_EQ(parts, 5u);
        for (uint32_t p = 1; p <= parts; ++p) {
            std::vector<std::string> a = {
                "From: Sender Person <sender@example.com>",
                "Subject: the archive (part " + std::to_string(p) + " of 5)",
                "Message-ID: <" + std::to_string(p) + "@example.com>",
                "",
                "> Could you send the ARCHIVE again?",
                "> THANKS",
            };
            writeUuPart(enc, "Norvane", uuPartLines, [&](std::string_view l) {
                a.emplace_back(l);
                return true;
            });
            for (const char *l : {"", "-- ", "Sender Person", "SENDER AT EXAMPLE"})
                a.push_back(l);
            articles.push_back(a);
        }
    }
    std::vector<std::vector<std::string>> inOrder(std::initializer_list<int> order) const
    {
        std::vector<std::vector<std::string>> out;
        for (int p : order)
            out.push_back(articles[p - 1]);
        return out;
    }
};

// The lines alone cannot show a middle part missing or two middle parts swapped while the last
// part comes last; the extract command checks the part numbers of the subjects for that.
TEST(UuDecoder, FivePartsInOrderOutOfOrderAndWithOneMissing)
{
    FiveParts five;
    struct Case {
        std::initializer_list<int> order;
        const char *error;
    } cases[] = {
        {{1, 2, 3, 4, 5}, ""},
        {{5, 4, 3, 2, 1}, "Unexpected end of file"},
        {{1, 2, 3, 4}, "Unexpected end of file"},
        {{1, 3, 2, 4}, "Unexpected end of file"},
        {{2, 3, 4, 5}, "unable to decode"},
    };
    for (const Case &c : cases) {
        TempDir out;
        UuDecoder dec;
        decodeArticles(dec, out.path(), five.inOrder(c.order));
        EXPECT_EQ(dec.errorText, c.error) << "order " << testing::PrintToString(std::vector<int>(c.order));
        if (*c.error) {
            EXPECT_EQ(entries(out), std::vector<std::string>{}) << "a failed decoding leaves no file";
        } else {
            EXPECT_EQ(entries(out), std::vector<std::string>{"PARTS.ZIP"});
            EXPECT_TRUE(out.read("PARTS.ZIP") == five.bytes);
        }
    }
}

// The machine's own cases, each a short article or two.
TEST(UuDecoder, StateMachineCases)
{
    const std::vector<std::string> data = {"begin 644 CAT.TXT", "#0V%T", "`", "end"};
    struct Case {
        const char *what;
        std::vector<std::vector<std::string>> articles;
        const char *error;
        const char *content;
    } cases[] = {
        {"a signature after end does no harm", {{"Subject: cat", "", "begin 644 CAT.TXT", "#0V%T", "`", "end", "-- ", "me"}}, "", "Cat"},
        {"text that starts with the word begin is no begin line",
         {{"begin with the data below", "begin 644 CAT.TXT", "#0V%T", "`", "end"}}, "", "Cat"},
        // Two articles without cut markers: the signature of the first ends its data (state 4),
        // the headers of the second are skipped (state 5) up to the first data line.
        {"plain text over two articles",
         {{"begin 644 CAT.TXT", "#0V%T", "-- ", "Sender"}, {"Subject: part 2", "From: x@y", "", "#0V%T", "`", "end"}},
         "",
         "CatCat"},
        {"carriage returns of a transport are dropped", {{"begin 644 CAT.TXT\r", "#0V%T\r", "`\r", "end\r"}}, "", "Cat"},
        {"no begin line", {{"Subject: nothing here", "#0V%T"}}, "unable to decode", nullptr},
        {"END marker without BEGIN", {{"begin 644 CAT.TXT", "#0V%T", "END--cut here--cut here----"}}, "END not expected", nullptr},
        {"end straight after data", {{"begin 644 CAT.TXT", "#0V%T", "end"}}, "\"end\" out of sequence", nullptr},
        {"no end after the length-0 line", {{"begin 644 CAT.TXT", "#0V%T", "`", "#0V%T", "end"}}, "missing \"end\" line", nullptr},
        {"the text stops inside the data", {{"begin 644 CAT.TXT", "#0V%T"}}, "Unexpected end of file", nullptr},
        {"a second begin inside the data ends it", {{"begin 644 CAT.TXT", "#0V%T", "begin 644 DOG.TXT", "#0V%T", "`", "end"}},
         "Unexpected end of file", nullptr},
    };
    for (const Case &c : cases) {
        TempDir out;
        UuDecoder dec;
        decodeArticles(dec, out.path(), c.articles);
        EXPECT_EQ(dec.errorText, c.error) << c.what;
        if (c.content)
            EXPECT_EQ(out.read("CAT.TXT"), c.content) << c.what;
        else
            EXPECT_EQ(entries(out), std::vector<std::string>{}) << c.what;
    }
}

// A last data line of 37 bytes can begin with "END": it is data, not a marker.
TEST(UuDecoder, DataLineThatLooksLikeAnEndMarker)
{
    std::string bytes(37, '\0');
    bytes[0] = char(0xBA);  // 101110 10|0100 ...: "N" (46) then "D" (36)
    bytes[1] = char(0x40);
    std::string line;
    uuEncodeLine(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), line);
    ASSERT_EQ(line.substr(0, 3), "END");
    TempDir out;
    UuDecoder dec;
    decodeArticles(dec, out.path(), {{"BEGIN--cut here--cut here----", "begin 644 E.BIN", line, "`", "end",
                                      "END--cut here--cut here----"}});
    EXPECT_EQ(dec.errorText, "");
    EXPECT_TRUE(out.read("E.BIN") == bytes);
}

// Whatever the "begin" line says, the file lands in the extract directory under a plain name.
TEST(UuDecoder, BeginNamesStayInTheExtractDirectory)
{
    struct Case {
        const char *name;
        const char *created;  // nullptr: refused with "I/O error on create"
    } cases[] = {
        {"../../escape.txt", "escape.txt"},
        {"/etc/passwd", "passwd"},
        {"C:\\DOS\\VERYLONGNAME.JPEG", "VERYLONG.JPE"},
        {"sub/dir/file.tar.gz", "file.tar.gz"},
        {".bashrc", "bashrc"},
        {"..", nullptr},
        {"/", nullptr},
        {"a b;rm -rf *.txt", "a_b_rm_-.txt"},
        {"$(reboot).sh", "__reboot.sh"},
    };
    for (const Case &c : cases) {
        TempDir top;
        fs::create_directory(top.file("x"));
        std::string dir = top.file("x") + "/";
        UuDecoder dec;
        dec.start(dir);
        for (std::string l : {std::string("begin 644 ") + c.name, std::string("#0V%T"), std::string("`"), std::string("end")})
            dec.feedLine(l);
        dec.finish();
        if (c.created) {
            EXPECT_EQ(dec.errorText, "") << c.name;
            EXPECT_EQ(dec.outputPath(), dir + c.created) << c.name;
            EXPECT_EQ(readFile(dir + c.created), "Cat") << c.name;
        } else {
            EXPECT_EQ(dec.errorText, "I/O error on create") << c.name;
        }
        // Nothing beside the one file, inside or above the directory.
        size_t inside = 0;
        for ([[maybe_unused]] const auto &e : fs::recursive_directory_iterator(top.path()))
            ++inside;
        EXPECT_EQ(inside, c.created ? 2u : 1u) << c.name;
    }
}

TEST(UuDecoder, AnExistingNameIsReplacedOnlyWhenTheUserAgrees)
{
    const std::vector<std::string> article = {"begin 644 CAT.TXT", "#0V%T", "`", "end"};
    for (int answer : {-1, 0, 1}) {  // no question hook, "No", "Yes"
        TempDir out;
        out.write("CAT.TXT", "old");
        UuDecoder dec;
        std::string asked;
        if (answer >= 0)
            dec.mayReplace = [&](const std::string &path) {
                asked = path;
                return answer == 1;
            };
        decodeArticles(dec, out.path(), {article});
        if (answer == 1) {
            EXPECT_EQ(dec.errorText, "");
            EXPECT_EQ(out.read("CAT.TXT"), "Cat");
        } else {
            EXPECT_EQ(dec.errorText, "file already exists");
            EXPECT_EQ(out.read("CAT.TXT"), "old");
        }
        if (answer >= 0) {
            EXPECT_EQ(asked, out.file("CAT.TXT"));
        }
        EXPECT_EQ(entries(out), std::vector<std::string>{"CAT.TXT"});
    }

    // A failed decoding over an agreed name keeps the old file whole.
    TempDir out;
    out.write("CAT.TXT", "old");
    UuDecoder dec;
    dec.mayReplace = [](const std::string &) { return true; };
    decodeArticles(dec, out.path(), {{"begin 644 CAT.TXT", "#0V%T"}});
    EXPECT_EQ(dec.errorText, "Unexpected end of file");
    EXPECT_EQ(out.read("CAT.TXT"), "old");
}

// A link, a pipe or a directory of that name is never written through, even with leave to
// replace, and a pipe does not make the decoder wait for a reader.
TEST(UuDecoder, NoWritingThroughLinksDevicesOrDirectories)
{
    TempDir out, elsewhere;
    elsewhere.write("target", "keep");
    fs::create_symlink(elsewhere.file("target"), out.file("LINK.TXT"));
    ASSERT_EQ(::mkfifo(out.file("PIPE.TXT").c_str(), 0600), 0);
    fs::create_directory(out.file("DIR.TXT"));
    for (const char *name : {"LINK.TXT", "PIPE.TXT", "DIR.TXT"}) {
        UuDecoder dec;
        dec.mayReplace = [](const std::string &) { return true; };
        decodeArticles(dec, out.path(), {{std::string("begin 644 ") + name, "#0V%T", "`", "end"}});
        EXPECT_EQ(dec.errorText, "I/O error on create") << name;
    }
    EXPECT_EQ(elsewhere.read("target"), "keep");
    EXPECT_TRUE(fs::is_symlink(out.file("LINK.TXT")));
    EXPECT_TRUE(fs::is_fifo(out.file("PIPE.TXT")));
}

// A disk that fills up: the write error is reported and nothing is left behind. Runs in a child
// process with a file-size limit standing in for the full disk.
void decodeIntoFullDisk(const std::string &dir)
{
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {100000, 100000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<std::string> article = {"begin 644 BIG.BIN"};
    for (int i = 0; i < 10000; ++i)
        article.push_back(std::string(61, 'M'));
    article.insert(article.end(), {"`", "end"});
    UuDecoder dec;
    decodeArticles(dec, dir, {article});
    bool clean = fs::is_empty(dir);
    std::_Exit(dec.errorText == "I/O error on write" && clean ? 0 : 1);
}

TEST(UuDecoder, WriteFailureIsReportedAndLeavesNothing)
{
    TempDir out;
    EXPECT_EXIT(decodeIntoFullDisk(out.path()), testing::ExitedWithCode(0), "");
}

} // namespace
