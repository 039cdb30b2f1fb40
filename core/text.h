#pragma once
// Text helpers shared by the loaders, the viewer, printing and quoting. Texts are bytes.

#include <cstdint>
#include <string>
#include <string_view>

// A length-prefixed text of at most 255 characters; longer values are cut, never rejected.
using PString = std::string;
constexpr size_t pstringMax = 255;
inline std::string cutText(std::string s, size_t max = pstringMax)
{
    if (s.size() > max)
        s.resize(max);
    return s;
}

// Tab expansion to stops every 8 columns.
std::string expandTabs(std::string_view text);

// Cuts the first n display columns off the text and gives them, tabs counted to the next multiple
// of 8 and expanded to blanks. With n <= 0 nothing is taken: a loop over a text must not ask for 0.
std::string takeColumns(std::string &text, int columns);

// As takeColumns, but when the text is wider than n columns it breaks after the last blank or tab
// that fits (at n columns when there is none).
std::string takeWrapped(std::string &text, int columns);

// Words are separated by blanks.
std::string firstWord(std::string_view text);
std::string afterFirstWord(std::string_view text);  // the rest after the first word and its blanks
std::string takeFirstWord(std::string &text);      // removes the first word and the blanks after it

std::string removeBlanks(std::string_view text);   // deletes every blank and tab
std::string upperCase(std::string_view text);      // ASCII letters only
std::string lowerCase(std::string_view text);
std::string trimLeft(std::string_view text);       // leading blanks and tabs
std::string trimRight(std::string_view text);      // trailing blanks and tabs

// Skips blanks, an optional leading "-" (and blanks after it), decimal digits, trailing blanks;
// what was read is removed from the text. No digits give 0.
long takeInteger(std::string &text);

std::string decimalText(long value);
std::string zeroPadded(long value, int width);
std::string hexByte(uint8_t value);                // two upper-case hexadecimal digits

// IPv4 addresses are held in network byte order: the first octet is the first byte in memory.
using IpAddress = uint32_t;
IpAddress makeAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
// Up to four decimal components separated by '.'; missing components are 0; a text that does not
// begin with a digit gives 0. `used`, when given, receives the number of characters read.
IpAddress parseDotted(std::string_view text, size_t *used = nullptr);
std::string dottedText(IpAddress address);
// Dotted decimal padded with blanks on the right to 15 characters, as the traces write it.
std::string dottedPadded(IpAddress address);
