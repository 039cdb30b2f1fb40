// Files through our encoder and decoder, and through GNU sharutils in both directions, byte for
// byte, at the sizes around the 45-byte line and the 3-byte group.

#include <gtest/gtest.h>

#include <fstream>

#include "core/line_reader.h"
#include "tests/unit/temp_dir.h"
#include "uu_test_support.h"

namespace {

// Encodes generated bytes of several lengths, decodes the lines again and compares the result with
// the original bytes. encodeFile gives the whole encoded text, decodeArticles takes it as one
// article, and writeLines and readLines carry the same lines to and from the files that the
// external programs work on. The lengths leave 0, 1 or 2 bytes over in the last group, and 4095 is
// exactly 91 full lines.
const size_t sizes[] = {0, 1, 2, 44, 45, 46, 4095, 1 << 20};

void writeLines(const std::string &path, const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &l : lines)
        text += l + "\n";
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> readLines(const std::string &path)
{
    LineReader in;
    std::vector<std::string> lines;
    if (!in.open(path))
        return lines;
    while (!in.atEnd())
        lines.push_back(in.readLine());
    return lines;
}

TEST(UuRoundTrip, OursDecodesOurs)
{
    for (size_t size : sizes) {
        TempDir dir, out;
        std::string bytes = everyByteValue(size);
        dir.write("DATA.BIN", bytes);
        UuDecoder dec;
        decodeArticles(dec, out.path(), {encodeFile(dir.file("DATA.BIN"))});
        EXPECT_EQ(dec.errorText, "") << size;
        // The comparison is made inside EXPECT_TRUE because EXPECT_EQ would print both strings on
        // a mismatch, up to a megabyte each.
        EXPECT_TRUE(out.read("DATA.BIN") == bytes) << size << " bytes differ";
    }
}

TEST(UuRoundTrip, SharutilsDecodesOursAndWeDecodeSharutils)
{
    if (!programInstalled("uuencode") || !programInstalled("uudecode"))
        GTEST_SKIP() << "GNU sharutils is not installed";
    for (size_t size : sizes) {
        TempDir dir;
        std::string bytes = everyByteValue(size);
        dir.write("DATA.BIN", bytes);

        writeLines(dir.file("ours.uue"), encodeFile(dir.file("DATA.BIN")));
        // -o overrides the name in the begin line; without it uudecode would write DATA.BIN to the
        // current directory.
        ASSERT_EQ(runProgram({"uudecode", "-o", dir.file("by-sharutils"), dir.file("ours.uue")}), 0) << size;
        EXPECT_TRUE(dir.read("by-sharutils") == bytes) << size << " bytes: sharutils read ours differently";

        ASSERT_EQ(runProgram({"uuencode", dir.file("DATA.BIN"), "THEIRS.BIN"}, dir.file("theirs.uue")), 0);
        TempDir out;
        UuDecoder dec;
        decodeArticles(dec, out.path(), {readLines(dir.file("theirs.uue"))});
        EXPECT_EQ(dec.errorText, "") << size;
        EXPECT_TRUE(out.read("THEIRS.BIN") == bytes) << size << " bytes: we read sharutils differently";
    }
}

} // namespace
