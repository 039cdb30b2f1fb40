/*
 * Keeps the table of open connections and takes a control block through its life: prepared from
 * its two initial sequence numbers, listed while open, emptied and taken out again. The table
 * holds bare pointers to blocks owned elsewhere, so a block has to leave it before its memory
 * goes; the destructor sees to that. Segment lookup walks this table, so a block outside it
 * receives nothing.
 */
#include "net/tcp/tcp_control_block.h"

#include <algorithm>

#include "core/settings.h"
#include "net/driver/packet_pool.h"
#include "net/ip/ip.h"
#include "net/packet_trace.h"
#include "platform/win/base/tick_count.h"

TcpControlBlock *tcpTable[tcpTableSize] = {};
uint16_t tcpPortCounter = 0;
uint32_t tcpTraceOrigin = 0;

namespace {
const char *const stateNames[] = {"closed",      "listen",     "syn_sent",   "syn_received",
                                  "established", "fin_wait_1", "fin_wait_2", "close_wait",
                                  "closing",     "last_ack",   "time_wait"};

// The count is cleared along with the links, because callers read the list's count directly.
void releaseList(BufferList &list)
{
    while (PacketBuffer *b = list.takeFirst())
        packetPool.giveBack(b);
    list.clear();
}
} // namespace

TcpControlBlock::~TcpControlBlock() { removeFromTable(*this); }

void tcpInit()
{
    // Only the pointers are dropped; the blocks keep their state and buffers, which is why
    // tcpShutdown empties them before it calls this. The port counter is left alone, so local
    // ports go on from the last one.
    std::fill(std::begin(tcpTable), std::end(tcpTable), nullptr);
    tcpTraceOrigin = getTickCount();
}

uint16_t configuredMss()
{
    // 40 bytes are the IP and TCP headers without options. An MTU of 1500 leaves at most 1460; an
    // MTU of 0 counts as 60 and leaves 20, so the upper bound of the clamp cannot fall below the
    // lower one.
    int limit = std::min<int>(tcpMssMax, std::max<int>(netSettings.mtu, 60) - 40);
    return static_cast<uint16_t>(std::clamp<int>(netSettings.mss, 20, std::max(limit, 20)));
}

uint16_t configuredRwin() { return std::clamp<uint16_t>(netSettings.rwin, 20, tcpWindowMax); }

void releaseBuffers(TcpControlBlock &cb)
{
    releaseList(cb.input);
    releaseList(cb.retransmit);
    if (cb.pending)
        packetPool.giveBack(cb.pending);
    cb.pending = nullptr;
    cb.pendingLength = 0;
    cb.unacknowledged = 0;
    cb.receive.reset(cb.receiveWindowSize, tcpMssMax);
}

void startControlBlock(TcpControlBlock &cb, uint32_t iss, uint32_t irs, uint16_t mss)
{
    releaseBuffers(cb);
    cb.mss = mss;
    cb.receiveWindowSize = configuredRwin();
    // Arrivals are as large as the peer makes them (some peers ignore the MSS we give), so the
    // queue takes segments of the largest size.
    cb.receive.reset(cb.receiveWindowSize, tcpMssMax);
    cb.iss = iss;
    cb.irs = irs;
    cb.sndUna = iss;
    // The SYN takes one sequence number, here and for the peer's in rcvNxt.
    cb.sndNxt = iss + 1;
    // A provisional value until takeWindow stores what the peer announces.
    cb.sndWnd = cb.receiveWindowSize;
    cb.sndUp = 0;
    cb.sndWl1 = iss;
    cb.sndWl2 = irs;
    cb.ackNeeded = 0;
    cb.readerPolling = cb.ackHeld = 0;
    cb.rcvNxt = irs + 1;
    cb.rcvUp = 0;
    cb.rcvWnd = cb.receiveWindowSize;
    // With a window of 4096 and an mss of 1460 this is 1460; with a window of 2000 it is 1000.
    cb.windowThreshold = std::min<uint16_t>(cb.rcvWnd / 2, mss);
    cb.windowReduced = 0;
    cb.srtt = initialSrttMs;
    cb.retransmitDeadline = cb.lastTransmission = 0;
}

void initControlBlock(TcpControlBlock &cb, uint16_t mss)
{
    removeFromTable(cb);
    releaseBuffers(cb);
    cb.inUse = 0;
    cb.state = tcpClosed;
    cb.fallbackState = tcpClosed;
    cb.localAddress = cb.remoteAddress = 0;
    cb.localPort = cb.remotePort = 0;
    startControlBlock(cb, 0, 0, std::clamp<uint16_t>(mss, 20, tcpMssMax));
}

bool addToTable(TcpControlBlock &cb)
{
    // The whole table is searched for the block first, since a free slot may come before the one
    // it already has and it would then be listed twice.
    for (TcpControlBlock *&slot : tcpTable)
        if (slot == &cb)
            return true;
    for (TcpControlBlock *&slot : tcpTable)
        if (!slot) {
            slot = &cb;
            return true;
        }
    return false;  // a full table is not reported: the connection receives nothing
}

void removeFromTable(TcpControlBlock &cb)
{
    for (TcpControlBlock *&slot : tcpTable)
        if (slot == &cb)
            slot = nullptr;
}

uint16_t nextLocalPort()
{
    // Tick count 20000 starts the run at 1024 + 3616 = 4640. After 65535 the counter wraps to 0,
    // and the next call picks a new start instead of using a port below 1024.
    if (tcpPortCounter < 1024)
        tcpPortCounter = static_cast<uint16_t>(1024 + getTickCount() % 16384);
    return tcpPortCounter++;
}

// Tick count 0x00012345 gives 0x23450000.
uint32_t newIss() { return (getTickCount() & 0xFFFFu) << 16; }

const char *tcpStateName(uint8_t state) { return state <= tcpTimeWait ? stateNames[state] : "?"; }

void setState(TcpControlBlock &cb, uint8_t state)
{
    cb.state = state;
    traceLine(traceTcp, std::string("state = ") + tcpStateName(state));
}

void traceTcpError(const char *text) { traceLine(traceTcp, std::string("TCP error - ") + text); }
