// Base64 against the published test vectors: a round trip alone would pass a wrong alphabet or
// wrong padding that a mail server would refuse.

#include <gtest/gtest.h>

#include <string>

#include "core/base64.h"

namespace {

TEST(Base64, PublishedVectorsBothWays)
{
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xFF\xFE", 3), "AP/+"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(base64Encode(c.bytes), c.text);
        std::string back = "stale";
        EXPECT_TRUE(base64Decode(c.text, back)) << c.text;
        EXPECT_EQ(back, c.bytes) << c.text;
    }
}

TEST(Base64, RefusesCharactersOutsideTheAlphabet)
{
    std::string bytes;
    EXPECT_FALSE(base64Decode("Zm9v YmFy", bytes));
    EXPECT_FALSE(base64Decode("Zm9-", bytes));
    // Everything after the padding is ignored.
    EXPECT_TRUE(base64Decode("Zg==junk!", bytes));
    EXPECT_EQ(bytes, "f");
}

} // namespace
