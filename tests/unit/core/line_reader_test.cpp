#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/line_reader.h"
#include "tests/unit/temp_dir.h"

namespace {

std::vector<std::string> allLines(LineReader &in, size_t max = std::string::npos)
{
    std::vector<std::string> v;
    while (!in.atEnd())
        v.push_back(in.readLine(max));
    return v;
}

// Every block size reads the same lines: 1 puts every line end, and both halves of a CR LF, on a
// block's edge.
const size_t blockSizes[] = {1, 2, 3, 7, 64, LineReader::defaultBlock};

} // namespace

TEST(LineReader, LineEndsOfEachRule)
{
    using V = std::vector<std::string>;
    struct Case {
        std::string bytes;
        V any, lf;
    } cases[] = {
        {"", {}, {}},
        {"\n", {""}, {""}},
        {"\r\n", {""}, {""}},
        {"a\r\nb\r\n", {"a", "b"}, {"a", "b"}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}, {"a", "b\rc", "d"}},
        {"a\r\rb", {"a", "", "b"}, {"a\r\rb"}},
        {"a\r\r\n", {"a", ""}, {"a\r"}},
        {"a\n\n\r\n", {"a", "", ""}, {"a", "", ""}},
        {"end\r", {"end"}, {"end"}},
        {"\r", {""}, {""}},
        // Line ends far into a line, past the quick search of its start.
        {std::string(3000, 'x') + "\r" + std::string(40, 'y') + "\n" + std::string(33, 'z') + "\r\nw",
         {std::string(3000, 'x'), std::string(40, 'y'), std::string(33, 'z'), "w"},
         {std::string(3000, 'x') + "\r" + std::string(40, 'y'), std::string(33, 'z'), "w"}},
        {std::string("n\0ul\n\xff\x80\r\n", 9), {std::string("n\0ul", 4), "\xff\x80"},
         {std::string("n\0ul", 4), "\xff\x80"}},
    };
    TempDir dir;
    for (const Case &c : cases) {
        dir.write("f", c.bytes);
        for (size_t block : blockSizes) {
            for (LineEnds rule : {LineEnds::any, LineEnds::lf}) {
                const V &want = rule == LineEnds::any ? c.any : c.lf;
                LineReader mem(rule, block), file(rule, block);
                mem.openMemory(c.bytes);
                ASSERT_TRUE(file.open(dir.file("f")));
                EXPECT_EQ(allLines(mem), want) << c.bytes << " block " << block;
                EXPECT_EQ(allLines(file), want) << c.bytes << " block " << block;
                EXPECT_FALSE(file.readError());
            }
        }
    }
}

// A line is cut to max characters and the rest of it skipped; with LF ends a CR right before the
// LF never counts, also when it falls just past the cut.
TEST(LineReader, CutLines)
{
    struct Case {
        LineEnds rule;
        std::string bytes;
        size_t max;
        std::vector<std::string> lines;
    } cases[] = {
        {LineEnds::any, "abcdef\r\nxy\r\n", 3, {"abc", "xy"}},
        {LineEnds::any, "abc\r\n", 3, {"abc"}},
        {LineEnds::lf, "abc\r\nxy", 3, {"abc", "xy"}},
        {LineEnds::lf, "ab\r\r\n", 3, {"ab\r"}},
        {LineEnds::lf, "abcd\r\n", 3, {"abc"}},
        {LineEnds::any, "abc\n", 0, {""}},
    };
    for (const Case &c : cases)
        for (size_t block : blockSizes) {
            LineReader in(c.rule, block);
            in.openMemory(c.bytes);
            EXPECT_EQ(allLines(in, c.max), c.lines) << c.bytes << " block " << block;
        }
}

