#include "net/connection/tcp_connection.h"

#include <algorithm>

#include "core/settings.h"
#include "net/hooks.h"
#include "net/network_poll.h"
#include "net/driver/packet_driver.h"
#include "platform/pktdrv/driver_config.h"

const char *const notConnectedReply = "580 Not connected";
const char *const timedOutReply = "599 Command time out";
const char *const encryptedMark = " (TLS)";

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

TcpConnection::TcpConnection() = default;
TcpConnection::~TcpConnection() = default;

bool TcpConnection::open(IpAddress address, uint16_t port) { return open(address, port, StopTest()); }

bool TcpConnection::open(IpAddress address, uint16_t port, const StopTest &stop)
{
    tls_.reset();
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
    if (!networkUp) {
        tls_.reset();
        return;
    }
    // A peer that has closed its side reads no more: the alert would only draw its reset.
    if (tls_ && tcb.inUse && tcb.state == tcpEstablished)
        tls_->closeNotify(stop);
    tls_.reset();
    tcpClose(tcb, closeTimeoutSeconds, stop);
}

bool TcpConnection::startTls(const TlsOptions &options, std::string &error, const StopTest &stop)
{
    error.clear();
    if (tls_ || !connected()) {
        error = std::string(tlsHandshakeFailedText) + (tls_ ? ": already encrypted" : ": not connected");
        return false;
    }
    // Whatever came with or after the go-ahead is not the server's handshake.
    char drop[512];
    TcpReceiveStatus status;
    while (tcpBytesWaiting(tcb) > 0)
        tcpReceive(tcb, drop, sizeof drop, false, 0, status);
    tls_ = std::make_unique<TlsSession>(tcb);
    if (tls_->handshake(options, settings.readTimeout, stop, error))
        return true;
    tls_.reset();
    tcpClose(tcb, closeTimeoutSeconds, stop);
    return false;
}

bool TcpConnection::readLine(PString &line, int maxLength, bool &complete)
{
    return readLine(line, maxLength, complete, StopTest());
}

bool TcpConnection::readLine(PString &line, int maxLength, bool &complete, const StopTest &stop)
{
    complete = false;
    // Bytes already received are read without a turn of the network first: a turn ends in the
    // idle hook, which would pump the window system's messages once per line of a reply.
    if (!networkUp || ((tls_ || tcpBytesWaiting(tcb) == 0) && !connected())) {
        line = notConnectedReply;
        return false;
    }
    uint16_t limit = static_cast<uint16_t>(std::clamp(maxLength, 0, static_cast<int>(pstringMax)));
    if (tls_) {
        line.clear();
        switch (tls_->readLine(line, limit, settings.readTimeout, stop)) {
        case TlsRead::lineFound:
            complete = true;
            return true;
        case TlsRead::limitReached:
            return true;
        case TlsRead::peerGone:
            if (line.empty())
                line = notConnectedReply;
            return false;
        case TlsRead::deadlinePassed:
        case TlsRead::stopped:
            break;
        }
        return false;
    }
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
    if (tls_)
        return tls_->write(line + "\r\n", push, stop) && connected();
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
    if (tls_)
        return tls_->plainWaiting() > 0 || (tls_->usable() && (tcb.state == tcpEstablished || tcpBytesWaiting(tcb) > 0));
    return tcb.state == tcpEstablished || tcpBytesWaiting(tcb) > 0;
}
