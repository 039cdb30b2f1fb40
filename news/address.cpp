#include "news/address.h"

namespace {

std::string_view trimBlanks(std::string_view s)
{
    size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos)
        return {};
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// The first address of the text, and in `used` how much of the text it takes with its "," and
// the blanks after it. Reads a view: a scan takes the name of every article's From this way.
ParsedAddress firstAddress(std::string_view text, size_t &used)
{
    std::string name, address;
    // Neither grows past the text, so neither grows a character at a time.
    name.reserve(text.size());
    address.reserve(text.size());
    bool toName = false;
    size_t i = 0, n = text.size();
    while (i < n && text[i] != ',') {
        char c = text[i++];
        if (c == '(') {
            name.clear();
            int depth = 1;
            while (i < n) {
                char d = text[i++];
                if (d == '(')
                    ++depth;
                else if (d == ')' && --depth == 0)
                    break;
                name += d;
            }
        } else if (c == '"') {
            name.clear();
            while (i < n && text[i] != '"')
                name += text[i++];
            if (i < n)
                ++i;
        } else if (c == '<') {
            name += address;
            address.clear();
            while (i < n && text[i] != '>')
                address += text[i++];
            if (i < n)
                ++i;
            toName = true;
        } else if (toName) {
            name += c;
        } else {
            address += c;
        }
    }
    if (i < n)
        ++i;  // the ","
    while (i < n && text[i] == ' ')
        ++i;
    used = i;
    ParsedAddress r;
    r.address = trimBlanks(address).substr(0, pstringMax);
    r.name = trimBlanks(name).substr(0, pstringMax);
    if (r.name.empty())
        r.name = r.address;
    return r;
}

} // namespace

ParsedAddress parseAddress(std::string &text)
{
    size_t used;
    ParsedAddress r = firstAddress(text, used);
    text.erase(0, used);
    return r;
}

PString displayName(std::string_view text)
{
    size_t used;
    return firstAddress(text, used).name;
}

PString addressOf(std::string_view text)
{
    size_t used;
    return firstAddress(text, used).address;
}
