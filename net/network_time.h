#pragma once
#include <cstdint>

// Seconds since 1970-01-01 00:00:00 universal time from the network time service, or 0 when no
// time server answered.
int32_t networkTime();
