#include "net/tcp/host_transport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/debug_log.h"
#include "core/settings.h"
#include "net/network_config.h"
#include "net/network_poll.h"
#include "platform/win/base/activity_wait.h"
#include "platform/win/base/tick_count.h"

namespace {

// Longest sleep of one wait pass when only writability or a connect is awaited.
constexpr int waitSliceMs = 20;

void traceTcpError(const char *text)
{
    if (netSettings.traceFlags & traceTcp)
        protocolLog(std::string("TCP error - ") + text);
}

uint32_t deadlineAfter(uint16_t seconds) { return getTickCount() + 1000u * seconds; }

void closeSocket(TcpControlBlock &cb)
{
    if (cb.socketFd >= 0) {
        ::close(cb.socketFd);
        cb.socketFd = -1;
    }
}

void emptyQueues(TcpControlBlock &cb)
{
    cb.receive.reset(cb.receive.window(), cb.receive.segmentSize());
    cb.pendingLength = 0;
    cb.quietAtUs = -1;
}

void release(TcpControlBlock &cb)
{
    closeSocket(cb);
    emptyQueues(cb);
    cb.inUse = 0;
    cb.state = tcpClosed;
}

// A state query this soon after the socket was found empty answers from what is known: the
// connection functions ask for the state several times per exchange, and an arrival or a close
// within this span reads the same as one just after it.
constexpr int64_t stateQuietUs = 100;

int64_t monotonicUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes whatever the socket holds into the receive queue, one segment per arrival, as far as the
// window allows; notes the peer's close or reset.
void takeIn(TcpControlBlock &cb)
{
    cb.quietAtUs = -1;
    while (cb.socketFd >= 0 && !cb.peerClosed) {
        uint16_t room = cb.receive.arrivalRoom();
        if (room == 0)
            return;
        ssize_t n = ::recv(cb.socketFd, cb.receive.arrivalSpace(), room, MSG_DONTWAIT);
        if (n > 0) {
            cb.receive.arrived(static_cast<uint16_t>(n));
            // A server that writes a reply's status line before its data (INN2 with ARTICLE)
            // holds the data back under Nagle until that line is acknowledged: a delayed ACK
            // here cost 40 ms per article. The kernel drops quick-ACK mode by itself, so it is
            // asked for again after every arrival.
            int one = 1;
            ::setsockopt(cb.socketFd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            cb.quietAtUs = monotonicUs();
            return;
        }
        cb.peerClosed = true;
        if (n == 0) {
            if (cb.state == tcpEstablished || cb.state == tcpSynReceived)
                cb.state = tcpCloseWait;
            else if (cb.state == tcpFinWait1 || cb.state == tcpFinWait2 || cb.state == tcpLastAck ||
                     cb.state == tcpClosing)
                cb.state = tcpClosed;
        } else {
            cb.state = tcpClosed;  // reset: what was received stays readable
            cb.pendingLength = 0;
        }
        return;
    }
}

// Sleeps until the socket (or a UI source) is readable, or the deadline or a slice passes.
void waitReadable(TcpControlBlock &cb, uint32_t deadline) { waitForActivity(deadline, cb.socketFd); }

// Sleeps until the socket can take more bytes, at most one slice.
bool waitWritable(TcpControlBlock &cb, uint32_t deadline)
{
    pollfd p{cb.socketFd, POLLOUT, 0};
    int ms = static_cast<int>(std::min<uint32_t>(msUntil(deadline), waitSliceMs));
    return ::poll(&p, 1, ms) > 0;
}

// Sends the pending segment. A blocking call waits for room until the deadline; whatever is not
// sent stays pending. False when the connection broke.
bool flushPending(TcpControlBlock &cb, bool blocking, uint32_t deadline)
{
    uint16_t sent = 0;
    while (sent < cb.pendingLength) {
        ssize_t n = ::send(cb.socketFd, cb.pending + sent, cb.pendingLength - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<uint16_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!blocking || deadlinePassed(deadline))
                break;
            networkPoll();
            waitWritable(cb, deadline);
            continue;
        }
        traceTcpError("Unable to send packet");
        cb.pendingLength = 0;
        cb.state = tcpClosed;
        cb.peerClosed = true;
        return false;
    }
    std::memmove(cb.pending, cb.pending + sent, cb.pendingLength - sent);
    cb.pendingLength -= sent;
    return true;
}

// Queues n bytes into the pending segment, sending each full segment.
uint16_t sendLoop(TcpControlBlock &cb, const char *bytes, uint16_t n, bool blocking, uint32_t deadline)
{
    uint16_t queued = 0;
    while (queued < n) {
        networkPoll();
        if (cb.socketFd < 0 || cb.state != tcpEstablished)
            break;
        uint16_t k = std::min<uint16_t>(n - queued, cb.mss - cb.pendingLength);
        if (k > 0) {
            std::memcpy(cb.pending + cb.pendingLength, bytes + queued, k);
            cb.pendingLength += k;
            queued += k;
        }
        if (cb.pendingLength >= cb.mss) {
            if (!flushPending(cb, blocking, deadline))
                break;
            if (cb.pendingLength >= cb.mss && (!blocking || deadlinePassed(deadline)))
                break;
        }
    }
    return queued;
}

bool moreMayCome(const TcpControlBlock &cb) { return !cb.peerClosed && cb.socketFd >= 0; }
bool peerGone(const TcpControlBlock &cb) { return cb.receive.waiting() == 0 && !moreMayCome(cb); }

// Brings in what has arrived once the reader has taken all it can. True when the queue or the
// peer's state changed, so that the reader has something new to look at.
bool takeInMore(TcpControlBlock &cb)
{
    uint16_t before = cb.receive.waiting();
    bool closedBefore = cb.peerClosed;
    networkPoll();
    takeIn(cb);
    return cb.receive.waiting() != before || cb.peerClosed != closedBefore;
}

} // namespace

