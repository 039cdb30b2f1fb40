/*
 * Splits the stack's life into turns: one function does all pending work, the other sleeps until
 * more could be due.
 */
#include "net/network_poll.h"

#include "net/hooks.h"
#include "net/ip/ip.h"
#include "net/tcp/tcp_input.h"
#include "net/tcp/tcp_output.h"
#include "net/tcp/sequence.h"
#include "platform/win/base/activity_wait.h"

void networkPoll()
{
    if (!networkUp)
        return;
    while (ipInputStep()) {
    }
    for (TcpControlBlock *cb : tcpTable) {
        if (!cb || !cb->inUse)
            continue;
        // Input goes first so that output can act on what it changed.
        tcpProcessInput(*cb);
        tcpOutput(*cb);
    }
    idleHook();
}

void networkWait(uint32_t deadline)
{
    uint32_t until = deadline;
    for (TcpControlBlock *cb : tcpTable) {
        if (!cb || !cb->inUse)
            continue;
        // Tick values wrap at 32 bits, hence seqLess instead of a plain comparison.
        if (cb->retransmit.count > 0 && seqLess(cb->retransmitDeadline, until))
            until = cb->retransmitDeadline;
        if (cb->state == tcpSynReceived && seqLess(cb->synReceivedDeadline, until))
            until = cb->synReceivedDeadline;
    }
    waitForActivity(until);
}
