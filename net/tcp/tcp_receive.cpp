#include "net/tcp/tcp.h"

#include "net/network_poll.h"
#include "platform/win/base/tick_count.h"

namespace {
// States in which the peer may still send bytes.
bool moreMayCome(const TcpControlBlock &cb)
{
    switch (cb.state) {
    case tcpSynSent:
    case tcpSynReceived:
    case tcpEstablished:
    case tcpFinWait1:
    case tcpFinWait2:
        return true;
    default:
        return false;
    }
}
} // namespace

void tcpWindowOpened(TcpControlBlock &cb)
{
    const uint16_t unread = cb.receive.waiting();
    cb.rcvWnd = cb.receiveWindowSize > unread ? static_cast<uint16_t>(cb.receiveWindowSize - unread) : 0;
    if (cb.windowReduced && cb.rcvWnd >= cb.windowThreshold) {
        cb.windowReduced = 0;
        cb.ackNeeded = 1;
    } else if (cb.advertisedWindow < cb.receiveWindowSize / 2 && cb.rcvWnd >= cb.receiveWindowSize / 2 &&
               cb.state == tcpEstablished) {
        // A peer that avoids small windows sends nothing into one below half of the largest it
        // has seen (the threshold may be smaller): it hears when the window is past that half.
        cb.ackNeeded = 1;
    }
}

uint16_t tcpReceive(TcpControlBlock &cb, char *destination, uint16_t maxLength, bool lineMode,
                    uint16_t deadlineSeconds, TcpReceiveStatus &status, bool consume, const StopTest &stop)
{
    const uint32_t deadline = getTickCount() + 1000u * deadlineSeconds;
    uint16_t stored = 0;
    for (;;) {
        if (lineMode) {
            const LineStep step = cb.receive.takeLine(destination, maxLength, stored, moreMayCome(cb));
            tcpWindowOpened(cb);
            if (step != LineStep::needMore) {
                status = step == LineStep::found ? tcpLineFound : tcpLimitReached;
                return stored;
            }
        } else if (cb.receive.waiting() > 0) {
            stored = cb.receive.read(destination, maxLength, consume);
            tcpWindowOpened(cb);
            status = stored == maxLength ? tcpLimitReached : tcpLineFound;
            return stored;
        }
        const uint16_t before = cb.receive.waiting();
        const uint8_t stateBefore = cb.state;
        networkPoll();
        if (cb.receive.waiting() != before || cb.state != stateBefore)
            continue;
        if (cb.receive.waiting() == 0 && !moreMayCome(cb)) {
            status = tcpPeerGone;
            return stored;
        }
        if (deadlinePassed(deadline)) {
            status = tcpDeadlinePassed;
            return stored;
        }
        if (stop && stop()) {
            status = tcpStopped;
            return stored;
        }
        networkWait(deadline);
    }
}

uint8_t tcpStateOf(TcpControlBlock &cb)
{
    networkPoll();
    return cb.state;
}

uint16_t tcpBytesWaiting(TcpControlBlock &cb) { return cb.receive.waiting(); }
