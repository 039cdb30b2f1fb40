#pragma once
// Decimal digits read eight bytes at a time, for the file readers that parse long lists of numbers.

#include <bit>
#include <cstdint>
#include <cstring>

// The value of 8 digit values, the first in the lowest byte.
inline uint32_t eightDigitValues(uint64_t d)
{
    d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFu;
    d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFu;
    return uint32_t(d * 10000 + (d >> 32));
}

// The number of digits the 8 bytes at p begin with (8 when all are) and their value.
// All 8 bytes must be readable.
inline int leadingDigits8(const char *p, int64_t &value)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    uint64_t d = w ^ 0x3030303030303030u;  // digits become their values
    // A byte is a digit when its high half is 0 and its value below 10; a carry out of a byte only
    // reaches the bytes after it.
    uint64_t other = (d & 0xF0F0F0F0F0F0F0F0u) | ((d + 0x0606060606060606u) & 0x1010101010101010u);
    int len = other ? std::countr_zero(other) >> 3 : 8;
    value = len ? int64_t(eightDigitValues(d << (64 - 8 * len))) : 0;
    return len;
}
