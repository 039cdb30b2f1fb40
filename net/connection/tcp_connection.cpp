#include "net/connection/tcp_connection.h"

#include <algorithm>

#include "core/settings.h"
#include "net/hooks.h"
#include "net/network_poll.h"
#include "net/driver/packet_driver.h"
#include "platform/pktdrv/driver_config.h"

const char *const notConnectedReply = "580 Not connected";
const char *const timedOutReply = "599 Command time out";

namespace {
// On the embedded virtual network the host itself is the gateway: a server on the host's loopback
// (the address a user running a local server gives) is reached there.
IpAddress reachable(IpAddress address)
{
    const bool loopback = reinterpret_cast<const uint8_t *>(&address)[0] == 127;
    if (loopback && isSlirpDriver(packetDriver.vector))
        return makeAddress(10, 0, 2, 2);
    return address;
}
} // namespace

bool TcpConnection::open(IpAddress address, uint16_t port) { return open(address, port, StopTest()); }

bool TcpConnection::open(IpAddress address, uint16_t port, const StopTest &stop)
{
    if (!networkUp)
        return false;
    initControlBlock(tcb, configuredMss());
    if (!tcpOpen(tcb, reachable(address), 0, port, false, openTimeoutSeconds, stop))
        return false;
    if (tcpStateOf(tcb) == tcpEstablished || tcpBytesWaiting(tcb) > 0)
        return true;
    tcpClose(tcb, closeTimeoutSeconds);  // refused or reset: back to closed, out of the table
    return false;
}

void TcpConnection::close() { close(StopTest()); }

void TcpConnection::close(const StopTest &stop)
{
    if (!networkUp)
        return;
    tcpClose(tcb, closeTimeoutSeconds, stop);
}

bool TcpConnection::readLine(PString &line, int maxLength, bool &complete)
{
    return readLine(line, maxLength, complete, StopTest());
}

bool TcpConnection::readLine(PString &line, int maxLength, bool &complete, const StopTest &stop)
{
    complete = false;
    if (!connected()) {
        line = notConnectedReply;
        return false;
    }
    uint16_t limit = static_cast<uint16_t>(std::clamp(maxLength, 0, static_cast<int>(pstringMax)));
    line.resize(limit);
    TcpReceiveStatus status;
    uint16_t stored = tcpReceive(tcb, line.data(), limit, true, settings.readTimeout, status, true, stop);
    line.resize(stored);
    switch (status) {
    case tcpLineFound:
        complete = true;
        return true;
    case tcpLimitReached:
        return true;
    case tcpPeerGone:
        // Nothing more will come: an empty line reads as the lost connection it is.
        if (stored == 0)
            line = notConnectedReply;
        return false;
    case tcpDeadlinePassed:
    case tcpStopped:
        break;
    }
    return false;
}

bool TcpConnection::writeLine(const PString &line, bool push) { return writeLine(line, push, StopTest()); }

bool TcpConnection::writeLine(const PString &line, bool push, const StopTest &stop)
{
    if (!connected())
        return false;
    uint8_t choices = tcpAppendCrLf | (push ? tcpPush : 0);
    tcpSend(tcb, line.data(), static_cast<uint16_t>(std::min<size_t>(line.size(), 0xFFFF)), choices,
            writeTimeoutSeconds, stop);
    return connected();
}

void TcpConnection::poll()
{
    if (networkUp)
        networkPoll();
}

bool TcpConnection::connected()
{
    if (!networkUp)
        return false;
    networkPoll();
    return tcb.state == tcpEstablished || tcpBytesWaiting(tcb) > 0;
}
