/*
 * Checks the text helpers with tables of inputs and expected results. The take functions shorten
 * the string passed to them and return what they removed, so their cases compare both the returned
 * part and the remainder. The address and word tests also cover conversions that leave their input
 * alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text.h"

namespace {

struct TakeCase {
    const char *text;
    int columns;
    const char *taken;
    const char *rest;
};

TEST(TextTest, TakeColumnsCountsTabsToStopsOfEight)
{
    // A tab inside the width turns into blanks up to the next multiple of eight. In "a\tb" cut at
    // 4 the tab spans seven columns: three blanks are taken and four stay in front of b. A tab
    // wholly beyond the cut stays a tab.
    const TakeCase cases[] = {
        {"abcdef", 3, "abc", "def"},
        {"ab", 5, "ab", ""},
        {"", 5, "", ""},
        {"abc", 0, "", "abc"},
        {"abc", -1, "", "abc"},
        {"a\tb", 10, "a       b", ""},
        {"ab\tc", 8, "ab      ", "c"},
        {"a\tb", 4, "a   ", "    b"},  // the tab straddles the cut: its blanks are shared out
        {"\t\tx", 8, "        ", "\tx"},
        {"\t", 3, "   ", "     "},
        {"1234567\t9", 8, "1234567 ", "9"},
    };
    for (const auto &c : cases) {
        std::string text = c.text;
        EXPECT_EQ(takeColumns(text, c.columns), c.taken) << '"' << c.text << "\" " << c.columns;
        EXPECT_EQ(text, c.rest) << '"' << c.text << "\" " << c.columns;
    }
}

TEST(TextTest, TakeWrappedBreaksAfterTheLastBlankThatFits)
{
    // A text that fits is taken whole, even if it contains a blank. Otherwise the break follows
    // the last blank within the width, and that blank stays on the taken line.
    const TakeCase cases[] = {
        {"hello world foo", 12, "hello world ", "foo"},
        {"hello world", 8, "hello ", "world"},
        {"hello world", 11, "hello world", ""},
        {"abcdefghij", 4, "abcd", "efghij"},  // no blank: cut at the width
        {"short", 10, "short", ""},
        {"a\tbcdefghijk", 12, "a       ", "bcdefghijk"},
        {"one two three", 3, "one", " two three"},
    };
    for (const auto &c : cases) {
        std::string text = c.text;
        EXPECT_EQ(takeWrapped(text, c.columns), c.taken) << '"' << c.text << "\" " << c.columns;
        EXPECT_EQ(text, c.rest) << '"' << c.text << "\" " << c.columns;
    }
    // Repeated wrapping gives the whole text back, in lines of at most the width.
    std::string text = "the quick brown fox\tjumps over the lazy dog again and again";
    std::string joined;
    while (!text.empty()) {
        std::string line = takeWrapped(text, 10);
        EXPECT_LE(line.size(), 10u);
        joined += line;
    }
    // The tab begins at column 19 of the full text, so it must become five blanks, up to column
    // 24, wherever the lines break.
    EXPECT_EQ(joined, expandTabs("the quick brown fox\tjumps over the lazy dog again and again"));
}

TEST(TextTest, TakeIntegerReadsAndRemoves)
{
    // Blanks are skipped before the number, after its sign and behind its digits. A lone sign is
    // consumed and gives 0, while text with no number stays untouched.
    struct Case {
        const char *text;
        long value;
        const char *rest;
    } cases[] = {
        {"  42 rest", 42, "rest"},
        {"-7", -7, ""},
        {"- 7 x", -7, "x"},
        {"abc", 0, "abc"},
        {"", 0, ""},
        {"12abc", 12, "abc"},
        {"  -", 0, ""},
        {"007", 7, ""},
        {"1 2 3", 1, "2 3"},
    };
    for (const auto &c : cases) {
        std::string text = c.text;
        EXPECT_EQ(takeInteger(text), c.value) << '"' << c.text << '"';
        EXPECT_EQ(text, c.rest) << '"' << c.text << '"';
    }
    std::string huge = "99999999999999999999999 x";
    EXPECT_GT(takeInteger(huge), 0);  // no overflow into a negative number
    EXPECT_EQ(huge, "x");
}

TEST(TextTest, ParsesDottedAddresses)
{
    struct Case {
        const char *text;
        IpAddress address;
        size_t used;
    } cases[] = {
        {"192.168.77.1", makeAddress(192, 168, 77, 1), 12},
        {"10.1", makeAddress(10, 1, 0, 0), 4},
        {"10.1.2.3.4", makeAddress(10, 1, 2, 3), 8},
        {"1.2.3.4 rest", makeAddress(1, 2, 3, 4), 7},
        {"1.2.3.", makeAddress(1, 2, 3, 0), 5},
        {"1..2", makeAddress(1, 0, 0, 0), 1},
        {"x1.2.3.4", 0, 0},
        {" 1.2.3.4", 0, 0},
        {"", 0, 0},
        {"0.0.0.0", 0, 7},
    };
    for (const auto &c : cases) {
        // Starts at a value no case expects, so a call that fails to write it is noticed.
        size_t used = 99;
        EXPECT_EQ(parseDotted(c.text, &used), c.address) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
    // Network byte order: the first component is the first byte.
    IpAddress a = makeAddress(10, 0, 2, 15);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(&a)[0], 10);
    EXPECT_EQ(dottedText(a), "10.0.2.15");
    // Padded to 15 characters, the length of the longest dotted address.
    EXPECT_EQ(dottedPadded(a), "10.0.2.15      ");
    EXPECT_EQ(dottedText(parseDotted("255.255.255.255")), "255.255.255.255");
}

TEST(TextTest, WordsAndCase)
{
    EXPECT_EQ(firstWord("  211 group ok"), "211");
    EXPECT_EQ(afterFirstWord("  211  group ok"), "group ok");
    EXPECT_EQ(afterFirstWord("single"), "");
    std::string t = "GROUP   misc.test  ";
    EXPECT_EQ(takeFirstWord(t), "GROUP");
    EXPECT_EQ(t, "misc.test  ");
    EXPECT_EQ(removeBlanks(" a\tb c "), "abc");
    // The literal is split because A is a hex digit and would otherwise be read as part of the \x
    // escape.
    EXPECT_EQ(upperCase("abz\xe4" "AZ09"), "ABZ\xe4" "AZ09");  // ASCII letters only
    EXPECT_EQ(lowerCase("ABZ\xc4" "az09"), "abz\xc4" "az09");
    EXPECT_EQ(zeroPadded(7, 3), "007");
    EXPECT_EQ(hexByte(0x6a), "6A");
    EXPECT_EQ(expandTabs("\tx\ty"), "        x       y");
}

} // namespace
