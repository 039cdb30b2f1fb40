#pragma once
// The Date header of posted articles and sent mail, and the date stamp of the new-groups check.

#include <cstdint>
#include <string>

#include "news/calendar.h"

// The zone suffix of locally dated headers (at most 80 characters): the `time-zone` setting.
extern std::string &timeZoneText;

// "Wed, 5 Jan 1994 09:03:07 GMT" from the network time; with no time server (0) the local clock
// and " " + timeZoneText instead of " GMT".
std::string headerDate();
std::string headerDateFor(int32_t networkSeconds);
std::string formatHeaderDate(const CalendarDate &when, const std::string &zoneSuffix);

// The machine's local date and time of day.
CalendarDate localDate();

// Today's local date as YYMMDD: (year mod 100) * 10000 + month * 100 + day.
int32_t listDateStamp();
int32_t listDateStampFor(const CalendarDate &date);
