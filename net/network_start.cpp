#include "net/network_start.h"

#include "net/hooks.h"

// Stand-in until the stack exists: the start succeeds and does nothing.
bool networkStart(const std::string &) { return true; }

void networkStop() { networkUp = false; }
