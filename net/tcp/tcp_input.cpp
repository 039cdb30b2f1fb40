/*
 * Takes TCP segments in two stages. At IP input a segment is checked, matched to a connection and
 * only put on that connection's input list, or answered with a reset when nothing matches. Later
 * tcpProcessInput drains the list through segmentArrives, which moves the state, the send and
 * receive variables and the reader's queue, and answers through the output functions. A buffer
 * belongs to tcpInput's caller until that function returns true; from then on tcpProcessInput
 * gives it back to the pool or puts it on the list again.
 */
#include "net/tcp/tcp_input.h"

#include <algorithm>
#include <cstring>

#include "net/driver/packet_pool.h"
#include "net/ip/checksum.h"
#include "net/ip/ip.h"
#include "net/network_config.h"
#include "net/packet_trace.h"
#include "net/tcp/sequence.h"
#include "net/tcp/tcp_output.h"
#include "net/wire/network_order.h"
#include "net/wire/tcp_header.h"
#include "platform/win/base/tick_count.h"

namespace {

TcpHeader<> segmentOf(PacketBuffer *b) { return TcpHeader<>{ipHeader(b).payload()}; }

uint16_t checksumOf(const Ipv4Header<> &ip, std::span<uint8_t> segment)
{
    // The sum runs over the sender's checksum field too, so an intact segment gives 0.
    const uint16_t length = static_cast<uint16_t>(segment.size());
    return inetChecksum(pseudoHeaderSum(ip.source(), ip.destination(), ipProtocolTcp, length), segment.data(), length);
}

TcpControlBlock *findConnection(const Ipv4Header<> &ip, const TcpHeader<> &h)
{
    for (TcpControlBlock *cb : tcpTable) {
        if (!cb || cb->state == tcpClosed)
            continue;
        if (cb->localAddress != ip.destination() || cb->localPort != h.destinationPort())
            continue;
        // A listening block takes whoever sends to its port. The peer's address and port are
        // stored here because the replies sent through the block are addressed from them.
        if (cb->state == tcpListen) {
            cb->remoteAddress = ip.source();
            cb->remotePort = h.sourcePort();
            return cb;
        }
        if (cb->remoteAddress == ip.source() && cb->remotePort == h.sourcePort())
            return cb;
    }
    return nullptr;
}

// The answer to a segment of no connection, built in its own buffer.
void answerUnknown(PacketBuffer *b, const Ipv4Header<> &ip, const TcpHeader<> &h, uint16_t dataLength)
{
    // The answer overwrites the segment in the same buffer, so what it needs is copied out before
    // the memset.
    const IpAddress to = ip.source(), from = ip.destination();
    const uint16_t toPort = h.sourcePort(), fromPort = h.destinationPort();
    const uint8_t flags = h.flags();
    uint32_t sequence = 0, acknowledgment = 0;
    uint8_t answer = tcpRst;
    // With an ACK the reset takes its sequence number from that field, which is where the sender
    // expects the next byte. Without one it acknowledges the segment instead: a bare SYN with
    // sequence 1000 is answered with acknowledgment 1001.
    if (flags & tcpAck) {
        sequence = h.acknowledgment();
    } else {
        acknowledgment = h.sequence() + dataLength + ((flags & tcpSyn) ? 1 : 0);
        answer = tcpRst | tcpAck;
    }
    uint8_t *t = b->transport();
    std::memset(t, 0, 20);
    t[12] = 5 << 4;
    const TcpHeader<> r{std::span(t, 20)};
    r.setSourcePort(fromPort);
    r.setDestinationPort(toPort);
    r.setSequence(sequence);
    r.setAcknowledgment(acknowledgment);
    r.setFlags(answer);
    // With no control block the trace shows absolute sequence numbers and no advertised window is
    // recorded.
    tcpTransmit(nullptr, b, from, to, 20);
}

void segmentTrace(const TcpHeader<> &h, uint32_t sequenceBase, uint32_t acknowledgmentBase)
{
    if (traceOn(traceTcp))
        traceLine(traceTcp, segmentLine(h.bytes(), sequenceBase, acknowledgmentBase, tcpTraceOrigin));
}

// Acceptability of a segment of L data bytes starting at SEG.SEQ.
bool acceptable(const TcpControlBlock &cb, uint32_t seq, uint16_t L)
{
    // With rcvNxt 1000 and a window of 500, 1000 to 1499 are inside. A segment of 20 bytes at 990
    // passes because its last byte, 1009, is inside although its first is not.
    const uint32_t end = cb.rcvNxt + cb.rcvWnd;
    auto inWindow = [&](uint32_t s) { return seqLessEq(cb.rcvNxt, s) && seqLess(s, end); };
    // A closed window still lets an empty segment at exactly rcvNxt through, so that acks and
    // resets are processed while the reader is behind.
    if (L == 0)
        return cb.rcvWnd == 0 ? seq == cb.rcvNxt : inWindow(seq);
    if (cb.rcvWnd == 0)
        return false;
    return inWindow(seq) || inWindow(seq + L - 1);
}

void takeWindow(TcpControlBlock &cb, const TcpHeader<> &h)
{
    // The peer's window is capped at the size of our own receive window: 65535 announced against a
    // configured 4096 counts as 4096. The sequence and acknowledgment numbers kept with it let
    // segmentArrives tell a newer announcement from an older one.
    cb.sndWnd = std::min(h.window(), cb.receiveWindowSize);
    cb.sndWl1 = h.sequence();
    cb.sndWl2 = h.acknowledgment();
}

// Only `future` asks for the segment to be kept for later and `old` ends its processing; after the
// other two the FIN is still looked at.
enum class Receive { taken, nothingNew, future, old };

// In-order data of the segment to the receive queue. `whole` tells whether everything new fitted.
Receive receiveData(TcpControlBlock &cb, const TcpHeader<> &h, uint16_t L, bool &whole)
{
    whole = true;
    // d is how many leading bytes are already here. With rcvNxt 1000, a segment of 30 bytes at 990
    // has d = 10 and 20 fresh bytes; a negative d means a gap before the segment.
    const int32_t d = seqDiff(cb.rcvNxt, h.sequence());
    if (d < 0)
        return Receive::future;
    // When L equals d the segment goes on with no fresh bytes, which is the normal case of a pure
    // ack (both 0).
    if (L < d)
        return Receive::old;
    uint16_t fresh = static_cast<uint16_t>(L - d);
    // What does not fit is left out and rcvNxt stops before it, so those bytes stay unacknowledged
    // and the peer has to send them again.
    uint16_t count = std::min<uint16_t>({fresh, cb.rcvWnd, cb.receive.arrivalRoom()});
    whole = count == fresh;
    if (count > 0) {
        cb.receive.append(reinterpret_cast<const char *>(h.payload().data()) + d, count);
        cb.rcvNxt += count;
        cb.rcvWnd = static_cast<uint16_t>(cb.rcvWnd - count);
    }
    // Once the window is below the threshold no ack is asked for here, so that a tiny window is
    // not announced; the ack waits until the reader has made room.
    if (cb.rcvWnd < cb.windowThreshold)
        cb.windowReduced = 1;
    if (count > 0 && !cb.windowReduced)
        cb.ackNeeded = 1;
    return count > 0 ? Receive::taken : Receive::nothingNew;
}

void synSentArrives(TcpControlBlock &cb, const TcpHeader<> &h)
{
    const uint8_t flags = h.flags();
    bool ackAcceptable = false;
    if (flags & tcpAck) {
        // Only an acknowledgment above ISS and up to sndNxt can answer our SYN: with ISS 5000 and
        // nothing sent after it, just 5001.
        if (seqLessEq(h.acknowledgment(), cb.iss) || seqGreater(h.acknowledgment(), cb.sndNxt)) {
            setState(cb, cb.fallbackState);
            if (!(flags & tcpRst))
                sendReset(cb, h.acknowledgment());
            return;
        }
        ackAcceptable = seqBetween(cb.sndUna, h.acknowledgment(), cb.sndNxt);
    }
    // A reset counts only when it acknowledges our SYN; one without an ACK is ignored and the open
    // goes on.
    if (flags & tcpRst) {
        if (ackAcceptable)
            setState(cb, cb.fallbackState);
        return;
    }
    if (!(flags & tcpSyn))
        return;
    cb.rcvNxt = h.sequence() + 1;
    cb.irs = h.sequence();
    if (flags & tcpAck)
        cb.sndUna = h.acknowledgment();
    // Takes our SYN off the retransmit list if it was acknowledged. Without an ACK sndUna is still
    // ISS and nothing is released.
    ackReceived(cb, cb.sndUna);
    // sndUna has passed ISS only if the SYN carried an ACK. Otherwise both ends opened at the same
    // time, and our SYN goes out again with an ACK for theirs.
    if (seqGreater(cb.sndUna, cb.iss)) {
        setState(cb, tcpEstablished);
        takeWindow(cb, h);
        sendBareAck(cb);
    } else {
        setState(cb, tcpSynReceived);
        cb.synReceivedDeadline = getTickCount() + synReceivedLimitMs;
        sendSynSegment(cb, cb.iss, cb.rcvNxt, tcpSyn | tcpAck, cb.mss, retransmissionTimeout(cb));
    }
}

} // namespace

