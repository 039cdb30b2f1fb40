// MulDiv: no overflow in the product, halves rounded away from zero whatever the signs.

#include <gtest/gtest.h>

#include "platform/win/base/mul_div.h"

TEST(MulDiv, RoundsHalvesAwayFromZero)
{
    struct Case {
        int a, b, c, expected;
    } cases[] = {
        {9, 96, 72, 12},    {10, 120, 72, 17},   {1, 1, 2, 1},          {-1, 1, 2, -1},
        {1, -1, 2, -1},     {1, 1, -2, -1},      {-1, -1, -2, -1},      {-3, 1, -2, 2},
        {20, 300, 144, 42}, {1 << 30, 4, 8, 1 << 29},  // the product needs more than 32 bits
        {5, 7, 0, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}
