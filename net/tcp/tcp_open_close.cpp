/*
 * Opens and closes connections as blocking calls on top of a polled network. Both functions send
 * their segment, then alternate networkPoll and networkWait and read the block's state again after
 * each poll, since that is where arriving segments change it. tcpOpen lists the block and marks it
 * in use; tcpClose, or an open that fails after that, releases its buffers and takes it out again.
 */
#include "net/tcp/tcp.h"

#include "net/network_config.h"
#include "net/network_poll.h"
#include "net/wire/tcp_header.h"
#include "platform/win/base/tick_count.h"

namespace {
void releaseBlock(TcpControlBlock &cb)
{
    releaseBuffers(cb);
    cb.inUse = 0;
    removeFromTable(cb);
}

bool opening(const TcpControlBlock &cb) { return cb.state == tcpSynSent || cb.state == tcpSynReceived; }
} // namespace

bool tcpOpen(TcpControlBlock &cb, IpAddress remote, uint16_t localPort, uint16_t remotePort, bool passive,
             uint16_t timeoutSeconds, const StopTest &stop)
{
    if ((remote == 0 && !passive) || cb.inUse)
        return false;
    // The peer's initial sequence number is unknown yet; 0 stands in until its SYN arrives.
    startControlBlock(cb, newIss(), 0, cb.mss);
    // Has to come before the SYN goes out, because the reply is matched through the table.
    addToTable(cb);
    cb.inUse = 1;
    // Where a reset or a finished close leads: a passive block listens again, an active one is
    // closed.
    cb.fallbackState = passive ? tcpListen : tcpClosed;
    cb.localAddress = netConfig.localAddress;
    cb.remoteAddress = remote;
    cb.localPort = localPort ? localPort : nextLocalPort();
    cb.remotePort = remotePort;
    if (passive) {
        setState(cb, tcpListen);
        return true;
    }
    const uint32_t deadline = getTickCount() + 1000u * timeoutSeconds;
    setState(cb, tcpSynSent);
    networkPoll();
    sendSynSegment(cb, cb.iss, cb.rcvNxt, tcpSyn, cb.mss, retransmissionTimeout(cb));
    bool stopped = false;
    while (opening(cb) && !deadlinePassed(deadline)) {
        networkPoll();
        if (!opening(cb))
            break;
        if (stop && stop()) {
            stopped = true;
            break;
        }
        networkWait(deadline);
    }
    // With a timeout of 0 the block stays in syn_sent and counts as opened; later polls finish the
    // handshake.
    if (stopped || (timeoutSeconds != 0 && opening(cb) && deadlinePassed(deadline))) {
        cb.state = tcpClosed;
        releaseBlock(cb);
        return false;
    }
    return true;
}

void sendFin(TcpControlBlock &cb)
{
    switch (cb.state) {
    case tcpClosed:
    case tcpListen:
    case tcpSynSent:
        cb.state = tcpClosed;
        cb.fallbackState = tcpClosed;
        break;
    case tcpSynReceived:
    case tcpEstablished:
    case tcpCloseWait:
        setState(cb, cb.state == tcpCloseWait ? tcpLastAck : tcpFinWait1);
        // The FIN takes one sequence number. With sndNxt at 7000 it is sent as 7000 and sndNxt
        // becomes 7001, so that the peer's ack of 7001 is within range.
        cb.sndNxt += 1;
        sendControl(cb, cb.sndNxt - 1, cb.rcvNxt, tcpFin | tcpAck, cb.rcvWnd, retransmissionTimeout(cb));
        break;
    default:
        break;
    }
}

bool tcpClose(TcpControlBlock &cb, uint16_t timeoutSeconds, const StopTest &stop)
{
    if (!cb.inUse)
        return false;
    const uint32_t deadline = getTickCount() + 1000u * timeoutSeconds;
    // With a timeout of 0 only the stop test can end a wait.
    auto waitOver = [&] { return (timeoutSeconds != 0 && deadlinePassed(deadline)) || (stop && stop()); };
    networkPoll();
    if (cb.state == tcpEstablished || cb.state == tcpCloseWait) {
        // Bytes still gathered are already counted in sndNxt, so they must go out before the FIN
        // that follows them.
        pushSegment(cb, true, false);
        while (timeoutSeconds != 0 && cb.retransmit.count > 0 && cb.state != tcpClosed && !waitOver()) {
            networkWait(deadline);
            networkPoll();
        }
    }
    sendFin(cb);
    bool inTime = true;
    if (timeoutSeconds == 0) {
        networkPoll();
    } else {
        // A passive block ends in listen, not closed, so both count as finished.
        while (cb.state > tcpListen) {
            if (waitOver()) {
                inTime = false;
                break;
            }
            networkWait(deadline);
            networkPoll();
        }
    }
    // Done however the wait ended; the buffers go back, so nothing is sent again after this.
    releaseBlock(cb);
    setState(cb, tcpClosed);
    cb.fallbackState = tcpClosed;
    return inTime;
}

void tcpShutdown()
{
    // No FIN or reset is sent. The owners keep their blocks, which now read as closed and free for
    // another open.
    for (TcpControlBlock *cb : tcpTable)
        if (cb) {
            releaseBuffers(*cb);
            cb->inUse = 0;
            cb->state = tcpClosed;
        }
    tcpInit();
}