// Lines far longer than a block, read whole, in pieces and skipped, keep every byte and the line
// after them.
TEST(LineReader, LongLinesAcrossBlocks)
{
    std::mt19937 rng(4);
    std::string longLine;
    for (int i = 0; i < 700000; ++i)
        longLine += char(' ' + rng() % 90);
    std::string bytes = longLine + "\r\nshort\r\n" + longLine + "\rnext";
    TempDir dir;
    dir.write("f", bytes);
    for (size_t block : {size_t(4096), LineReader::defaultBlock}) {
        LineReader in(LineEnds::any, block);
        ASSERT_TRUE(in.open(dir.file("f")));
        EXPECT_EQ(in.readLine(), longLine);
        EXPECT_EQ(in.readLine(), "short");
        std::string pieces;
        char piece[128];
        bool more = true;
        size_t calls = 0;
        while (more) {
            size_t n = in.readPiece(piece, sizeof piece, more);
            pieces.append(piece, n);
            ++calls;
            ASSERT_TRUE(n == sizeof piece || !more);
        }
        EXPECT_EQ(pieces, longLine);
        EXPECT_EQ(calls, (longLine.size() + 127) / 128);  // the last piece ends the line exactly
        EXPECT_EQ(in.readLine(), "next");
        EXPECT_TRUE(in.atEnd());

        ASSERT_TRUE(in.open(dir.file("f")));
        in.skipLine();
        EXPECT_EQ(in.readLine(), "short");
        in.skipLine();
        EXPECT_EQ(in.readLine(), "next");
    }
}

// Pieces of a line that ends right after one of them, or with a CR LF cut by a block's end.
TEST(LineReader, PiecesEndWithTheLine)
{
    for (size_t block : blockSizes) {
        LineReader in(LineEnds::any, block);
        in.openMemory("abcd\r\nef\r\n\r\ng");
        char p[8];
        bool more;
        EXPECT_EQ(in.readPiece(p, 4, more), 4u);
        EXPECT_FALSE(more);
        EXPECT_EQ(in.readPiece(p, 4, more), 2u);
        EXPECT_FALSE(more);
        EXPECT_EQ(in.readPiece(p, 4, more), 0u);  // the empty line
        EXPECT_FALSE(more);
        EXPECT_EQ(in.readPiece(p, 0, more), 0u);
        EXPECT_TRUE(more);
        EXPECT_EQ(in.readPiece(p, 4, more), 1u);
        EXPECT_FALSE(more);
        EXPECT_TRUE(in.atEnd());
    }
}

TEST(LineReader, FilesThatCannotBeRead)
{
    TempDir dir;
    LineReader in;
    EXPECT_FALSE(in.open(dir.file("none")));
    EXPECT_EQ(in.openError(), ENOENT);
    EXPECT_TRUE(in.atEnd());
    ASSERT_TRUE(in.open(dir.path()));  // a directory opens but cannot be read
    EXPECT_EQ(in.openError(), 0);
    EXPECT_TRUE(in.atEnd());
    EXPECT_TRUE(in.readError());
    dir.write("f", "a\r\n");
    ASSERT_TRUE(in.open(dir.file("f")));  // the reader can be opened again
    EXPECT_FALSE(in.readError());
    EXPECT_EQ(allLines(in), std::vector<std::string>{"a"});
}

// Skipping to a line that begins with a prefix finds it only at a line start, across every block
// edge, and leaves the reader at its offset; the line end before it, or at the end of the file, is
// the one the reader reports.
TEST(LineReader, SkipToLineStarting)
{
    struct Case {
        std::string bytes;
        std::vector<int64_t> stops;  // offsets of the lines found, in order
        std::string finalEnd;        // lastLineEnd once the file is used up
    } cases[] = {
        {"From a\r\nx From b\r\nFrom c\r\n", {0, 18}, "\r\n"},
        {"body\nFrom x\rFrom y\r\n>From z", {5, 12}, ""},
        {"no match at all\n", {}, "\n"},
        {"FromFrom \r\nFro", {}, ""},
        {"\r\nFrom ", {2}, ""},
        {"", {}, ""},
    };
    for (const Case &c : cases)
        for (size_t block : blockSizes) {
            LineReader in(LineEnds::any, block);
            in.openMemory(c.bytes);
            std::vector<int64_t> stops;
            while (in.skipToLineStarting("From ")) {
                stops.push_back(in.offset());
                EXPECT_EQ(in.readLine(5), "From ");
            }
            EXPECT_EQ(stops, c.stops) << c.bytes << " block " << block;
            EXPECT_EQ(in.lastLineEnd(), c.finalEnd) << c.bytes << " block " << block;
            EXPECT_TRUE(in.atEnd());
        }
}

