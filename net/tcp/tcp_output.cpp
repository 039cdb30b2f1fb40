/*
 * Builds segments, sends them and repeats them until they are acknowledged. tcpSend gathers the
 * caller's bytes in one pending segment, pushSegment completes its header and sends it, and the
 * buffer then stays on the retransmit list until ackReceived finds it covered. tcpOutput is the
 * periodic turn: it repeats the list when its deadline passes and sends an ack that is owed.
 * Resets and bare acks use the pool's spare buffer, so they do not depend on a free one.
 */
#include "net/tcp/tcp_output.h"

#include <algorithm>
#include <cstring>

#include "net/driver/packet_pool.h"
#include "net/ip/checksum.h"
#include "net/ip/ip.h"
#include "net/network_poll.h"
#include "net/packet_trace.h"
#include "net/tcp/sequence.h"
#include "net/wire/network_order.h"
#include "net/wire/tcp_header.h"
#include "platform/win/base/tick_count.h"

namespace {
constexpr uint8_t tcpTimeToLive = 60;
constexpr uint32_t maxTimeoutMs = 60000;

TcpHeader<> headerOf(PacketBuffer *b) { return TcpHeader<>{std::span(b->transport(), b->capacity - transportOffset)}; }

// Fills the fixed part of a header at the buffer's transport place.
TcpHeader<> buildHeader(TcpControlBlock &cb, PacketBuffer *b, uint32_t sequence, uint32_t acknowledgment,
                        uint8_t flags, uint16_t window, uint16_t headerLength)
{
    uint8_t *t = b->transport();
    std::memset(t, 0, headerLength);
    t[12] = static_cast<uint8_t>((headerLength / 4) << 4);  // so that the view accepts it
    const TcpHeader<> h = headerOf(b);
    h.setSourcePort(cb.localPort);
    h.setDestinationPort(cb.remotePort);
    h.setSequence(sequence);
    h.setAcknowledgment(acknowledgment);
    h.setHeaderLength(headerLength);
    h.setFlags(flags);
    h.setWindow(window);
    return h;
}

void queueForRetransmission(TcpControlBlock &cb, PacketBuffer *b, uint32_t rto)
{
    // The block has a single deadline for the whole list, and each segment sent moves it on.
    b->rto = rto;
    const uint32_t now = getTickCount();
    cb.lastTransmission = now;
    cb.retransmitDeadline = now + rto;
    cb.retransmit.append(b);
    ++cb.retransmit.count;
}

// Data bytes plus one each for SYN and FIN: the sequence space the segment takes.
uint32_t sequenceLength(PacketBuffer *b)
{
    // The flags are read back from the stored header: a SYN without data gives 1, 100 bytes of
    // data give 100.
    const TcpHeader<> h = headerOf(b);
    return b->payloadLength + ((h.flags() & tcpSyn) ? 1 : 0) + ((h.flags() & tcpFin) ? 1 : 0);
}

// Appends up to n bytes to the pending segment within mss and the peer's window; gives how many.
uint16_t sendLoop(TcpControlBlock &cb, const char *bytes, uint16_t n, bool blocking, bool push, uint32_t deadline,
                  const StopTest &stop)
{
    uint16_t queued = 0;
    while (queued < n) {
        // The poll can change the state, the mss and the peer's window, so all three are read
        // again on each round.
        networkPoll();
        if (cb.state != tcpSynSent && cb.state != tcpSynReceived && cb.state != tcpEstablished)
            break;  // the connection went away while waiting
        if (cb.pending && cb.pendingLength >= cb.mss)
            pushSegment(cb, push, false);  // the peer lowered mss below what was gathered
        // sndNxt already includes the pending bytes. A window of 1000 with 800 outstanding or
        // gathered leaves 200; the result is negative if the peer has shrunk its window, hence the
        // signed type.
        int32_t usable = static_cast<int32_t>(cb.sndWnd) - seqDiff(cb.sndNxt, cb.sndUna);
        // A closed window with nothing outstanding is probed with one byte, retransmitted like
        // any data until the peer takes it: a lost window update cannot stall the connection.
        const bool probe = cb.sndWnd == 0 && cb.sndNxt == cb.sndUna && !cb.pending && cb.retransmit.count == 0 &&
                           cb.state == tcpEstablished;
        if (probe)
            usable = 1;
        const int32_t k = std::min<int32_t>({n - queued, cb.mss - cb.pendingLength, usable});
        if (k > 0) {
            if (!cb.pending) {
                // Data asks with a reserve of 2, control segments with 1 or 0, so data is the
                // first to go without when buffers run low.
                cb.pending = packetPool.take(2);
                if (cb.pending) {
                    // The rest of the header is built when the segment is pushed.
                    uint8_t *t = cb.pending->transport();
                    t[12] = 5 << 4;
                    // sndNxt moves with each byte gathered, so the number of the first byte is
                    // kept in the header for pushSegment to read back.
                    headerOf(cb.pending).setSequence(cb.sndNxt);
                    cb.pendingLength = 0;
                }
            }
            if (cb.pending) {
                std::memcpy(cb.pending->transport() + 20 + cb.pendingLength, bytes + queued, k);
                cb.pendingLength = static_cast<uint16_t>(cb.pendingLength + k);
                queued = static_cast<uint16_t>(queued + k);
                cb.sndNxt += k;
                cb.unacknowledged = static_cast<uint16_t>(cb.unacknowledged + k);
                // A full segment leaves at once; a shorter one stays pending so that later bytes
                // can join it. A probe cannot wait for more, as the window is closed.
                if (cb.pendingLength >= cb.mss || probe)
                    pushSegment(cb, push || probe, false);
                continue;
            }
            // No buffer was free. A non-blocking call returns the count so far; a blocking one
            // waits and tries again.
            if (!blocking || deadlinePassed(deadline))
                break;
        } else if (!blocking || deadlinePassed(deadline)) {
            break;
        }
        if (stop && stop())
            break;
        networkWait(deadline);
    }
    return queued;
}
} // namespace

