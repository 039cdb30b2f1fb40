#pragma once
// Calendar arithmetic through Julian day numbers (Gregorian calendar from 15 October 1582, Julian
// calendar before it), and the conversion of a header date text into seconds.

#include <cstdint>
#include <string_view>

struct CalendarDate {
    int16_t year = 0;
    int month = 1, day = 1;
    int weekday = 0;  // 0 = Sunday
    int hour = 0, minute = 0, second = 0;
};

extern const char *const weekdayNames[7];   // "Sun" .. "Sat"
extern const char *const monthNames[13];    // index 1..12: "Jan" .. "Dec"

constexpr int32_t julianDay1970 = 2440588;  // 1 January 1970

// Year 0 does not exist: it is noted in the protocol log and computed as if it did.
int32_t julianDay(int month, int day, int year);
void calendarDate(int32_t jd, int &month, int &day, int &year);

// Seconds since 1970-01-01 00:00:00 of a Date header text, in either the day-first form
// ("Tue, 04 Jan 94 17:30:00 GMT") or the month-first form ("Jan 4 17:30:00 1994"). Zones are
// ignored; 0 for an empty text; a text of neither form gives whatever its parts read as.
int32_t parseHeaderDate(std::string_view text);
