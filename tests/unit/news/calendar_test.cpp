#include <cctype>
#include <cstdio>
#include <ctime>
#include <random>
#include <regex>

#include <gtest/gtest.h>

#include "core/settings.h"
#include "news/calendar.h"
#include "news/dates.h"

namespace {

// The calendar the routines follow: Julian up to 4 October 1582, Gregorian from the next day,
// 15 October 1582.
bool leapYear(int y) { return y <= 1582 ? y % 4 == 0 : (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int monthLength(int y, int m)
{
    static const int days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : days[m];
}

} // namespace

// Walks every day from 1 January of year 1 (Julian day 1721424) to 31 December 9999, counting
// the days one by one, and checks both routines on each.
TEST(Calendar, EveryDateOfYears1To9999)
{
    int32_t jd = 1721424;
    int mismatches = 0;
    for (int y = 1; y <= 9999; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= monthLength(y, m); ++d) {
                if (y == 1582 && m == 10 && d == 5)
                    d = 15;  // the ten days that were skipped
                int cm, cd, cy;
                calendarDate(jd, cm, cd, cy);
                if (julianDay(m, d, y) != jd || cm != m || cd != d || cy != y) {
                    if (++mismatches < 10)
                        ADD_FAILURE() << y << "-" << m << "-" << d << " jd " << jd << ": julianDay "
                                      << julianDay(m, d, y) << ", calendarDate " << cy << "-" << cm << "-" << cd;
                }
                ++jd;
            }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(jd, 1721424 + 3652061);  // 9999 years, 10 days fewer
    EXPECT_EQ(julianDay(1, 1, 1970), 2440588);
    EXPECT_EQ(julianDay(10, 15, 1582), 2299161);
    EXPECT_EQ(julianDay(10, 4, 1582), 2299160);
}

TEST(Calendar, NegativeYears)
{
    // There is no year 0: 1 BC is year -1, directly before 1 January of year 1.
    EXPECT_EQ(julianDay(12, 31, -1), 1721423);
    int m, d, y;
    calendarDate(1721423, m, d, y);
    EXPECT_EQ(y * 10000 + m * 100 + d, -1 * 10000 + 12 * 100 + 31);
}

TEST(HeaderDate, NetworkTimeFormats)
{
    struct Case {
        int32_t t;
        const char *text;
    } cases[] = {
        {757386187, "Sat, 1 Jan 1994 01:03:07 GMT"},
        {757760587, "Wed, 5 Jan 1994 09:03:07 GMT"},
        {1, "Thu, 1 Jan 1970 00:00:01 GMT"},
        {-1, "Wed, 31 Dec 1969 23:59:59 GMT"},
        {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
        {INT32_MAX, "Tue, 19 Jan 2038 03:14:07 GMT"},
        {INT32_MIN, "Fri, 13 Dec 1901 20:45:52 GMT"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(headerDateFor(c.t), c.text);

    // Against the C library over the whole 32-bit range.
    std::mt19937 rng(5);
    for (int i = 0; i < 20000; ++i) {
        int32_t t = int32_t(rng());
        if (t == 0)
            continue;
        std::time_t tt = t;
        std::tm tm{};
        gmtime_r(&tt, &tm);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s, %d %s %04d %02d:%02d:%02d GMT", weekdayNames[tm.tm_wday], tm.tm_mday,
                      monthNames[tm.tm_mon + 1], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
        ASSERT_EQ(headerDateFor(t), buf) << t;
        // And back: a header date text of ours parses to the same seconds.
        ASSERT_EQ(parseHeaderDate(buf), t) << buf;
    }
}

TEST(HeaderDate, LocalDateWithZoneText)
{
    std::string saved = settings.timeZone;
    const std::regex shape(R"(^(Sun|Mon|Tue|Wed|Thu|Fri|Sat), [1-9][0-9]? (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9])");
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    long off = tm.tm_gmtoff;
    char numeric[24];
    std::snprintf(numeric, sizeof numeric, " %c%02ld%02ld", off < 0 ? '-' : '+', std::labs(off) / 3600,
                  std::labs(off) / 60 % 60);
    // A zone text a mail or news reader would not take gives way to the host's numeric offset.
    struct Case {
        std::string zone;
        std::string suffix;
    } cases[] = {{"LOCAL", numeric},          {"EST", " EST"},  {"", numeric},
                 {" gmt ", " gmt"},           {"+0530", " +0530"}, {"-1200", " -1200"},
                 {"+0560", numeric},          {"+053", numeric},   {"EST\r\nBcc: x@y", numeric},
                 {std::string(100, 'Z'), numeric}};
    for (const Case &c : cases) {
        settings.timeZone = c.zone;
        std::string text = headerDate();  // no time server: the local clock
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, shape)) << text;
        EXPECT_EQ(text.substr(m.length(0)), c.suffix) << c.zone;
        // The local time of day, not universal time.
        int64_t local = int64_t(std::time(nullptr)) + off;
        EXPECT_LE(std::llabs(parseHeaderDate(text) - local), 5) << text;
    }
    settings.timeZone = saved;
    EXPECT_EQ(timeZoneText, saved);

    // The offset itself, whatever the host's zone.
    EXPECT_EQ(localZoneSuffix("LOCAL", 19800), " +0530");
    EXPECT_EQ(localZoneSuffix("", -18000), " -0500");
    EXPECT_EQ(localZoneSuffix("bogus", 0), " +0000");
    EXPECT_EQ(localZoneSuffix("PDT", 3600), " PDT");

    CalendarDate d;
    d.year = 5;
    d.month = 3;
    d.day = 9;
    d.weekday = 2;
    d.hour = 7;
    EXPECT_EQ(formatHeaderDate(d, " X"), "Tue, 9 Mar 0005 07:00:00 X");
}

TEST(HeaderDate, ParseBothForms)
{
    const int32_t jan4 = 757704600;  // 4 January 1994 17:30:00
    struct Case {
        const char *text;
        int32_t seconds;
    } cases[] = {
        {"Tue, 04 Jan 94 17:30:00 GMT", jan4},
        {"04 Jan 1994 17:30", jan4},
        {"Jan 4 17:30:00 1994", jan4},
        {"Tue Jan  4 17:30:00 1994", jan4},
        {"TUESDAY,\t4 JANUARY 1994 17:30:00 -0500", jan4},
        {"4 jan 1994 17:30:00 (EST)", jan4},
        {"4 Jan 1994 17", jan4 - 30 * 60},
        {"", 0},
        {"4 Jan 90 00:00:00", 631411200},         // 1990
        {"4 Xyz 1994 17:30:00", jan4},            // an unknown month reads as January
        {"4 Dec 1994 17:30:00", jan4 + 334 * 86400},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseHeaderDate(c.text), c.seconds) << c.text;
    // Two-digit years: 89 is 2089 (after 2038 the 32-bit seconds wrap), 90 is 1990.
    EXPECT_EQ(parseHeaderDate("1 Jan 89"), parseHeaderDate("1 Jan 2089"));
    EXPECT_EQ(parseHeaderDate("1 Jan 90"), parseHeaderDate("1 Jan 1990"));
    EXPECT_EQ(parseHeaderDate("1 Jan 00"), parseHeaderDate("1 Jan 2000"));
    // Huge numbers wrap quietly.
    (void)parseHeaderDate("99999999999999999999 jan 99999999999999 99999999:9999999:99999999");
    (void)parseHeaderDate("-5 jan -2000 -1:-1:-1");
}

TEST(HeaderDate, ListDateStamp)
{
    CalendarDate d;
    d.year = 2001;
    d.month = 3;
    d.day = 3;
    EXPECT_EQ(listDateStampFor(d), 10303);  // the year's leading zero is lost
    d.year = 1994;
    d.month = 1;
    d.day = 5;
    EXPECT_EQ(listDateStampFor(d), 940105);
    d.year = 2000;
    d.month = 12;
    d.day = 31;
    EXPECT_EQ(listDateStampFor(d), 1231);

    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    int32_t expected = (tm.tm_year + 1900) % 100 * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    EXPECT_EQ(listDateStamp(), expected);
}