// Twice the smoothed round trip: the initial 2500 ms gives 5000 ms, and 40000 ms is cut to 60000.
// The least is 1 because the send functions read an rto of 0 as "do not keep for retransmission".
uint32_t retransmissionTimeout(const TcpControlBlock &cb) { return std::clamp<uint32_t>(2 * cb.srtt, 1, maxTimeoutMs); }

bool tcpTransmit(TcpControlBlock *cb, PacketBuffer *b, IpAddress source, IpAddress destination, uint16_t tcpLength)
{
    uint8_t *t = b->transport();
    // The field is part of the sum, and a repeated segment still carries its old checksum, so it
    // is zeroed first.
    put16(t + 16, 0);
    put16(t + 16, inetChecksum(pseudoHeaderSum(source, destination, ipProtocolTcp, tcpLength), t, tcpLength));
    // Read back from the header, so that first sends and repeats alike record the window they
    // carried.
    if (cb)
        cb->advertisedWindow = get16(t + 14);
    if (traceOn(traceTcp))
        traceLine(traceTcp, segmentLine(std::span<const uint8_t>(t, tcpLength), cb ? cb->iss : 0, cb ? cb->irs : 0,
                                        tcpTraceOrigin));
    return ipSend(b, tcpLength, source, destination, ipProtocolTcp, tcpTimeToLive, 0);
}

void sendDataSegment(TcpControlBlock &cb, PacketBuffer *b, uint16_t length, uint32_t rto)
{
    b->payloadLength = length;
    if (!tcpTransmit(&cb, b, cb.localAddress, cb.remoteAddress, static_cast<uint16_t>(length + 20)))
        traceTcpError("Unable to send packet");
    // From here the buffer belongs either to the pool or to the retransmit list. One that failed
    // to send is listed as well, and the timer tries it again.
    if (rto == 0) {
        packetPool.giveBack(b);
        return;
    }
    queueForRetransmission(cb, b, rto);
}

