/*
 * Builds the Date header text and the YYMMDD stamp. Both work from a CalendarDate, filled either
 * from the local clock by localDate or from a count of seconds by headerDateFor, and the
 * formatting functions only turn it into text or a number. The zone suffix follows the source:
 * network time is written as GMT, local time with the configured zone or the host's offset.
 */
#include "news/dates.h"

#include <ctime>

#include "core/settings.h"
#include "core/text.h"
#include "net/services/network_time.h"

// A reference to the setting itself, so a change to either is seen through both.
std::string &timeZoneText = settings.timeZone;

namespace {

// Division and remainder rounded down, so that a time before 1970 still gives a proper date.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
// The result has the sign of b: floorMod(-1, 60) is 59, where % would give -1.
int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

} // namespace

std::string formatHeaderDate(const CalendarDate &when, const std::string &zoneSuffix)
{
    // Values outside the name tables fall back to Sunday and January, so the lookups stay within
    // bounds.
    int wd = when.weekday >= 0 && when.weekday <= 6 ? when.weekday : 0;
    int mo = when.month >= 1 && when.month <= 12 ? when.month : 1;
    return std::string(weekdayNames[wd]) + ", " + decimalText(when.day) + " " + monthNames[mo] + " " +
           zeroPadded(when.year, 4) + " " + zeroPadded(when.hour, 2) + ":" + zeroPadded(when.minute, 2) + ":" +
           zeroPadded(when.second, 2) + zoneSuffix;
}

bool validZoneText(std::string_view zone)
{
    if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
        for (size_t i = 1; i < 5; ++i)
            if (zone[i] < '0' || zone[i] > '9')
                return false;
        // The tens digit of the minutes: "+0530" passes and "+0160" does not.
        return zone[3] <= '5';
    }
    static const char *const names[] = {"UT", "GMT", "EST", "EDT", "CST", "CDT", "MST", "MDT", "PST", "PDT"};
    std::string upper = upperCase(zone);
    for (const char *name : names)
        if (upper == name)
            return true;
    return false;
}

std::string numericZone(long offsetSeconds)
{
    char sign = offsetSeconds < 0 ? '-' : '+';
    // The sign is split off first, so the divisions work on a positive value: -18000 gives 300
    // minutes and "-0500".
    long minutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
    return std::string(1, sign) + zeroPadded(minutes / 60 % 100, 2) + zeroPadded(minutes % 60, 2);
}

std::string localZoneSuffix(const std::string &zoneText, long offsetSeconds)
{
    std::string zone = trimRight(trimLeft(cutText(zoneText, 80)));
    // The zone is used as typed, since validZoneText upper-cases only its own copy.
    return " " + (validZoneText(zone) ? zone : numericZone(offsetSeconds));
}

CalendarDate localDate(long *offsetSeconds)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    if (offsetSeconds)
        *offsetSeconds = tm.tm_gmtoff;
    CalendarDate d;
    d.year = static_cast<int16_t>(tm.tm_year + 1900);
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.weekday = tm.tm_wday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    d.second = tm.tm_sec;
    return d;
}

std::string headerDateFor(int32_t t)
{
    // Zero stands for no network time, not for the first second of 1970.
    if (t == 0) {
        long offset = 0;
        CalendarDate now = localDate(&offset);
        return formatHeaderDate(now, localZoneSuffix(timeZoneText, offset));
    }
    CalendarDate d;
    // For 757704600 this gives 17:30:00 on day 8769. For -1 it gives 23:59:59 on day -1, which is
    // 31 December 1969.
    d.second = int(floorMod(t, 60));
    d.minute = int(floorMod(floorDiv(t, 60), 60));
    d.hour = int(floorMod(floorDiv(t, 3600), 24));
    int64_t days = floorDiv(t, 86400);
    int month, day, year;
    calendarDate(static_cast<int32_t>(days + julianDay1970), month, day, year);
    d.year = static_cast<int16_t>(year);
    d.month = month;
    d.day = day;
    // Day 0 was a Thursday, number 4 when Sunday is 0; 8769 + 4 leaves 2, a Tuesday.
    d.weekday = int(floorMod(days + 4, 7));
    return formatHeaderDate(d, " GMT");
}

std::string headerDate() { return headerDateFor(networkTime()); }

int32_t listDateStampFor(const CalendarDate &date)
{
    // The remainder keeps the sign of the year, so a negative one is lifted into 0..99. 5 January
    // 1994 gives 940105.
    int year = date.year % 100;
    if (year < 0)
        year += 100;
    return int32_t(year) * 10000 + date.month * 100 + date.day;
}

int32_t listDateStamp() { return listDateStampFor(localDate()); }
