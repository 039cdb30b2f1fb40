#include "net/network_poll.h"

#include "net/hooks.h"

void networkPoll() { idleHook(); }
