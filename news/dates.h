#pragma once
// The Date header of posted articles and sent mail, and the date stamp of the new-groups check.

#include <cstdint>
#include <string>
#include <string_view>

#include "news/calendar.h"

// The zone suffix of locally dated headers (at most 80 characters): the `time-zone` setting.
extern std::string &timeZoneText;

// "Wed, 5 Jan 1994 09:03:07 GMT" from the network time; with no time server (0) the local clock
// and " " + timeZoneText instead of " GMT". Mail and news readers accept only a numeric offset or
// one of a few zone names there: a zone text that is neither ("LOCAL", empty, a typing error, a
// line break) gives way to the host's own offset from universal time, "+0100" or "-0500".
std::string headerDate();
std::string headerDateFor(int32_t networkSeconds);
std::string formatHeaderDate(const CalendarDate &when, const std::string &zoneSuffix);

// The machine's local date and time of day, and its offset from universal time when asked.
CalendarDate localDate(long *offsetSeconds = nullptr);

// "+hhmm", "-hhmm", UT, GMT or a North American zone name (EST ... PDT, any letter case).
bool validZoneText(std::string_view zone);
// " " + the zone text (blanks around it dropped) when it is valid, else " " + the numeric offset.
std::string localZoneSuffix(const std::string &zoneText, long offsetSeconds);

// Today's local date as YYMMDD: (year mod 100) * 10000 + month * 100 + day.
int32_t listDateStamp();
int32_t listDateStampFor(const CalendarDate &date);
