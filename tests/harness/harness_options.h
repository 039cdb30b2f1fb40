#pragma once
// What every harness takes alike after its own options: the frame driver (an argument without a
// leading '-', as NORVANE_PKTDRV) and settings lines (-KEY=VALUE); and its log on stderr.

// True when the argument was one of these and has been applied; otherwise reports it on stderr.
bool applyCommonArgument(const char *argument);

// The stack's log lines to stderr.
void logToStderr();
