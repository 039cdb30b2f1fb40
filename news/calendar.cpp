/*
 * Converts between calendar dates and day numbers, and reads a Date header text into seconds since
 * 1970. Both day conversions change calendar at 15 October 1582. parseHeaderDate first evens out
 * case and separators, then takes words and numbers off the text through a DateText cursor in the
 * order its form dictates, and hands the date to julianDay. A malformed text is not refused: parts
 * that cannot be read fall back to default values.
 */
#include "news/calendar.h"

#include <cmath>
#include <string>

#include "core/debug_log.h"

const char *const weekdayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const monthNames[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

// trunc of a double, kept in 64 bits so that no value of a 32-bit input overflows.
int64_t truncated(double v) { return static_cast<int64_t>(std::trunc(v)); }

} // namespace

int32_t julianDay(int month, int day, int year)
{
    if (year == 0)
        protocolLog("there is no year zero.");
    // Year -1 becomes 0 and -2 becomes -1, so that the years before year 1 join it without a gap.
    int64_t y = year < 0 ? int64_t(year) + 1 : year;
    int64_t jy, jm;
    // The year is counted from March, which puts the leap day at its end: January and February
    // become months 14 and 15 of the year before.
    if (month > 2) {
        jy = y;
        jm = int64_t(month) + 1;
    } else {
        jy = y - 1;
        jm = int64_t(month) + 13;
    }
    // For 1 January 1970, jy is 1969 and jm 14: 719177 + 428 + 1 + 1720995 = 2440601, still
    // without the Gregorian correction.
    int64_t jd = truncated(365.25 * double(jy)) + truncated(30.6001 * double(jm)) + day + 1720995;
    // The date is packed into one number for comparing; 15 October 1582 gives 15 + 31 * (10 + 12 *
    // 1582) = 588829. For 1970 the correction is 2 - 19 + 4 = -13, which leads to 2440588.
    if (int64_t(day) + 31 * (int64_t(month) + 12 * y) >= 588829) {
        int64_t ja = truncated(0.01 * double(jy));
        jd += 2 - ja + truncated(0.25 * double(ja));
    }
    return static_cast<int32_t>(static_cast<uint32_t>(jd));
}

void calendarDate(int32_t jd, int &month, int &day, int &year)
{
    int64_t ja = jd;
    // 2299161 is julianDay of 15 October 1582. From there on the correction is taken back: 2440588
    // gives alpha 15 and ja 2440588 + 1 + 15 - 3 = 2440601.
    if (jd >= 2299161) {
        int64_t alpha = truncated((double(int64_t(jd) - 1867216) - 0.25) / 36524.25);
        ja = int64_t(jd) + 1 + alpha - truncated(0.25 * double(alpha));
    }
    // Continuing with 2440588: jb is 2442125, jc 6685, jdd 2441696 and je 14, so the day is 429 -
    // 428 = 1, the month 13 folds to 1 and the year is 6685 - 4715 = 1970.
    int64_t jb = ja + 1524;
    int64_t jc = truncated(6680.0 + (double(jb - 2439870) - 122.1) / 365.25);
    int64_t jdd = 365 * jc + truncated(0.25 * double(jc));
    int64_t je = truncated(double(jb - jdd) / 30.6001);
    day = static_cast<int>(jb - jdd - truncated(30.6001 * double(je)));
    int64_t m = je - 1;
    if (m > 12)
        m = je - 13;
    month = static_cast<int>(m);
    int64_t yr = m > 2 ? jc - 4716 : jc - 4715;
    if (yr == 0)
        yr = -1;
    year = static_cast<int>(yr);
}

namespace {

// A date text being read: every word and number skips the blanks in front of it.
struct DateText {
    std::string s;
    size_t p = 0;

