/*
 * Cuts, wraps, trims and converts byte texts, and turns IPv4 addresses into text and back. Column
 * work rests on fitBytes, which measures, and expandTabs, which replaces tabs; takeWrapped falls
 * back on takeColumns when it finds no place to break. The take functions shorten the caller's
 * text, so repeated calls walk through it, while the others leave their input alone. No state is
 * kept between calls.
 */
#include "core/text.h"

#include <cstdio>
#include <cstring>

std::string expandTabs(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 32);
    // The runs between tabs are copied whole: item lists expand a tab or two in every line.
    size_t from = 0;
    for (size_t tab; (tab = text.find('\t', from)) != std::string_view::npos; from = tab + 1) {
        out.append(text.data() + from, tab - from);
        // The output holds no tabs, so its size is the current column: at column 3 a tab adds 5
        // blanks, at column 8 a full 8.
        out.append(8 - out.size() % 8, ' ');
    }
    out.append(text.data() + from, text.size() - from);
    return out;
}

namespace {

// How many bytes of the text fit into `columns` display columns; widthOut gets their width.
size_t fitBytes(const std::string &text, int columns, int *widthOut)
{
    int col = 0;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        // Must agree with the stops of expandTabs, or the measured width would differ from the
        // expanded text: a tab at column 3 leads to 8 in both.
        int next = text[i] == '\t' ? (col / 8 + 1) * 8 : col + 1;
        if (next > columns)
            break;
        col = next;
    }
    if (widthOut)
        *widthOut = col;
    return i;
}

} // namespace

std::string takeColumns(std::string &text, int columns)
{
    if (columns < 0)
        columns = 0;
    size_t n = fitBytes(text, columns, nullptr);
    // A tab that straddles the limit is expanded: the part that fits is taken, the rest stays.
    std::string head = expandTabs(text.substr(0, n));
    std::string rest = text.substr(n);
    // With "abc", a tab and "x" cut at 5 columns, the tab would reach column 8. The head becomes
    // "abc" and 2 blanks, and the rest starts with the other 3 blanks before "x", so the two
    // pieces together keep the tab's width.
    if (!rest.empty() && rest[0] == '\t' && static_cast<int>(head.size()) < columns) {
        int tabEnd = (static_cast<int>(head.size()) / 8 + 1) * 8;
        int left = tabEnd - columns;
        head.append(columns - head.size(), ' ');
        rest = std::string(left, ' ') + rest.substr(1);
    }
    text = rest;
    return head;
}

std::string takeWrapped(std::string &text, int columns)
{
    int width = 0;
    size_t n = fitBytes(text, columns, &width);
    if (n >= text.size())
        return takeColumns(text, columns);
    size_t brk = std::string::npos;
    // The search runs backwards from the limit, and the blank found stays with the head, so the
    // next piece starts after it. "hello world" at 8 columns fits "hello wo", breaks at 6 and
    // gives "hello " and "world".
    for (size_t i = n; i-- > 0;)
        if (text[i] == ' ' || text[i] == '\t') {
            brk = i + 1;
            break;
        }
    if (brk == std::string::npos || brk == 0)
        return takeColumns(text, columns);
    std::string head = expandTabs(text.substr(0, brk));
    text.erase(0, brk);
    return head;
}

std::string firstWord(std::string_view text)
{
    size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos)
        return {};
    size_t j = text.find(' ', i);
    return std::string(text.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
}

std::string afterFirstWord(std::string_view text)
{
    size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos)
        return {};
    size_t j = text.find(' ', i);
    if (j == std::string_view::npos)
        return {};
    size_t k = text.find_first_not_of(' ', j);
    return k == std::string_view::npos ? std::string() : std::string(text.substr(k));
}

std::string takeFirstWord(std::string &text)
{
    // The word is copied out first, because the next step overwrites the text it is read from.
    std::string w = firstWord(text);
    text = afterFirstWord(text);
    return w;
}

std::string removeBlanks(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t')
            out += c;
    return out;
}

std::string upperCase(std::string_view text)
{
    std::string out(text);
    // Plain range tests keep the result independent of the locale and leave bytes above 127 as
    // they are.
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string lowerCase(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string trimLeft(std::string_view text)
{
    size_t i = text.find_first_not_of(" \t");
    return i == std::string_view::npos ? std::string() : std::string(text.substr(i));
}

std::string trimRight(std::string_view text)
{
    size_t i = text.find_last_not_of(" \t");
    return i == std::string_view::npos ? std::string() : std::string(text.substr(0, i + 1));
}

long takeInteger(std::string &text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
        while (i < text.size() && text[i] == ' ')
            ++i;
    }
    long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // From this bound on, digits are still consumed but no longer counted, so the value stops
        // growing and the text left over is still right: 123456789012345 gives 123456789012 and
        // removes all 15 digits.
        if (value < 100000000000L)
            value = value * 10 + (text[i] - '0');
        ++i;
    }
    while (i < text.size() && text[i] == ' ')
        ++i;
    text.erase(0, i);
    return negative ? -value : value;
}

std::string decimalText(long value) { return std::to_string(value); }

std::string zeroPadded(long value, int width)
{
    char buf[32];
    // The width is a minimum and counts a minus sign: 7 at width 2 gives "07", while 123 stays
    // "123".
    std::snprintf(buf, sizeof buf, "%0*ld", width, value);
    return buf;
}

std::string hexByte(uint8_t value)
{
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", value);
    return buf;
}

IpAddress makeAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    uint8_t bytes[4] = {a, b, c, d};
    IpAddress v;
    // Copying the bytes in order gives the same memory layout on any host; shifting them together
    // would depend on its byte order.
    std::memcpy(&v, bytes, 4);
    return v;
}

IpAddress parseDotted(std::string_view text, size_t *used)
{
    uint8_t bytes[4] = {0, 0, 0, 0};
    size_t i = 0;
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        if (used)
            *used = 0;
        return 0;
    }
    for (int part = 0; part < 4; ++part) {
        unsigned v = 0;
        bool digits = false;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            v = v * 10 + unsigned(text[i] - '0');
            // Held here so that a long run of digits cannot wrap the number around; the digits are
            // still read and count towards the length.
            if (v > 0xFFFF)
                v = 0xFFFF;
            digits = true;
            ++i;
        }
        if (!digits)
            break;
        bytes[part] = static_cast<uint8_t>(v);
        // A full stop continues the address only when a digit follows it.
        if (part < 3 && i + 1 < text.size() && text[i] == '.' && text[i + 1] >= '0' && text[i + 1] <= '9')
            ++i;
        else
            break;
    }
    // A full stop without a digit after it is not counted: "10.1." reads 4 characters and gives
    // 10.1.0.0.
    if (used)
        *used = i;
    IpAddress v;
    std::memcpy(&v, bytes, 4);
    return v;
}

std::string dottedText(IpAddress address)
{
    uint8_t b[4];
    std::memcpy(b, &address, 4);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return buf;
}

std::string dottedPadded(IpAddress address)
{
    std::string s = dottedText(address);
    // dottedText gives at most 15 characters, so this unsigned subtraction cannot wrap; a longer
    // text would ask for a huge number of blanks.
    s.append(15 - s.size(), ' ');
    return s;
}