// Long texts made of the prefix's own characters and line ends, so that near misses ("\nFrom",
// "\rFrom x", "From " inside a line) fall at every alignment of the search's sixteen-byte steps:
// the lines found are exactly those a byte-by-byte look finds, under both line-end rules.
TEST(LineReader, SkipToLineStartingMatchesAPlainSearch)
{
    const char alphabet[] = {'\n', '\r', 'F', 'r', 'o', 'm', ' ', 'x'};
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        size_t n = random() % 400;
        while (bytes.size() < n)
            bytes += random() % 3 == 0 ? std::string(random() % 2 ? "\nFrom " : "\rFrom ")
                                       : std::string(1, alphabet[random() % sizeof alphabet]);
        for (LineEnds ends : {LineEnds::any, LineEnds::lf}) {
            std::vector<int64_t> expected;
            for (size_t i = 0; i + 5 <= bytes.size(); ++i) {
                bool lineStart = i == 0 || bytes[i - 1] == '\n' || (ends == LineEnds::any && bytes[i - 1] == '\r');
                if (lineStart && bytes.compare(i, 5, "From ") == 0)
                    expected.push_back(int64_t(i));
            }
            for (size_t block : {size_t(1), size_t(17), size_t(100), LineReader::defaultBlock}) {
                LineReader in(ends, block);
                in.openMemory(bytes);
                std::vector<int64_t> stops;
                while (in.skipToLineStarting("From ")) {
                    stops.push_back(in.offset());
                    in.skipLine();
                }
                ASSERT_EQ(stops, expected) << "round " << round << " block " << block;
            }
        }
    }
}

// Offsets count every byte read, line ends included; a seek back or forward reads the same lines
// from there, inside the buffer or beyond it.
TEST(LineReader, OffsetsAndSeek)
{
    std::string bytes = "one\r\ntwo\nthree\rfour";
    TempDir dir;
    dir.write("f", bytes);
    for (size_t block : blockSizes) {
        LineReader in(LineEnds::any, block);
        ASSERT_TRUE(in.open(dir.file("f")));
        std::vector<int64_t> offsets;
        std::vector<std::string> ends;
        while (!in.atEnd()) {
            offsets.push_back(in.offset());
            in.readLine();
            ends.emplace_back(in.lastLineEnd());
        }
        EXPECT_EQ(offsets, (std::vector<int64_t>{0, 5, 9, 15})) << block;
        EXPECT_EQ(ends, (std::vector<std::string>{"\r\n", "\n", "\r", ""})) << block;
        EXPECT_EQ(in.offset(), int64_t(bytes.size()));
        ASSERT_TRUE(in.seek(9));
        EXPECT_EQ(in.readLine(), "three");
        ASSERT_TRUE(in.seek(0));
        EXPECT_EQ(in.readLine(), "one");
        EXPECT_EQ(in.offset(), 5);
        EXPECT_FALSE(in.seek(-1));
    }
}

// A line seen whole is the line readLine gives, and skipLine then moves to the next one, across
// every block edge; a line the buffer cannot hold is not seen whole and still reads in full.
TEST(LineReader, WholeLinesAsReadLineReadsThem)
{
    std::mt19937 rng(5);
    const char *ends[] = {"\r\n", "\n", "\r"};
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes += std::string(rng() % 90, char('a' + i % 26)) + ends[rng() % 3];
    bytes += "last line without an end";
    for (size_t block : blockSizes) {
        LineReader plain(LineEnds::any, block), whole(LineEnds::any, block);
        plain.openMemory(bytes);
        whole.openMemory(bytes);
        std::vector<std::string> expected = allLines(plain), seen;
        while (!whole.atEnd()) {
            std::string_view line;
            if (whole.wholeLine(line)) {
                seen.emplace_back(line);
                whole.skipLine();
            } else {
                seen.push_back(whole.readLine());
            }
        }
        EXPECT_EQ(seen, expected) << block;
    }
    // With a block of 64 bytes the buffer holds 64: a longer line is read the long way.
    std::string longLine(200, 'x');
    LineReader in(LineEnds::any, 64);
    std::string text = "short\r\n" + longLine + "\r\nafter\r\n";
    in.openMemory(text);
    std::string_view line;
    ASSERT_TRUE(in.wholeLine(line));
    EXPECT_EQ(line, "short");
    in.skipLine();
    EXPECT_FALSE(in.wholeLine(line));
    EXPECT_EQ(in.readLine(), longLine);
    ASSERT_TRUE(in.wholeLine(line));
    EXPECT_EQ(line, "after");
}