bool tcpInput(PacketBuffer *b)
{
    const Ipv4Header ip = ipHeader(b);
    if (!ip.valid() || ip.totalLength() < 20)
        return false;
    const std::span<uint8_t> segment = ip.payload();
    const uint16_t sum = checksumOf(ip, segment);
    if (sum != 0) {
        traceLine(traceTcp, "Damaged packet received, check = " + decimalText(sum));
        ++netConfig.tcpChecksumErrors;
        return false;
    }
    const TcpHeader<> h{segment};
    if (!h.valid())
        return false;  // a data offset the segment cannot hold
    const uint16_t dataLength = static_cast<uint16_t>(segment.size() - h.headerLength());
    if (TcpControlBlock *cb = findConnection(ip, h)) {
        // The bases make the trace count from each side's initial sequence number.
        segmentTrace(h, cb->irs, cb->iss);
        cb->input.append(b);
        ++cb->input.count;
        return true;
    }
    segmentTrace(h, 0, 0);
    traceLine(traceTcp, "Unknown TCP - sending reset");
    // A reset is not answered with a reset, or two ends could go on answering each other.
    if (!(h.flags() & tcpRst))
        answerUnknown(b, ip, h, dataLength);
    return false;
}

void tcpProcessInput(TcpControlBlock &cb)
{
    if (cb.state == tcpClosed)
        return;
    // The count is taken once, so that a segment put back below waits for a later poll and does
    // not keep this loop going. The list can also shrink meanwhile: a SYN for a listening block
    // runs startControlBlock, which releases what is still queued.
    const uint32_t n = cb.input.count;
    for (uint32_t i = 0; i < n && cb.input.count > 0; ++i) {
        PacketBuffer *b = cb.input.takeFirst();
        const TcpHeader<> h = segmentOf(b);
        const uint16_t dataLength = static_cast<uint16_t>(h.bytes().size() - h.headerLength());
        const bool later = segmentArrives(cb, dataLength, b);
        if (!b)
            continue;
        // A segment beyond a gap is kept only if it is worth a buffer: at least half an mss (730
        // bytes for 1460) and more than one buffer free. Otherwise it is dropped and the peer has
        // to send it again.
        if (later && packetPool.freeList.count > 1 && dataLength >= cb.mss / 2) {
            cb.input.append(b);
            ++cb.input.count;
        } else {
            packetPool.giveBack(b);
        }
    }
    // Tested after the queue, so that a handshake ack already waiting there still completes the
    // open.
    if (cb.state == tcpSynReceived && deadlinePassed(cb.synReceivedDeadline))
        setState(cb, cb.fallbackState);
}