namespace {
// A segment without data from a pool buffer (reserve 1 when it is to be retransmitted): 20 bytes
// of header, or 24 with the MSS option.
void sendControlSegment(TcpControlBlock &cb, uint32_t sequence, uint32_t acknowledgment, uint8_t flags,
                        uint16_t window, uint16_t headerLength, uint16_t mss, uint32_t rto)
{
    PacketBuffer *b = packetPool.take(rto ? 1 : 0);
    if (!b) {
        traceTcpError("No packets left");
        return;
    }
    buildHeader(cb, b, sequence, acknowledgment, flags, window, headerLength);
    if (headerLength == 24) {
        uint8_t *option = b->transport() + 20;
        option[0] = 2;
        option[1] = 4;
        put16(option + 2, mss);
    }
    // sequenceLength and the repeat in tcpOutput both read this length.
    b->payloadLength = 0;
    if (!tcpTransmit(&cb, b, cb.localAddress, cb.remoteAddress, headerLength))
        traceTcpError("Unable to send packet");
    if (rto)
        queueForRetransmission(cb, b, rto);
    else
        packetPool.giveBack(b);
}
} // namespace

void sendControl(TcpControlBlock &cb, uint32_t sequence, uint32_t acknowledgment, uint8_t flags, uint16_t window,
                 uint32_t rto)
{
    sendControlSegment(cb, sequence, acknowledgment, flags, window, 20, 0, rto);
}

void sendSynSegment(TcpControlBlock &cb, uint32_t sequence, uint32_t acknowledgment, uint8_t flags, uint16_t mss,
                    uint32_t rto)
{
    sendControlSegment(cb, sequence, acknowledgment, flags, cb.rcvWnd, 24, mss, rto);
}

void sendBare(TcpControlBlock &cb, uint32_t sequence, uint32_t acknowledgment, uint8_t flags, uint16_t window)
{
    // The spare is reused for the next bare segment, so it is neither listed for retransmission
    // nor given back to the pool.
    PacketBuffer *b = &packetPool.spare;
    if (!b->frame)
        return;
    buildHeader(cb, b, sequence, acknowledgment, flags, window, 20);
    b->payloadLength = 0;
    if (!tcpTransmit(&cb, b, cb.localAddress, cb.remoteAddress, 20))
        traceTcpError("Unable to send packet");
}

void sendBareAck(TcpControlBlock &cb)
{
    sendBare(cb, cb.sndNxt, cb.rcvNxt, tcpAck, cb.rcvWnd);
    cb.ackNeeded = cb.ackHeld = 0;  // what was owed went with it
}

void sendReset(TcpControlBlock &cb, uint32_t sequence)
{
    sendBare(cb, sequence, 0, tcpRst, 0);
    traceTcpError("reset sent");
}

void pushSegment(TcpControlBlock &cb, bool push, bool urgent)
{
    PacketBuffer *b = cb.pending;
    if (!b)
        return;
    // Detached first: sendDataSegment takes over the buffer, and the next byte to send starts a
    // new one.
    cb.pending = nullptr;
    // Has to be read before buildHeader, which zeroes the header.
    const uint32_t sequence = headerOf(b).sequence();
    const uint8_t flags = tcpAck | (push ? tcpPsh : 0) | (urgent ? tcpUrg : 0);
    // Acknowledgment and window are those of the moment of sending, not of when the bytes were
    // gathered.
    const TcpHeader<> h = buildHeader(cb, b, sequence, cb.rcvNxt, flags, cb.rcvWnd, 20);
    if (urgent)
        h.setUrgentPointer(cb.pendingLength);
    const uint16_t length = cb.pendingLength;
    cb.pendingLength = 0;
    sendDataSegment(cb, b, length, retransmissionTimeout(cb));
}

