// Bytes to screen text: valid UTF-8 as such, anything else as Windows-1252.

#include <gtest/gtest.h>

#include "platform/win/display_text.h"

TEST(DisplayText, Utf8WhenValidElseWindows1252)
{
    struct Case {
        std::string bytes;
        const char16_t *shown;
    } cases[] = {
        {"plain", u"plain"},
        {"\xc2\xbb utf-8", u"\u00bb utf-8"},
        {"\xbb alone", u"\u00bb alone"},        // not UTF-8: character 187 is a guillemet
        {"\x80 and \x9d", u"\u20ac and \u009d"},  // 0x9D has no code in Windows-1252
        {"\xc2", u"\u00c2"},                     // a cut sequence is not UTF-8
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(toDisplay(c.bytes), QString::fromUtf16(c.shown));
    }
    EXPECT_EQ(fromDisplay(QString::fromUtf16(u"\u00bb \u20ac")), "\xbb \x80");
}