TcpControlBlock::~TcpControlBlock() { closeSocket(*this); }

void initControlBlock(TcpControlBlock &cb, uint16_t mss)
{
    release(cb);
    cb.localAddress = cb.remoteAddress = 0;
    cb.localPort = cb.remotePort = 0;
    cb.mss = std::clamp<uint16_t>(mss, 20, tcpMssMax);
    cb.receive.reset(std::clamp<uint16_t>(netSettings.rwin, 20, tcpWindowMax), cb.mss);
    cb.peerClosed = false;
}

bool tcpOpen(TcpControlBlock &cb, IpAddress remote, uint16_t localPort, uint16_t remotePort, bool passive,
             uint16_t timeoutSeconds)
{
    if ((remote == 0 && !passive) || cb.inUse)
        return false;
    if (passive)
        return false;  // nothing in the program listens
    uint32_t deadline = deadlineAfter(timeoutSeconds);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        traceTcpError("No packets left");
        return false;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(localPort);
    if (localPort != 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        ::close(fd);
        return false;
    }
    cb.socketFd = fd;
    cb.inUse = 1;
    cb.peerClosed = false;
    cb.remoteAddress = remote;
    cb.remotePort = remotePort;
    cb.state = tcpSynSent;

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(remotePort);
    std::memcpy(&peer.sin_addr, &remote, 4);
    int rc = ::connect(fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer);
    if (rc == 0)
        cb.state = tcpEstablished;
    else if (errno != EINPROGRESS && errno != EINTR)
        cb.state = tcpClosed;
    networkPoll();
    while (cb.state == tcpSynSent) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 0) > 0) {
            int error = 0;
            socklen_t len = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
            cb.state = error == 0 ? tcpEstablished : tcpClosed;
            break;
        }
        if (timeoutSeconds != 0 && deadlinePassed(deadline)) {
            release(cb);
            return false;
        }
        waitWritable(cb, deadline);
        networkPoll();
    }
    if (cb.state == tcpEstablished) {
        sockaddr_in me{};
        socklen_t len = sizeof me;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&me), &len) == 0) {
            std::memcpy(&cb.localAddress, &me.sin_addr, 4);
            cb.localPort = ntohs(me.sin_port);
        }
    } else {
        closeSocket(cb);  // refused: the caller sees the closed state and releases the block
    }
    return true;
}