    void skipBlanks()
    {
        while (p < s.size() && s[p] == ' ')
            ++p;
    }
    std::string word()
    {
        skipBlanks();
        size_t b = p;
        while (p < s.size() && s[p] != ' ')
            ++p;
        return s.substr(b, p - b);
    }
    int32_t number() { return readNumber(s, p); }

    // An optional "-" and decimal digits, in wrapping 32-bit arithmetic; anything else reads as 0
    // and stays.
    static int32_t readNumber(const std::string &t, size_t &i)
    {
        while (i < t.size() && t[i] == ' ')
            ++i;
        size_t j = i;
        bool negative = j < t.size() && t[j] == '-';
        if (negative)
            ++j;
        // Checked before i moves past the sign, so a "-" without digits is left for the next read.
        if (j >= t.size() || t[j] < '0' || t[j] > '9')
            return 0;
        uint32_t v = 0;
        while (j < t.size() && t[j] >= '0' && t[j] <= '9')
            v = v * 10 + uint32_t(t[j++] - '0');
        i = j;
        return static_cast<int32_t>(negative ? 0u - v : v);
    }
};

bool isLetter(char c) { return c >= 'a' && c <= 'z'; }

// 1..12 for a lower-case three-letter month name, else 0.
int monthIndex(std::string_view word)
{
    for (int m = 1; m <= 12; ++m) {
        const char *name = monthNames[m];
        if (word.size() == 3 && word[0] == name[0] - 'A' + 'a' && word[1] == name[1] && word[2] == name[2])
            return m;
    }
    return 0;
}

// The first three characters of the first word.
std::string_view firstThree(std::string_view s)
{
    size_t n = 0;
    while (n < s.size() && n < 3 && s[n] != ' ')
        ++n;
    return s.substr(0, n);
}

} // namespace

int32_t parseHeaderDate(std::string_view text)
{
    DateText t;
    t.s.reserve(text.size());
    for (char c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (c == ',' || c == '\t')
            c = ' ';
        t.s += c;
    }
    if (t.s.empty())
        return 0;
    // A leading weekday goes with the blanks after it; a leading month name stays, so that
    // "Jan 4 17:30:00 1994" is read in the month-first form.
    if (isLetter(t.s[0]) && monthIndex(firstThree(t.s)) == 0) {
        t.word();
        t.skipBlanks();
    }
    int32_t day, year;
    std::string monthWord, timeWord;
    // A digit here means day, month, year, time; a letter means month, day, time, year.
    if (t.p >= t.s.size() || !isLetter(t.s[t.p])) {
        day = t.number();
        monthWord = t.word();
        year = t.number();
        timeWord = t.word();
    } else {
        monthWord = t.word();
        day = t.number();
        timeWord = t.word();
        year = t.number();
    }
    // Only three letters count, so "january" matches too; an unknown month is taken as January.
    int month = monthIndex(monthWord.substr(0, 3));
    if (month == 0)
        month = 1;
    // Two-digit years cover 1990 to 2089: 94 becomes 1994 and 5 becomes 2005.
    if (year < 100)
        year = year >= 90 ? year + 1900 : int32_t(uint32_t(year) + 2000u);
    size_t i = 0;
    int32_t hour = DateText::readNumber(timeWord, i), minute = 0, second = 0;
    // Each part is read only after a colon, so "17:30" leaves the seconds at 0.
    if (i < timeWord.size() && timeWord[i] == ':') {
        minute = DateText::readNumber(timeWord, ++i);
        if (i < timeWord.size() && timeWord[i] == ':')
            second = DateText::readNumber(timeWord, ++i);
    }
    // Unsigned arithmetic wraps instead of overflowing, and a date before 1970 comes out negative.
    // 4 January 1994 17:30:00 is day 8769, which gives 757704600.
    uint32_t r = uint32_t(julianDay(month, day, year)) - uint32_t(julianDay1970);
    r = ((r * 24u + uint32_t(hour)) * 60u + uint32_t(minute)) * 60u + uint32_t(second);
    return static_cast<int32_t>(r);
}
