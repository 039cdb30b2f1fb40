#include "net/host_transport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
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
    cb.segmentHead = cb.segmentCount = 0;
    cb.ringTail = 0;
    cb.bytesAvailable = 0;
    cb.readPositionSet = false;
    cb.readOffset = cb.bytesLeft = 0;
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

// Contiguous room at the ring's tail for the next arrival, wrapping the tail when the end is used.
uint16_t tailRoom(TcpControlBlock &cb)
{
    if (cb.segmentCount == 0) {
        cb.ringTail = 0;
        return cb.ringCapacity;
    }
    uint16_t headStart = cb.segments[cb.segmentHead].start;
    if (cb.ringTail > headStart) {
        if (cb.ringTail < cb.ringCapacity)
            return cb.ringCapacity - cb.ringTail;
        cb.ringTail = 0;
    }
    return headStart - cb.ringTail;  // 0 when the ring is full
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
    while (cb.socketFd >= 0 && !cb.peerClosed && cb.segmentCount < tcpSegmentSlots) {
        uint16_t window = cb.receiveWindowSize - cb.bytesAvailable;
        uint16_t room = std::min({tailRoom(cb), cb.mss, window});
        if (room == 0)
            return;
        ssize_t n = ::recv(cb.socketFd, cb.ring + cb.ringTail, room, MSG_DONTWAIT);
        if (n > 0) {
            int slot = (cb.segmentHead + cb.segmentCount) % tcpSegmentSlots;
            cb.segments[slot] = {cb.ringTail, static_cast<uint16_t>(n)};
            ++cb.segmentCount;
            cb.ringTail += static_cast<uint16_t>(n);
            cb.bytesAvailable += static_cast<uint16_t>(n);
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

bool peerGone(const TcpControlBlock &cb) { return cb.bytesAvailable == 0 && (cb.peerClosed || cb.socketFd < 0); }

IpAddress blockingLookup(const std::string &name)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
        return 0;
    IpAddress address = 0;
    for (addrinfo *a = found; a; a = a->ai_next)
        if (a->ai_family == AF_INET) {
            std::memcpy(&address, &reinterpret_cast<sockaddr_in *>(a->ai_addr)->sin_addr, 4);
            break;
        }
    ::freeaddrinfo(found);
    return address;
}

// One look-up on a thread of its own, shared with the waiter; the thread signals the eventfd when
// the answer is in. A waiter that gives up leaves the state to the thread.
struct PendingLookup {
    std::mutex lock;
    bool done = false;
    IpAddress address = 0;
    int wakeFd = -1;
    ~PendingLookup()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
};

constexpr uint16_t lookupTimeoutSeconds = 30;

// The host's resolver blocks for as long as its name servers take; it runs aside so that the wait
// polls the network and pumps messages like every other wait, and ends after 30 seconds.
IpAddress lookupName(const std::string &name)
{
    if (name.empty() || name.size() > 255)
        return 0;
    auto pending = std::make_shared<PendingLookup>();
    pending->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (pending->wakeFd < 0)
        return blockingLookup(name);
    try {
        std::thread([pending, name] {
            IpAddress a = blockingLookup(name);
            std::lock_guard<std::mutex> g(pending->lock);
            pending->address = a;
            pending->done = true;
            uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(pending->wakeFd, &one, sizeof one);
        }).detach();
    } catch (const std::system_error &) {
        return blockingLookup(name);
    }
    uint32_t deadline = deadlineAfter(lookupTimeoutSeconds);
    for (;;) {
        {
            std::lock_guard<std::mutex> g(pending->lock);
            if (pending->done)
                return pending->address;
        }
        if (deadlinePassed(deadline))
            return 0;
        networkPoll();
        waitForActivity(deadline, pending->wakeFd);
    }
}

// A name ending in "." is asked alone; otherwise each domain suffix in turn, then the bare name.
IpAddress resolveName(const std::string &name)
{
    if (!name.empty() && name.back() == '.')
        return lookupName(name.substr(0, name.size() - 1));
    std::string suffixes = netSettings.domain;
    std::replace(suffixes.begin(), suffixes.end(), ',', ' ');
    size_t at = 0;
    while ((at = suffixes.find_first_not_of(' ', at)) != std::string::npos) {
        size_t end = std::min(suffixes.find(' ', at), suffixes.size());
        if (IpAddress a = lookupName(name + "." + suffixes.substr(at, end - at)))
            return a;
        at = end;
    }
    return lookupName(name);
}

} // namespace

TcpControlBlock::~TcpControlBlock() { closeSocket(*this); }

void initControlBlock(TcpControlBlock &cb, uint16_t mss)
{
    release(cb);
    cb.localAddress = cb.remoteAddress = 0;
    cb.localPort = cb.remotePort = 0;
    cb.mss = std::clamp<uint16_t>(mss, 20, tcpMssMax);
    cb.receiveWindowSize = std::clamp<uint16_t>(netSettings.rwin, 20, tcpWindowMax);
    cb.ringCapacity = cb.receiveWindowSize + cb.mss;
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

bool tcpClose(TcpControlBlock &cb, uint16_t timeoutSeconds)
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
            if (deadlinePassed(deadline)) {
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

namespace {

// Drops the segment in view once it is used up and brings the next queued one into view.
void advanceView(TcpControlBlock &cb)
{
    if (cb.readPositionSet && cb.bytesLeft == 0) {
        cb.segmentHead = (cb.segmentHead + 1) % tcpSegmentSlots;
        --cb.segmentCount;
        cb.readPositionSet = false;
    }
    if (!cb.readPositionSet && cb.segmentCount > 0) {
        cb.readPositionSet = true;
        cb.readOffset = 0;
        cb.bytesLeft = cb.segments[cb.segmentHead].length;
    }
}

} // namespace

void tcpRefill(TcpControlBlock &cb)
{
    advanceView(cb);
    if (!cb.readPositionSet) {
        networkPoll();
        takeIn(cb);
        advanceView(cb);
    }
}

uint16_t tcpRead(TcpControlBlock &cb, char *destination, uint16_t n, bool consume)
{
    if (!cb.readPositionSet)
        tcpRefill(cb);
    if (!cb.readPositionSet)
        return 0;
    uint16_t k = std::min(n, cb.bytesLeft);
    std::memcpy(destination, cb.ring + cb.segments[cb.segmentHead].start + cb.readOffset, k);
    if (consume) {
        cb.readOffset += k;
        cb.bytesLeft -= k;
        cb.bytesAvailable -= k;
        advanceView(cb);  // the socket is asked again when the reader next needs bytes
    }
    return k;
}

uint16_t tcpFind(TcpControlBlock &cb, char byte, uint16_t n)
{
    if (!cb.readPositionSet)
        return 0;
    uint16_t k = std::min(n, cb.bytesLeft);
    const char *view = cb.ring + cb.segments[cb.segmentHead].start + cb.readOffset;
    const void *at = std::memchr(view, byte, k);
    return at ? static_cast<uint16_t>(static_cast<const char *>(at) - view) : k;
}

uint16_t tcpReceive(TcpControlBlock &cb, char *destination, uint16_t maxLength, bool lineMode,
                    uint16_t deadlineSeconds, TcpReceiveStatus &status, bool consume)
{
    uint32_t deadline = deadlineAfter(deadlineSeconds);
    uint16_t stored = 0;
    if (!lineMode) {
        for (;;) {
            tcpRefill(cb);
            if (cb.readPositionSet) {
                uint16_t k = tcpRead(cb, destination, maxLength, consume);
                status = k == maxLength ? tcpLimitReached : tcpLineFound;
                return k;
            }
            if (peerGone(cb)) {
                status = tcpPeerGone;
                return 0;
            }
            if (deadlinePassed(deadline)) {
                status = tcpDeadlinePassed;
                return 0;
            }
            waitReadable(cb, deadline);
        }
    }

    char terminator = 0;
    for (;;) {
        tcpRefill(cb);
        uint16_t inView = cb.readPositionSet ? std::min<uint16_t>(cb.bytesLeft, maxLength - stored) : 0;
        // A CR anywhere in view wins over an earlier LF.
        uint16_t at = tcpFind(cb, '\r', inView);
        if (at < inView)
            terminator = '\r';
        else {
            at = tcpFind(cb, '\n', inView);
            if (at < inView)
                terminator = '\n';
        }
        if (at > 0)
            stored += tcpRead(cb, destination + stored, at, true);
        if (terminator)
            break;
        if (stored >= maxLength) {
            status = tcpLimitReached;
            return stored;
        }
        if (deadlinePassed(deadline)) {
            status = tcpDeadlinePassed;
            return stored;
        }
        if (inView == 0) {
            if (peerGone(cb)) {
                status = tcpPeerGone;
                return stored;
            }
            waitReadable(cb, deadline);
        }
    }

    char byte;
    if (terminator == '\r') {
        // The byte after the CR decides whether an LF belongs to it.
        for (;;) {
            takeIn(cb);
            // Once the peer has closed no LF can follow: the CR alone ends the line.
            if (cb.bytesAvailable >= 2 || cb.peerClosed || cb.socketFd < 0)
                break;
            if (deadlinePassed(deadline)) {
                status = tcpDeadlinePassed;
                return stored;
            }
            waitReadable(cb, deadline);
            networkPoll();
        }
        tcpRead(cb, &byte, 1, true);
        if (cb.bytesAvailable > 0 && tcpRead(cb, &byte, 1, false) == 1 && byte == '\n')
            tcpRead(cb, &byte, 1, true);
    } else {
        tcpRead(cb, &byte, 1, true);
    }
    status = tcpLineFound;
    return stored;
}

uint8_t tcpStateOf(TcpControlBlock &cb)
{
    if (cb.quietAtUs < 0 || monotonicUs() - cb.quietAtUs >= stateQuietUs)
        takeIn(cb);
    return cb.state;
}

uint16_t tcpBytesWaiting(TcpControlBlock &cb) { return cb.bytesAvailable; }

void resolveHost(const std::string &hostText, IpAddress &address, uint16_t &port)
{
    size_t at = 0;
    if (!hostText.empty() && hostText[0] >= '0' && hostText[0] <= '9') {
        address = parseDotted(hostText, &at);
    } else {
        at = std::min(hostText.find(':'), hostText.size());
        address = resolveName(hostText.substr(0, at));
    }
    if (at < hostText.size() && hostText[at] == ':') {
        unsigned long value = 0;
        size_t i = at + 1;
        while (i < hostText.size() && hostText[i] >= '0' && hostText[i] <= '9' && value <= 65535)
            value = value * 10 + unsigned(hostText[i++] - '0');
        if (i > at + 1 && value >= 1 && value <= 65535)
            port = static_cast<uint16_t>(value);
    }
}
