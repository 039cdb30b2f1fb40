#include "net/network_time.h"

// Stand-in until the stack has its time service: there is no time server yet, which callers
// already handle as the "no answer" case.
int32_t networkTime() { return 0; }
