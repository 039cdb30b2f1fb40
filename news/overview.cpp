/*
 * Splits tab-separated overview lines into fields as their pieces arrive, and header lines into a
 * number and a value. The place in an overview line is carried from one feed to the next in
 * current, so clear must run between lines; without it the next line's text is appended to the
 * last field reached.
 */
#include "news/overview.h"

#include "core/text.h"

namespace {

bool keptField(int i)
{
    return i == OverviewFields::number || i == OverviewFields::subject || i == OverviewFields::from ||
           i == OverviewFields::date || i == OverviewFields::lines;
}

// A decimal article number, within 32 bits; anything else reads as 0.
int32_t decimalNumber(std::string_view text, size_t &used)
{
    int64_t n = 0;
    used = 0;
    while (used < text.size() && text[used] >= '0' && text[used] <= '9') {
        n = n * 10 + (text[used] - '0');
        // The limit is tested at each digit, so n cannot outgrow 64 bits. For 2147483648 used
        // stays at 9, on the digit that went over.
        if (n > INT32_MAX)
            return 0;
        ++used;
    }
    return static_cast<int32_t>(n);
}

} // namespace

void OverviewFields::clear()
{
    for (std::string &v : values)
        v.clear();
    current = 0;
}

void OverviewFields::feed(std::string_view piece)
{
    while (!piece.empty()) {
        size_t tab = piece.find('\t');
        std::string_view part = piece.substr(0, tab);
        if (current < fieldCount && keptField(current)) {
            std::string &v = values[current];
            if (v.size() < pstringMax)
                v.append(part.substr(0, pstringMax - v.size()));
        }
        // Without a tab the field may go on in the next piece, so current stays: "12\tRe: a" and
        // then "bc\t" give the subject "Re: abc".
        if (tab == std::string_view::npos)
            return;
        ++current;
        piece.remove_prefix(tab + 1);
    }
}

int32_t OverviewFields::articleNumber() const
{
    std::string_view text = values[number];
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    size_t used;
    int32_t n = decimalNumber(text, used);
    // Trailing blanks are allowed, nothing else.
    for (size_t i = used; i < text.size(); ++i)
        if (text[i] != ' ')
            return 0;
    return used ? n : 0;
}

HeaderLine parseHeaderLine(std::string_view line)
{
    HeaderLine h;
    size_t used;
    h.number = decimalNumber(line, used);
    if (!used)
        h.number = 0;
    line.remove_prefix(used);
    size_t text = line.find_first_not_of(' ');
    if (text != std::string_view::npos)
        h.value = std::string(line.substr(text, pstringMax));
    return h;
}

std::string_view xhdrValue(std::string_view value) { return value == "(none)" ? std::string_view() : value; }
