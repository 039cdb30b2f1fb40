#pragma once
// The transport under TcpConnection, served from the host's sockets until the stack's own TCP
// layer takes over. The names and contracts are the TCP layer's: the control block, open and
// close with time-outs, state and bytes waiting, send with CR LF / push, receive with a byte
// limit, a deadline, line mode and consume-or-look. Nothing above this file knows that a host
// socket is underneath; the receive queue and its line rules are the stack's own
// (net/receive_queue.h).

#include <cstdint>
#include <functional>

#include "core/text.h"
#include "net/tcp/receive_queue.h"

enum TcpState : uint8_t {
    tcpClosed = 0,
    tcpListen = 1,
    tcpSynSent = 2,
    tcpSynReceived = 3,
    tcpEstablished = 4,
    tcpFinWait1 = 5,
    tcpFinWait2 = 6,
    tcpCloseWait = 7,
    tcpClosing = 8,
    tcpLastAck = 9,
    tcpTimeWait = 10,
};

// tcpSend choices.
enum TcpSendChoice : uint8_t {
    tcpNonBlocking = 1,
    tcpAppendCrLf = 2,  // also makes the call blocking
    tcpPush = 4,
    tcpUrgent = 8,
};

// How tcpReceive ended.
enum TcpReceiveStatus : uint8_t {
    tcpLineFound,      // a terminator was consumed (line mode)
    tcpLimitReached,   // the byte limit was stored first
    tcpDeadlinePassed, // the deadline passed first
    tcpPeerGone,       // nothing more can arrive: the peer closed or reset and every byte was taken
    tcpStopped,        // the caller's stop test gave up first
};

// A caller's reason to give up a wait early (the user's Cancel); asked while nothing arrives.
using StopTest = std::function<bool()>;

struct TcpControlBlock {
    IpAddress localAddress = 0;
    uint16_t localPort = 0;     // host order here
    IpAddress remoteAddress = 0;
    uint16_t remotePort = 0;
    uint8_t inUse = 0;
    uint8_t state = tcpClosed;
    uint16_t mss = tcpMssMax;

    ReceiveQueue receive;

    // Pending output: filled up to mss, sent when full or pushed.
    uint16_t pendingLength = 0;
    char pending[tcpMssMax + 2];

    int socketFd = -1;
    bool peerClosed = false;       // no further bytes will arrive
    int64_t quietAtUs = -1;        // when the socket last had nothing to give (monotonic µs)

    TcpControlBlock() = default;
    TcpControlBlock(const TcpControlBlock &) = delete;
    TcpControlBlock &operator=(const TcpControlBlock &) = delete;
    ~TcpControlBlock();            // a block dropped while open releases its socket
};

// Resets the block to closed (releasing anything it held) with the given segment size.
void initControlBlock(TcpControlBlock &cb, uint16_t mss);

// Active open from localPort (0: any) to the remote address and port, waiting at most timeout
// seconds. False at once for address 0 or a block in use; false on time-out (the block is then
// released). True otherwise, whatever the state: a refusal leaves it closed for the caller to see.
bool tcpOpen(TcpControlBlock &cb, IpAddress remote, uint16_t localPort, uint16_t remotePort, bool passive,
             uint16_t timeoutSeconds);

// Pushes pending output, sends the FIN and waits at most timeout seconds for the peer's (less when
// the stop test gives up); then releases everything. True when the close finished in time. False
// for a block not in use.
bool tcpClose(TcpControlBlock &cb, uint16_t timeoutSeconds, const StopTest &stop = {});

// Bytes queued. Only synchronized states send; a peer that has closed gets nothing.
uint16_t tcpSend(TcpControlBlock &cb, const char *bytes, uint16_t length, uint8_t choices, uint16_t timeoutSeconds);

// Line mode: the line rules of the receive queue (a line ends at the first CR or LF; CR LF is
// one line end; the terminator is consumed, not stored). Otherwise up to maxLength bytes of the
// segment in view, consumed or only looked at. The wait ends at the deadline, or earlier when the
// stop test gives up.
uint16_t tcpReceive(TcpControlBlock &cb, char *destination, uint16_t maxLength, bool lineMode,
                    uint16_t deadlineSeconds, TcpReceiveStatus &status, bool consume = true,
                    const StopTest &stop = {});

// The state, after taking in what has arrived; and the count of received bytes not yet read.
uint8_t tcpStateOf(TcpControlBlock &cb);
uint16_t tcpBytesWaiting(TcpControlBlock &cb);
