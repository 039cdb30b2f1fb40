/*
 * Finds part numbers in subject lines and checks that a selection holds parts 1 to N once each and
 * in order. uuPartMarker tries the possible brackets and lets markerAt parse each one with number
 * and literal, which move a shared position forward. uuPartOrderError collects the numbers and
 * reports the first problem as text.
 */
#include "mail/uu_part_order.h"

namespace {

// At most five digits are taken, which keeps the value within an int; a sixth digit makes the
// whole number fail.
bool number(std::string_view s, size_t &at, int &value)
{
    size_t from = at;
    value = 0;
    while (at < s.size() && at - from < 5 && s[at] >= '0' && s[at] <= '9')
        value = value * 10 + (s[at++] - '0');
    return at > from && (at == s.size() || s[at] < '0' || s[at] > '9');
}

// Only the subject's letters are folded, so word must be given in lower case. The position moves
// only on a full match, which lets the caller try another form from the same place.
bool literal(std::string_view s, size_t &at, std::string_view word)
{
    if (s.size() - at < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = s[at + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    at += word.size();
    return true;
}

// "(n/N)", "[n/N]" or "(part n of N)" starting at the bracket.
bool markerAt(std::string_view s, size_t at, int &part, int &total)
{
    char close = s[at] == '(' ? ')' : ']';
    ++at;
    if (close == ')' && literal(s, at, "part ")) {
        if (!number(s, at, part) || !literal(s, at, " of ") || !number(s, at, total))
            return false;
    } else if (!number(s, at, part) || !literal(s, at, "/") || !number(s, at, total)) {
        return false;
    }
    // Part 0 is accepted here; uuPartOrderError passes over it.
    return at < s.size() && s[at] == close && total > 0 && part <= total;
}

} // namespace

bool uuPartMarker(std::string_view subject, int &part, int &total)
{
    // The mail form follows the user's subject, so the last one counts; the news form comes
    // before the quoted subject, which may hold numbers of its own, so the first one does.
    for (size_t at = subject.rfind("(part "); at != std::string_view::npos;
         at = at ? subject.rfind("(part ", at - 1) : std::string_view::npos)
        if (markerAt(subject, at, part, total))
            return true;
    // A bracket that holds no marker is skipped: in "[7] prog (02/05)" the first fails for want of
    // a slash, and the second gives 2 and 5. Failed attempts may still write to part and total, so
    // these count only when the result is true.
    for (size_t at = subject.find_first_of("(["); at != std::string_view::npos; at = subject.find_first_of("([", at + 1))
        if (markerAt(subject, at, part, total))
            return true;
    return false;
}

std::string uuPartOrderError(const std::vector<std::string> &subjects)
{
    std::vector<int> parts;
    int total = 0;
    for (const std::string &s : subjects) {
        int p, t;
        if (!uuPartMarker(s, p, t) || p == 0)
            continue;
        if (total && t != total)
            return {};
        total = t;
        parts.push_back(p);
    }
    // A lone part of a larger set is still checked: just "(2/5)" reports part 1 of 5 missing.
    if (parts.size() < 2 && total <= 1)
        return {};
    auto of = [&](int p, const char *what) {
        return "part " + std::to_string(p) + " of " + std::to_string(total) + " " + what;
    };
    // Indexed by part number, hence the extra element; markerAt has ensured that no part exceeds
    // the total.
    std::vector<int> seen(size_t(total) + 1, 0);
    for (int p : parts)
        ++seen[size_t(p)];
    for (int p = 1; p <= total; ++p)
        if (!seen[size_t(p)])
            return of(p, "missing");
    for (int p = 1; p <= total; ++p)
        if (seen[size_t(p)] > 1)
            return of(p, "repeated");
    // By now each number occurs exactly once, so position and number can be compared directly. The
    // order 1, 3, 2 reports part 2 of 3.
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i] != int(i) + 1)
            return of(int(i) + 1, "out of order");
    return {};
}
