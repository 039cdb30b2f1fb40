#include "net/network_poll.h"

#include "net/hooks.h"
#include "net/ip/ip.h"

void networkPoll()
{
    while (ipInputStep()) {
    }
    idleHook();
}
