#include "news/address.h"

namespace {

std::string trimBlanks(const std::string &s)
{
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

} // namespace

ParsedAddress parseAddress(std::string &text)
{
    std::string name, address;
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
    text.erase(0, i);
    ParsedAddress r;
    r.address = cutText(trimBlanks(address));
    r.name = cutText(trimBlanks(name));
    if (r.name.empty())
        r.name = r.address;
    return r;
}

PString displayName(std::string_view text)
{
    std::string copy(text);
    return parseAddress(copy).name;
}

PString addressOf(std::string_view text)
{
    std::string copy(text);
    return parseAddress(copy).address;
}
