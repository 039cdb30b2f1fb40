// The encoded form line by line, and the split into cut-marked parts.

#include <gtest/gtest.h>

#include "mail/uu_parts.h"
#include "tests/unit/temp_dir.h"
#include "uu_test_support.h"

namespace {

// The documented shapes of single lines, whole outputs of small files.
TEST(UuEncoder, SmallFilesGiveTheDocumentedLines)
{
    TempDir dir;
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {"begin 640 F.BIN", "`", "end"}},
        {std::string(3, '\0'), {"begin 640 F.BIN", "#````", "`", "end"}},
        {"Cat", {"begin 640 F.BIN", "#0V%T", "`", "end"}},
        // 14 bytes: the length character is "." (a line the senders must dot-stuff).
        {"Hello, world!\n", {"begin 640 F.BIN", ".2&5L;&\\L('=O<FQD(0H`", "`", "end"}},
    };
    for (const Case &c : cases) {
        dir.write("F.BIN", c.bytes);
        UuEncoder enc;
        enc.open(dir.file("F.BIN"));
        EXPECT_EQ(enc.encodedLineCount(), c.lines.size());
        EXPECT_EQ(encodeFile(dir.file("F.BIN")), c.lines) << c.bytes.size() << " bytes";
    }

    // A full line: 45 bytes in 61 characters after "M"; no line ever holds a blank.
    dir.write("F.BIN", std::string(45, ' ') + std::string(1000, '\0'));
    std::vector<std::string> lines = encodeFile(dir.file("F.BIN"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1].size(), 61u);
    EXPECT_EQ(lines[1][0], 'M');
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].find(' '), std::string::npos) << lines[i];
}

TEST(UuEncoder, LineCountMatchesTheLinesGiven)
{
    TempDir dir;
    for (size_t size : {0, 1, 44, 45, 46, 89, 90, 91, 4095}) {
        dir.write("x", std::string(size, 'x'));
        UuEncoder enc;
        enc.open(dir.file("x"));
        EXPECT_EQ(enc.encodedLineCount(), encodeFile(dir.file("x")).size()) << size;
    }
}

TEST(UuEncoder, NameAndOpenFailures)
{
    TempDir dir;
    dir.write("photo of me.jpeg", "x");
    UuEncoder enc;
    enc.open(dir.file("photo of me.jpeg"));
    EXPECT_EQ(enc.fileName, "photo of me.jpeg") << "the name without its directory";
    std::string line;
    ASSERT_TRUE(enc.nextLine(line));
    EXPECT_EQ(line, "begin 640 photo of me.jpeg");

    for (std::string path : {dir.file("missing"), dir.path()}) {
        UuEncoder bad;
        bad.open(path);
        EXPECT_EQ(bad.errorText, "I/O error on open") << path;
        EXPECT_FALSE(bad.nextLine(line)) << "no lines from a file that did not open";
    }
}

// What the senders build from writeUuPart: parts of at most 950 encoded lines between the markers,
// which decode in order to the file.
TEST(UuParts, SplitIntoMarkedPartsOfAtMost950Lines)
{
    EXPECT_FALSE(uuNeedsParts(800, 100));
    EXPECT_TRUE(uuNeedsParts(800, 101));
    EXPECT_EQ(uuPartCount(1900), 2u);
    EXPECT_EQ(uuPartCount(1901), 3u);
    EXPECT_EQ(uuPartCount(3), 1u);

    TempDir dir;
    std::string bytes = everyByteValue(45 * 2000);  // 2003 encoded lines: parts of 950, 950, 103
    dir.write("BIG.DAT", bytes);
    UuEncoder enc;
    enc.open(dir.file("BIG.DAT"));
    uint32_t parts = uuPartCount(enc.encodedLineCount());
    ASSERT_EQ(parts, 3u);
    std::vector<std::vector<std::string>> articles;
    for (uint32_t p = 0; p < parts; ++p) {
        std::vector<std::string> lines;
        ASSERT_TRUE(writeUuPart(enc, "Norvane", uuPartLines, [&](std::string_view l) {
            lines.emplace_back(l);
            return true;
        }));
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], "UUENCODED by Norvane");
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines[2], uuBeginMarker);
        EXPECT_EQ(lines.back(), uuEndMarker);
        EXPECT_EQ(lines.size() - 4, p < 2 ? 950u : 103u) << "part " << p + 1;
        articles.push_back(lines);
    }
    std::string line;
    EXPECT_FALSE(enc.nextLine(line)) << "the encoder is finished after the last part";

    TempDir out;
    UuDecoder dec;
    decodeArticles(dec, out.path(), articles);
    EXPECT_EQ(dec.errorText, "");
    EXPECT_EQ(out.read("BIG.DAT"), bytes);

    // A sink that refuses a line ends the part at once.
    UuEncoder again;
    again.open(dir.file("BIG.DAT"));
    int taken = 0;
    EXPECT_FALSE(writeUuPart(again, "Norvane", uuPartLines, [&](std::string_view) { return ++taken < 10; }));
    EXPECT_EQ(taken, 10);
}

} // namespace
