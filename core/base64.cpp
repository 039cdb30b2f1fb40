/*
 * Converts by regrouping bits, three bytes to four digits and back, with a digit's position in the
 * one shared alphabet as its value.
 */
#include "core/base64.h"

#include <cstdint>

namespace {
const char base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
} // namespace

std::string base64Encode(const std::string &bytes)
{
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Without the casts a byte from 0x80 up could be negative and spill ones into its
        // neighbours.
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6)
            out += base64Digits[(v >> s) & 63];
    }
    size_t left = bytes.size() - i;
    if (left) {
        // One byte "M" (77) gives the digits 19 and 16, hence "TQ==".
        uint32_t v = uint8_t(bytes[i]) << 16;
        if (left == 2)
            v |= uint8_t(bytes[i + 1]) << 8;
        out += base64Digits[(v >> 18) & 63];
        out += base64Digits[(v >> 12) & 63];
        out += left == 2 ? base64Digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool base64Decode(const std::string &text, std::string &bytes)
{
    bytes.clear();
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        const char *p = nullptr;
        for (const char *d = base64Digits; *d; ++d)
            if (*d == c)
                p = d;
        if (!p)
            return false;
        // Bits already written out fall off the top of acc harmlessly; bits left over at the end,
        // four for "TQ==", are dropped.
        acc = (acc << 6) | uint32_t(p - base64Digits);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return true;
}
