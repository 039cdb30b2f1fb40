#pragma once
// The stack's process-wide hooks and flags. statusHook and errorHook are the core's (core/status.h).

#include <functional>
#include <string>

#include "core/status.h"

extern TextHook trafficHook;                 // "<<<<", ">>>>" or ""; stays a no-op
extern std::function<bool()> abortHook;      // default: false; the news window installs the Cancel flag
extern std::function<void()> idleHook;       // every wait of the stack ends in it; start-up: pumpMessages
extern TextHook logHook;                     // the stack's log output; start-up: logLine

extern bool networkUp;