bool tcpClose(TcpControlBlock &cb, uint16_t timeoutSeconds, const StopTest &stop)
{
    if (!cb.inUse)
        return false;
    uint32_t deadline = deadlineAfter(timeoutSeconds);
    networkPoll();
    bool inTime = true;
    if (cb.socketFd >= 0) {
        if (cb.state == tcpEstablished || cb.state == tcpCloseWait)
            flushPending(cb, true, deadline);
        if (cb.state == tcpEstablished || cb.state == tcpSynReceived)
            cb.state = tcpFinWait1;
        else if (cb.state == tcpCloseWait)
            cb.state = tcpLastAck;
        if (cb.socketFd >= 0)
            ::shutdown(cb.socketFd, SHUT_WR);
        // Wait for the peer's FIN; what it still sends is released with the block anyway.
        char scratch[512];
        while (timeoutSeconds != 0 && !cb.peerClosed) {
            ssize_t n = ::recv(cb.socketFd, scratch, sizeof scratch, MSG_DONTWAIT);
            if (n > 0 || (n < 0 && errno == EINTR))
                continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                cb.peerClosed = true;
                break;
            }
            if (deadlinePassed(deadline) || (stop && stop())) {
                inTime = false;
                break;
            }
            waitReadable(cb, deadline);
            networkPoll();
        }
    }
    release(cb);
    return inTime;
}

uint16_t tcpSend(TcpControlBlock &cb, const char *bytes, uint16_t length, uint8_t choices, uint16_t timeoutSeconds)
{
    uint32_t deadline = deadlineAfter(timeoutSeconds);
    if (cb.state == tcpClosed || cb.state == tcpListen) {
        traceTcpError("connection not open");
        return 0;
    }
    if (cb.state != tcpSynSent && cb.state != tcpSynReceived && cb.state != tcpEstablished)
        return 0;
    bool crLf = choices & tcpAppendCrLf;
    bool blocking = crLf || !(choices & tcpNonBlocking);
    bool push = choices & tcpPush;
    uint16_t queued = sendLoop(cb, bytes, length, blocking, deadline);
    if (crLf && queued == length && !deadlinePassed(deadline))
        queued += sendLoop(cb, "\r\n", 2, blocking, deadline);
    if (push && cb.pendingLength > 0 && cb.socketFd >= 0)
        flushPending(cb, blocking, deadline);
    return queued;
}

uint16_t tcpReceive(TcpControlBlock &cb, char *destination, uint16_t maxLength, bool lineMode,
                    uint16_t deadlineSeconds, TcpReceiveStatus &status, bool consume, const StopTest &stop)
{
    uint32_t deadline = deadlineAfter(deadlineSeconds);
    uint16_t stored = 0;
    for (;;) {
        if (lineMode) {
            LineStep step = cb.receive.takeLine(destination, maxLength, stored, moreMayCome(cb));
            if (step != LineStep::needMore) {
                status = step == LineStep::found ? tcpLineFound : tcpLimitReached;
                return stored;
            }
        } else if (cb.receive.waiting() > 0) {
            stored = cb.receive.read(destination, maxLength, consume);
            status = stored == maxLength ? tcpLimitReached : tcpLineFound;
            return stored;
        }
        if (takeInMore(cb))
            continue;
        if (peerGone(cb)) {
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
        waitReadable(cb, deadline);
    }
}

uint8_t tcpStateOf(TcpControlBlock &cb)
{
    if (cb.quietAtUs < 0 || monotonicUs() - cb.quietAtUs >= stateQuietUs)
        takeIn(cb);
    return cb.state;
}

uint16_t tcpBytesWaiting(TcpControlBlock &cb) { return cb.receive.waiting(); }

