#pragma once
#include <cstdint>

// Every wait of the program sleeps here until something may have changed: a registered file
// descriptor becomes readable (a socket, a frame driver's wake-up, the display connection), the
// deadline passes, or a short slice ends (so work posted inside the process is never held up
// long). Nothing spins.

void registerWakeFd(int fd);
void unregisterWakeFd(int fd);

// Sleeps until a registered descriptor (or `extraFd`, when >= 0) is readable, the tick-count
// deadline passes, or at most `sliceMs` milliseconds. Gives true when a descriptor was readable.
bool waitForActivity(uint32_t deadline, int extraFd = -1, int sliceMs = 20);
