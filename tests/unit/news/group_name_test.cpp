#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "news/group_name.h"

// Names on both sides of the longest kept inside the entry keep their bytes through copies, moves
// and assignments, also from a part of themselves.
TEST(GroupName, KeepsItsBytesAcrossTheInsideLimit)
{
    for (size_t n : {0, 1, 15, 16, 30, 31, 32, 33, 127, 255}) {
        std::string text;
        for (size_t i = 0; i < n; ++i)
            text += char('a' + i % 26);
        GroupName name(text);
        EXPECT_EQ(name, text);
        EXPECT_EQ(name.size(), n);
        GroupName copy(name), assigned;
        assigned = name;
        EXPECT_EQ(copy, text);
        EXPECT_EQ(assigned, text);
        GroupName moved(std::move(copy));
        EXPECT_EQ(moved, text);
        EXPECT_TRUE(copy.empty());
        assigned = std::move(moved);
        EXPECT_EQ(assigned, text);
        assigned = assigned;
        EXPECT_EQ(assigned, text);
        // Each part of the name, assigned from the name's own bytes.
        for (size_t cut : {size_t(0), n / 2, n > 0 ? n - 1 : 0}) {
            GroupName self(text);
            self = self.view().substr(cut);
            EXPECT_EQ(self, text.substr(cut)) << n << " from " << cut;
        }
    }
}

// Names order as their bytes do, unsigned, whether they are kept inside or not: a sorted
// collection and its searches depend on it.
TEST(GroupName, OrdersAsItsBytes)
{
    std::vector<std::string> texts = {"",
                                      "a",
                                      "A",
                                      "alt.x",
                                      "alt.x.",
                                      std::string(31, 'z'),
                                      std::string(32, 'z'),
                                      std::string(30, 'z') + "\xe9",
                                      std::string(31, 'z') + "\x01",
                                      "comp.os\x80",
                                      "comp.os\x7f",
                                      std::string(40, 'c') + "a",
                                      std::string(40, 'c') + "b"};
    for (const std::string &x : texts)
        for (const std::string &y : texts) {
            GroupName a(x), b(y);
            int expected = x.compare(y);
            EXPECT_EQ(a.compare(b) < 0, expected < 0) << x << " " << y;
            EXPECT_EQ(a.compare(b) == 0, expected == 0) << x << " " << y;
            EXPECT_EQ(a < b, x < y);
            EXPECT_EQ(a == b, x == y);
        }
    EXPECT_EQ("GROUP " + GroupName("alt.test"), "GROUP alt.test");
    EXPECT_EQ(GroupName(std::string(40, 'x')) + ": y", std::string(40, 'x') + ": y");
}
