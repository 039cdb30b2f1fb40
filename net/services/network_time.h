#pragma once
// The Time Protocol (RFC 868) over UDP: the current time from the time servers of the network
// configuration, rotating through its four entries. The time is only used for outgoing headers.

#include <cstdint>

constexpr uint16_t timePort = 37;
constexpr int timeTries = 4;
constexpr uint32_t timeWaitMs = 5000;
constexpr uint32_t rfc868Offset = 2208988800u;  // seconds from 1900 to 1970

// Kept for the whole program: the entry of the time-server table (1 to 4) asked first.
extern int timeServerIndex;

// Seconds since 1970-01-01 00:00:00 universal time from the network time service, or 0 when no
// time server answered.
int32_t networkTime();
