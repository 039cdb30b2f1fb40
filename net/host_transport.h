#pragma once
// The transport under TcpConnection, served from the host's sockets until the stack's own TCP
// layer takes over. The names and contracts are the TCP layer's and the resolver's: the control
// block, open and close with time-outs, state and bytes waiting, send with CR LF / push, receive
// with a byte limit, a deadline, line mode and consume-or-look, and host resolution. Nothing above
// this file knows that a host socket is underneath.

#include <cstdint>
#include <string>

#include "core/text.h"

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
};

// Received bytes sit in a ring, each arrival kept as one segment so that a reader sees the same
// boundaries a segment queue would give it. A segment never wraps around the ring. Unread bytes are
// held to the receive window; the ring has one segment more so that the read part of the segment in
// view never closes the window.
constexpr uint16_t tcpWindowMax = 4096;
constexpr uint16_t tcpMssMax = 1460;
constexpr int tcpSegmentSlots = 256;  // enough for a full window of the smallest segments

struct TcpSegmentRecord {
    uint16_t start = 0;
    uint16_t length = 0;
};

struct TcpControlBlock {
    IpAddress localAddress = 0;
    uint16_t localPort = 0;     // host order here
    IpAddress remoteAddress = 0;
    uint16_t remotePort = 0;
    uint8_t inUse = 0;
    uint8_t state = tcpClosed;
    uint16_t mss = tcpMssMax;
    uint16_t receiveWindowSize = tcpWindowMax;
    uint16_t ringCapacity = tcpWindowMax + tcpMssMax;

    // Receive queue: segments in arrival order; the head is the one in view.
    TcpSegmentRecord segments[tcpSegmentSlots];
    uint16_t segmentHead = 0, segmentCount = 0;
    uint16_t ringTail = 0;         // where the next arrival is stored
    uint16_t bytesAvailable = 0;   // received, not yet read
    bool readPositionSet = false;  // the head segment is in view
    uint16_t readOffset = 0;       // within the head segment
    uint16_t bytesLeft = 0;        // in the head segment
    char ring[tcpWindowMax + tcpMssMax];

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

// Pushes pending output, sends the FIN and waits at most timeout seconds for the peer's; then
// releases everything. True when the close finished in time. False for a block not in use.
bool tcpClose(TcpControlBlock &cb, uint16_t timeoutSeconds);

// Bytes queued. Only synchronized states send; a peer that has closed gets nothing.
uint16_t tcpSend(TcpControlBlock &cb, const char *bytes, uint16_t length, uint8_t choices, uint16_t timeoutSeconds);

// Line mode: the line-reading rules of the connection object (CR first, then LF, within the
// segment in view; CR LF or a lone CR or LF ends a line; the terminator is consumed, not stored).
// Otherwise up to maxLength bytes of what is waiting, consumed or only looked at.
uint16_t tcpReceive(TcpControlBlock &cb, char *destination, uint16_t maxLength, bool lineMode,
                    uint16_t deadlineSeconds, TcpReceiveStatus &status, bool consume = true);

// Receive primitives. refill brings the head of the receive queue into view; read copies up to n
// bytes of the segment in view; find gives the index of a byte within its first n bytes (or that
// count when it is absent).
void tcpRefill(TcpControlBlock &cb);
uint16_t tcpRead(TcpControlBlock &cb, char *destination, uint16_t n, bool consume);
uint16_t tcpFind(TcpControlBlock &cb, char byte, uint16_t n);

// The state, after taking in what has arrived; and the count of received bytes not yet read.
uint8_t tcpStateOf(TcpControlBlock &cb);
uint16_t tcpBytesWaiting(TcpControlBlock &cb);

// A dotted-decimal address (any text that starts with a digit; never looked up) or a host name,
// optionally followed by ":" and a decimal port. The address is written (0 when nothing was
// found); the port only when the text has a port part.
void resolveHost(const std::string &hostText, IpAddress &address, uint16_t &port);
