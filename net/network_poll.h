#pragma once
#include <cstdint>

// One turn of the stack: every frame waiting is taken through input, each connection's segments,
// timers and pending output are served, and the turn ends in idleHook. Nothing happens while the
// network is down.
void networkPoll();

// Sleeps until a frame or a window event arrives, the deadline passes or a connection's timer
// falls due, whichever comes first.
void networkWait(uint32_t deadline);