void ackReceived(TcpControlBlock &cb, uint32_t acknowledgment)
{
    const uint32_t n = cb.retransmit.count;
    // Each buffer is taken from the front and, if kept, put at the back, so after n rounds the
    // rest is in its old order.
    for (uint32_t i = 0; i < n; ++i) {
        PacketBuffer *b = cb.retransmit.takeFirst();
        if (!b)
            break;
        // Only a segment covered to its end is released: 100 bytes at 1000 are kept at ack 1050
        // and released at 1100.
        if (seqLessEq(headerOf(b).sequence() + sequenceLength(b), acknowledgment)) {
            // Only data bytes count here, not SYN or FIN; the minimum keeps the unsigned count
            // from wrapping below 0.
            cb.unacknowledged = static_cast<uint16_t>(cb.unacknowledged - std::min(cb.unacknowledged, b->payloadLength));
            // Measured from the latest transmission on the connection, with a weight of one tenth:
            // an average of 2500 and a sample of 100 give 2260.
            const uint32_t sample = getTickCount() - cb.lastTransmission;
            cb.srtt = (sample + 9 * cb.srtt) / 10;
            packetPool.giveBack(b);
        } else {
            cb.retransmit.append(b);
            ++cb.retransmit.count;
        }
    }
}

void tcpOutput(TcpControlBlock &cb)
{
    if (cb.state == tcpClosed)
        return;
    const uint32_t now = getTickCount();
    if (cb.retransmit.count > 0 && seqDiff(now, cb.retransmitDeadline) >= 0) {
        // Taken from the oldest segment, before the loop moves it. An rto of 5000 makes the next
        // attempt follow after 10000 ms; the stored rto is not changed, so further rounds use the
        // same interval.
        const uint32_t interval = std::min<uint32_t>(2 * cb.retransmit.first->rto, maxTimeoutMs);
        const uint32_t n = cb.retransmit.count;
        for (uint32_t i = 0; i < n; ++i) {
            PacketBuffer *b = cb.retransmit.takeFirst();
            const TcpHeader<> h = headerOf(b);
            // Only these two fields have changed since the first send; tcpTransmit renews the
            // checksum.
            h.setAcknowledgment(cb.rcvNxt);
            h.setWindow(cb.rcvWnd);
            if (!tcpTransmit(&cb, b, cb.localAddress, cb.remoteAddress,
                             static_cast<uint16_t>(h.headerLength() + b->payloadLength)))
                traceTcpError("Unable to send packet");
            cb.lastTransmission = now;
            cb.retransmitDeadline = now + interval;
            cb.retransmit.append(b);
            ++cb.retransmit.count;
        }
        // The repeated segments carried the current rcvNxt, which settles the ack that was owed.
        cb.ackNeeded = 0;
    }
    // Only the first output turn of the reader's poll holds the ack: a poll nested in it (the idle
    // hook's) sends as usual.
    const bool readerTakes = cb.readerPolling;
    cb.readerPolling = 0;
    // ackNeeded stays set, so a later turn still sends the ack if nothing else has.
    if (cb.ackNeeded && readerTakes)
        cb.ackHeld = 1;
    else if (cb.ackNeeded)
        sendBareAck(cb);
}

uint16_t tcpSend(TcpControlBlock &cb, const char *bytes, uint16_t length, uint8_t choices, uint16_t timeoutSeconds,
                 const StopTest &stop)
{
    const uint32_t deadline = getTickCount() + 1000u * timeoutSeconds;
    if (cb.state == tcpClosed || cb.state == tcpListen) {
        traceTcpError("connection not open");
        return 0;
    }
    if (cb.state != tcpSynSent && cb.state != tcpSynReceived && cb.state != tcpEstablished)
        return 0;
    const bool crLf = choices & tcpAppendCrLf;
    // Appending CR LF makes the call blocking even when the non-blocking choice is set.
    const bool blocking = crLf || !(choices & tcpNonBlocking);
    const bool push = choices & tcpPush;
    uint16_t queued = sendLoop(cb, bytes, length, blocking, push, deadline, stop);
    // The line end counts in the result: 5 bytes sent whole with CR LF return 7. Once the deadline
    // has passed it is left out.
    if (crLf && !deadlinePassed(deadline))
        queued = static_cast<uint16_t>(queued + sendLoop(cb, "\r\n", 2, blocking, push, deadline, stop));
    // sendLoop has already sent full segments, so this is the short rest. Without push it stays
    // pending until more bytes fill it or tcpClose sends it.
    if (push && cb.pending && cb.pendingLength > 0)
        pushSegment(cb, true, choices & tcpUrgent);
    return queued;
}
