#pragma once
#include <cstdint>
#include <functional>

// The system tick count: milliseconds in 32 bits, wrapping about every 49.7 days. Deadlines are
// compared by the signed 32-bit difference, so a deadline across the wrap still works.

uint32_t getTickCount();

// True when the deadline has been reached: deadline - now, as a signed 32-bit number, is <= 0.
inline bool deadlinePassed(uint32_t deadline, uint32_t now)
{
    return static_cast<int32_t>(deadline - now) <= 0;
}
inline bool deadlinePassed(uint32_t deadline) { return deadlinePassed(deadline, getTickCount()); }

// Milliseconds until the deadline, 0 when it has passed.
uint32_t msUntil(uint32_t deadline);

// The counter starts at NORVANE_CLOCK_START (default: the milliseconds since the machine started)
// when the process first reads it. Tests replace the source with a clock of their own; an empty
// function restores the real one.
void setTickSource(std::function<uint32_t()> source);