bool segmentArrives(TcpControlBlock &cb, uint16_t L, PacketBuffer *&b)
{
    const TcpHeader<> h = segmentOf(b);
    const uint8_t flags = h.flags();
    const uint32_t seq = h.sequence(), ack = h.acknowledgment();

    // 24 bytes means exactly one 4-byte option. A peer's MSS of 536 lowers ours to 536, while 9000
    // is cut to the configured size. This comes before the state switch so that the SYN answers
    // below already use the result.
    if (h.headerLength() == 24) {
        const std::span<uint8_t> o = h.options();
        // An MSS of 0 would leave no room for data at all: one byte is the least.
        if (o[0] == 2 && o[1] == 4)
            cb.mss = std::clamp<uint16_t>(get16(o.data() + 2), 1, configuredMss());
    }

    switch (cb.state) {
    // Reached when an earlier segment of the same tcpProcessInput run closed the connection and
    // others were still queued behind it.
    case tcpClosed:
        if (flags & tcpRst)
            return false;
        if (flags & tcpAck) {
            sendReset(cb, ack);
        } else {
            sendBare(cb, 0, seq + L, tcpRst | tcpAck, 0);
            traceTcpError("reset sent");
        }
        return false;
    case tcpListen:
        if (flags & tcpRst)
            return false;
        if (flags & tcpAck) {
            sendReset(cb, ack);
            return false;
        }
        if (flags & tcpSyn) {
            // The peer's SYN gives IRS here, so rcvNxt becomes seq + 1 before the answer
            // acknowledges it.
            startControlBlock(cb, newIss(), seq, cb.mss);
            setState(cb, tcpSynReceived);
            cb.synReceivedDeadline = getTickCount() + synReceivedLimitMs;
            sendSynSegment(cb, cb.iss, cb.rcvNxt, tcpSyn | tcpAck, cb.mss, retransmissionTimeout(cb));
        }
        return false;
    case tcpSynSent:
        synSentArrives(cb, h);
        return false;
    default:
        break;
    }

    // The ack tells the peer which byte is wanted next, which settles a duplicate sent because our
    // ack was lost. A segment at or past rcvNxt may fit once the window moves, so it is offered
    // for another look.
    if (!acceptable(cb, seq, L)) {
        if (flags & tcpRst)
            return false;
        traceLine(traceTcp, "Unacceptable segment : seg.seq=" + hex8(seq - cb.irs) + " rcv.nxt=" +
                                hex8(cb.rcvNxt - cb.irs));
        sendBareAck(cb);
        return seqGreaterEq(seq, cb.rcvNxt);
    }
    if (flags & tcpRst) {
        setState(cb, cb.fallbackState);
        return false;
    }
    if (flags & tcpSyn) {
        sendReset(cb, ack);
        setState(cb, cb.fallbackState);
        return false;
    }
    if (!(flags & tcpAck))
        return false;

    if (cb.state == tcpSynReceived) {
        // On failure the state stays syn_received, and the right ack can still arrive.
        if (!seqBetween(cb.sndUna, ack, cb.sndNxt)) {
            sendReset(cb, ack);
            return false;
        }
        setState(cb, tcpEstablished);
        // Releases the SYN with its ACK from the retransmit list, so that it is not sent again.
        ackReceived(cb, ack);
        cb.sndUna = ack;
        takeWindow(cb, h);
    } else if (cb.state == tcpTimeWait) {
        setState(cb, cb.fallbackState);
    } else {
        if (seqBetween(cb.sndUna, ack, cb.sndNxt)) {
            ackReceived(cb, ack);
            cb.sndUna = ack;
            // The window is taken only from a segment at least as recent as the last one that set
            // it, so that one overtaken on the way cannot bring back an outdated window.
            if (seqLess(cb.sndWl1, seq) || (cb.sndWl1 == seq && seqLessEq(cb.sndWl2, ack)))
                takeWindow(cb, h);
        } else if (seqLess(ack, cb.sndUna)) {
            return false;
        } else {
            // The peer acknowledges something not sent yet; it is told our numbers and the segment
            // is dropped.
            sendBareAck(cb);
            return false;
        }
        // The FIN waits on the retransmit list like data, so an empty list in these states means
        // that the peer has acknowledged it.
        if (cb.retransmit.count == 0) {
            if (cb.state == tcpFinWait1)
                setState(cb, tcpFinWait2);
            else if (cb.state == tcpClosing || cb.state == tcpLastAck)
                setState(cb, cb.fallbackState);
        }
    }

    bool whole = true;
    // In the other states data is not stored, and `whole` stays true for the FIN test.
    if (cb.state == tcpEstablished || cb.state == tcpFinWait1 || cb.state == tcpFinWait2) {
        switch (receiveData(cb, h, L, whole)) {
        case Receive::future:
            return true;
        case Receive::old:
            return false;
        default:
            break;
        }
    }

    // A FIN beyond data that did not fit is not reached yet: the peer sends it again.
    if ((flags & tcpFin) && whole && cb.state > tcpSynSent) {
        // The FIN takes one sequence number after the data, so the ack has to be sent after this
        // step to cover it.
        cb.rcvNxt += 1;
        sendBareAck(cb);
        switch (cb.state) {
        case tcpSynReceived:
        case tcpEstablished:
            setState(cb, tcpCloseWait);
            break;
        case tcpFinWait1:
            setState(cb, cb.retransmit.count == 0 ? uint8_t(tcpClosing) : cb.fallbackState);
            break;
        case tcpFinWait2:
            // Goes straight to the fallback state, which ends the wait in tcpClose.
            setState(cb, cb.fallbackState);
            break;
        default:
            break;
        }
    }
    return false;
}
