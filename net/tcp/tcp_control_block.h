#pragma once
// The per-connection TCP state, the table of connections in use and the state changes with
// their trace. The control block is embedded in its owner (the connection object); the table only
// points at it while it is open.

#include <cstdint>
#include <functional>

#include "core/text.h"
#include "net/driver/packet_buffer.h"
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

// A caller's reason to give up a wait early (the user's Cancel); asked while nothing arrives.
using StopTest = std::function<bool()>;

constexpr int tcpTableSize = 64;
constexpr uint32_t initialSrttMs = 5 * 1000 / 2;
constexpr uint32_t synReceivedLimitMs = 300 * 1000;

struct TcpControlBlock {
    IpAddress localAddress = 0;
    uint16_t localPort = 0;        // host order
    IpAddress remoteAddress = 0;
    uint16_t remotePort = 0;       // host order
    uint8_t inUse = 0;
    BufferList input;              // delivered by tcpInput, not yet processed
    uint8_t state = tcpClosed;
    uint16_t mss = tcpMssMax;      // largest data per segment sent: configured, lowered by the peer
    uint16_t receiveWindowSize = tcpWindowMax;
    uint32_t iss = 0, irs = 0;
    uint32_t sndUna = 0, sndNxt = 0;
    uint16_t sndWnd = 0, sndUp = 0;
    uint32_t sndWl1 = 0, sndWl2 = 0;
    uint8_t ackNeeded = 0;
    // A reader is polling and takes what arrives in the same turn: the output turn leaves the ack
    // owed to it (ackHeld), so that the ack carries the window the reader has freed.
    uint8_t readerPolling = 0, ackHeld = 0;
    uint32_t retransmitDeadline = 0, lastTransmission = 0;  // tick counts
    BufferList retransmit;         // sent, not yet acknowledged, oldest first
    PacketBuffer *pending = nullptr;
    uint16_t unacknowledged = 0;   // data bytes buffered or sent and not yet acknowledged
    uint16_t pendingLength = 0;
    uint32_t rcvNxt = 0;
    uint16_t rcvUp = 0, rcvWnd = 0;
    uint16_t windowThreshold = 0;
    uint8_t windowReduced = 0;
    uint16_t advertisedWindow = 0;  // the window the last segment sent carried
    // In-order data for the reader: the bytes available, the segment in view and what is left of
    // it. Arrivals are copied out of their frames, so that a window of tiny segments cannot hold
    // every pool buffer.
    ReceiveQueue receive;
    uint8_t fallbackState = tcpClosed;
    uint32_t srtt = initialSrttMs;  // smoothed round-trip time, milliseconds
    uint32_t synReceivedDeadline = 0;

    TcpControlBlock() = default;
    TcpControlBlock(const TcpControlBlock &) = delete;
    TcpControlBlock &operator=(const TcpControlBlock &) = delete;
    ~TcpControlBlock();            // a block dropped while open leaves the table
};

// The connections in use, in table order (null slots are free).
extern TcpControlBlock *tcpTable[tcpTableSize];
// The next local port an open of port 0 takes (0 until the first such open picks one).
extern uint16_t tcpPortCounter;
// The local port for an open of port 0: one more than the last. The first of a run starts at a
// place in 1024..17407 taken from the tick count, so that a program started again does not dial
// from the port whose last connection the server still holds in TIME_WAIT (with an initial
// sequence number that may look older, the server refuses it).
uint16_t nextLocalPort();
// The tick count the segment trace counts its seconds from.
extern uint32_t tcpTraceOrigin;

// Empties the table and sets the trace's time origin; run once at network start.
void tcpInit();

// The block back to closed and out of the table, with its buffers released, then made ready
// for an open with the given segment size.
void initControlBlock(TcpControlBlock &cb, uint16_t mss);
// Queues emptied and sequence variables set from ISS and IRS, as at the start of a connection.
void startControlBlock(TcpControlBlock &cb, uint32_t iss, uint32_t irs, uint16_t mss);
// Every buffer the block holds back to the pool; its counts cleared.
void releaseBuffers(TcpControlBlock &cb);
bool addToTable(TcpControlBlock &cb);
void removeFromTable(TcpControlBlock &cb);

// A new initial sequence number: the low 16 bits of the tick count in the high half.
uint32_t newIss();

// Sets the state; with trace letter t writes "state = " and the state's name.
void setState(TcpControlBlock &cb, uint8_t state);
const char *tcpStateName(uint8_t state);
// "TCP error - " and the text, with trace letter t.
void traceTcpError(const char *text);

// The configured segment size and receive window, clamped as the settings allow.
uint16_t configuredMss();
uint16_t configuredRwin();
