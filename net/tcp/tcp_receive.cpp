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

// The ack that this reader's poll held back goes at the end of the reader's turn.
void sendHeldAck(TcpControlBlock &cb)
{
    if (cb.ackHeld && cb.ackNeeded && cb.state != tcpClosed)
        sendBareAck(cb);
    cb.ackHeld = 0;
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
        bool done = false;
        if (lineMode) {
            const LineStep step = cb.receive.takeLine(destination, maxLength, stored, moreMayCome(cb));
            tcpWindowOpened(cb);
            if (step != LineStep::needMore) {
                status = step == LineStep::found ? tcpLineFound : tcpLimitReached;
                done = true;
            }
        } else if (cb.receive.waiting() > 0) {
            // Everything that fits, across segments, so that the window goes back whole.
            do
                stored = static_cast<uint16_t>(stored + cb.receive.read(destination + stored, maxLength - stored, consume));
            while (consume && stored < maxLength && cb.receive.waiting() > 0);
            tcpWindowOpened(cb);
            status = stored == maxLength ? tcpLimitReached : tcpLineFound;
            done = true;
        }
        sendHeldAck(cb);  // with the window the reading freed
        if (done)
            return stored;
        const uint16_t before = cb.receive.waiting();
        const uint8_t stateBefore = cb.state;
        cb.readerPolling = 1;
        networkPoll();
        cb.readerPolling = 0;
        if (cb.receive.waiting() != before || cb.state != stateBefore)
            continue;
        sendHeldAck(cb);  // nothing for this reader: the ack goes before any wait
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
