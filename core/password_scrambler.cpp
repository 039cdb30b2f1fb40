/*
 * Shifts each character within the 96 codes 32 to 127 by a pseudo-random amount, and shifts it
 * back by replaying the same amounts. The file form adds a marked base64 detour for passwords with
 * bytes outside the printable range.
 */
#include "core/password_scrambler.h"

#include <cstdint>

#include "core/base64.h"

namespace {

// Pseudo-random numbers of the scrambler: a 32-bit xorshift from a fixed seed.
class ScrambleSequence {
public:
    // Both directions must draw exactly one number per character, in order, from a fresh object;
    // otherwise the amounts no longer match.
    int next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<int>(state % 96);
    }

private:
    uint32_t state = 0x5EED2A57u;
};

} // namespace

std::string scrambleText(const std::string &text)
{
    ScrambleSequence seq;
    std::string out(text);
    for (char &ch : out) {
        int c = static_cast<uint8_t>(ch);
        int r = seq.next();
        // Adding 64 equals subtracting 32 modulo 96. With c 65 and r 10, 139 % 96 is 43, stored as
        // 75; going back, 75 - 10 + 64 is 129, giving 33 and then 65.
        ch = static_cast<char>(((c + r + 64) % 96) + 32);
    }
    return out;
}

std::string unscrambleText(const std::string &text)
{
    ScrambleSequence seq;
    std::string out(text);
    for (char &ch : out) {
        int c = static_cast<uint8_t>(ch);
        int r = seq.next();
        ch = static_cast<char>((((c - r + 64) % 96 + 96) % 96) + 32);
    }
    return out;
}

std::string passwordFileText(const std::string &password)
{
    for (char ch : password) {
        uint8_t c = static_cast<uint8_t>(ch);
        // 127 itself takes the base64 route, so a password stored directly can't begin with the
        // marker.
        if (c < 32 || c > 126)
            return scrambleText('\x7F' + base64Encode(password));
    }
    return scrambleText(password);
}

std::string passwordFromFileText(const std::string &text)
{
    std::string plain = unscrambleText(text);
    std::string bytes;
    if (!plain.empty() && plain[0] == '\x7F' && base64Decode(plain.substr(1), bytes))
        return bytes;
    return plain;
}
