#pragma once
// Status, progress and error services. The protocol code reports only through the two hooks;
// the frame window installs its own procedures when it is constructed.

#include <cstdint>
#include <functional>
#include <string>

using TextHook = std::function<void(const std::string &)>;

extern TextHook statusHook;   // default: nothing
extern TextHook errorHook;    // default: passes the text to statusHook

void showStatus(const std::string &text);
void showError(const std::string &text);

// Reads the first blank-delimited word of the reply as a decimal number (unreadable: 0); when it
// differs from the expected code, shows the reply with showError and gives true (failure).
bool expectReply(const std::string &reply, int expected);

// A counter on the status line, refreshed at most every 500 ms and never in the first half second.
void startProgress(const std::string &label);
void progressTick();
// Counts that many steps at once with one reading of the clock, for loops whose steps are too
// quick to be worth a reading each.
void progressTicks(uint32_t steps);
void endProgress();
