/*
 * Callable defaults: a hook nobody has set does nothing instead of throwing.
 */
#include "net/hooks.h"

TextHook trafficHook = [](const std::string &) {};
std::function<bool()> abortHook = [] { return false; };
std::function<void()> idleHook = [] {};
TextHook logHook = [](const std::string &) {};
bool networkUp = false;
