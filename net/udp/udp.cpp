/*
 * Sends and receives UDP datagrams for endpoints that their callers own. A fixed table points at
 * the open ones; udpInput matches an arriving datagram against it and puts the pool buffer itself
 * on the endpoint's queue, from which udpReceive copies the data out before returning the buffer.
 * The waiting calls drive the IP input themselves, so a datagram reaches a queue only while
 * something runs that input. An endpoint has to be closed before its memory goes, because the
 * table keeps its bare address.
 */
#include "net/udp/udp.h"

#include <algorithm>
#include <cstring>

#include "net/driver/packet_pool.h"
#include "net/hooks.h"
#include "net/ip/checksum.h"
#include "net/ip/ip.h"
#include "net/network_config.h"
#include "net/network_poll.h"
#include "net/packet_trace.h"
#include "net/wire/ipv4_header.h"
#include "net/wire/network_order.h"
#include "net/wire/udp_header.h"
#include "platform/win/base/activity_wait.h"
#include "platform/win/base/tick_count.h"

uint16_t udpPortCounter = 1024;

namespace {
UdpEndpoint *table[udpTableSize] = {};
constexpr IpAddress broadcastAddress = 0xFFFFFFFFu;

void traceDatagramLine(uint16_t sourcePort, uint16_t destinationPort, uint16_t dataLength)
{
    traceLine(traceUdp, "UDP " + decimalText(sourcePort) + "->" + decimalText(destinationPort) + " " +
                            decimalText(dataLength));
}
} // namespace

bool udpOpen(UdpEndpoint &e, IpAddress remoteAddress, uint16_t localPort, uint16_t remotePort)
{
    // Closing first clears any slot that still names this endpoint and frees its old datagrams, so
    // opening it again does not list it twice.
    udpClose(e);
    e.localAddress = netConfig.localAddress;
    e.localPort = localPort ? localPort : udpPortCounter++;
    e.remoteAddress = remoteAddress;
    e.remotePort = remotePort;
    // Kept as a flag because udpReceive overwrites remoteAddress with the sender's; without it the
    // endpoint would accept only that sender from then on.
    e.anyRemote = remoteAddress == 0 || remoteAddress == broadcastAddress;
    e.queue.clear();
    e.inUse = true;
    for (UdpEndpoint *&slot : table)
        if (!slot) {
            slot = &e;
            break;
        }
    return true;
}

void udpClose(UdpEndpoint &e)
{
    // Runs before the inUse test, so no slot keeps pointing at the endpoint even when it is
    // already marked closed.
    for (UdpEndpoint *&slot : table)
        if (slot == &e)
            slot = nullptr;
    if (!e.inUse)
        return;
    e.inUse = false;
    while (PacketBuffer *b = e.queue.takeFirst())
        packetPool.giveBack(b);
}

bool udpSend(UdpEndpoint &e, const uint8_t *data, uint16_t length, uint8_t timeToLive)
{
    while (ipInputStep()) {
    }
    if (length > udpMaxData)
        return false;
    PacketBuffer *b = packetPool.take(1);
    if (!b)
        return false;
    const IpAddress source = netConfig.localAddress;
    // The buffer may hold old bytes, and afterHeader finds its place from the header length in the
    // first IP byte. fresh sets that to 5 words, so the UDP header starts 20 bytes after ipOffset.
    const UdpHeader udp{Ipv4Header<>::fresh(b->room().subspan(ipOffset)).afterHeader()};
    bool ok = udp.valid() && udp.afterHeader().size() >= length;
    if (ok) {
        const uint16_t udpLength = static_cast<uint16_t>(length + 8);
        udp.setSourcePort(e.localPort);
        udp.setDestinationPort(e.remotePort);
        udp.setLength(udpLength);
        // The sum runs over this field too, so it has to be 0 until header and data are complete.
        udp.setChecksum(0);
        if (length)
            std::memcpy(udp.afterHeader().data(), data, length);
        uint16_t sum = inetChecksum(pseudoHeaderSum(source, e.remoteAddress, ipProtocolUdp, udpLength), udp.bytes().data(), udpLength);
        // In UDP a checksum field of 0 means that none was computed, so a sum of 0 goes out as
        // 0xFFFF, its equal in ones' complement.
        udp.setChecksum(sum ? sum : 0xFFFF);
        ok = ipSend(b, udpLength, source, e.remoteAddress, ipProtocolUdp, timeToLive, 0);
        if (ok)
            traceDatagramLine(e.localPort, e.remotePort, length);
    }
    // The buffer still belongs to this function after ipSend, so it goes back whether or not the
    // sending worked.
    packetPool.giveBack(b);
    return ok;
}

bool udpReceive(UdpEndpoint &e, uint8_t *buffer, uint16_t maxLength, uint16_t timeoutSeconds, uint16_t &received)
{
    const uint32_t deadline = getTickCount() + 1000u * timeoutSeconds;
    for (;;) {
        if (ipInputStep())
            continue;
        if (PacketBuffer *b = e.queue.takeFirst()) {
            const Ipv4Header ip = ipHeader(b);
            const UdpHeader udp{ip.payload()};
            const std::span<uint8_t> data = udp.payload();
            // The rest of a longer datagram is lost: 300 bytes read with maxLength 100 give 100,
            // and the other 200 go with the buffer.
            received = static_cast<uint16_t>(std::min<size_t>(data.size(), maxLength));
            if (received)
                std::memcpy(buffer, data.data(), received);
            // ip and udp are views into b, so the sender is read before the buffer goes back. A
            // udpSend that follows answers this sender.
            e.remoteAddress = ip.source();
            e.remotePort = udp.sourcePort();
            packetPool.giveBack(b);
            return true;
        }
        // Tested after the input and the queue, so a time-out of 0 still delivers a datagram that
        // has already arrived.
        if (deadlinePassed(deadline))
            return false;
        waitForActivity(deadline);
    }
}

bool udpAwait(UdpEndpoint &e, uint32_t deadline)
{
    for (;;) {
        // The network start asks BOOTP before the network is up, when the poll does nothing.
        if (networkUp) {
            networkPoll();
        } else {
            while (ipInputStep()) {
            }
            idleHook();
        }
        // The datagram stays queued for udpReceive to fetch.
        if (e.queue.count)
            return true;
        if (abortHook() || deadlinePassed(deadline))
            return false;
        waitForActivity(deadline);
    }
}

bool udpInput(PacketBuffer *b)
{
    const Ipv4Header ip = ipHeader(b);
    const std::span<uint8_t> payload = ip.payload();
    const UdpHeader udp{payload};
    // A length field the datagram cannot hold (or shorter than the header) is not UDP.
    if (!udp.valid() || udp.length() < 8 || udp.length() > payload.size())
        return false;
    // The length field counts the 8 header bytes: 12 means 4 bytes of data. The test above keeps
    // this from going below 0.
    const uint16_t dataLength = static_cast<uint16_t>(udp.length() - 8);
    if (udp.checksum() != 0) {
        // Summed with its own checksum field a good datagram gives 0, whether the field was sent
        // as 0xFFFF or not.
        uint16_t initial = pseudoHeaderSum(ip.source(), ip.destination(), ipProtocolUdp, udp.length());
        if (inetChecksum(initial, udp.bytes().data(), udp.length()) != 0) {
            traceLine(traceUdp, "UDP checksum error");
            ++netConfig.udpChecksumErrors;
            return false;
        }
    }
    // The first matching slot takes the datagram; a later endpoint that would match as well does
    // not see it.
    for (UdpEndpoint *e : table) {
        if (!e || !e->inUse)
            continue;
        if (e->localAddress != 0 && e->localAddress != ip.destination())
            continue;
        if (e->localPort != udp.destinationPort())
            continue;
        if (!e->anyRemote && (e->remoteAddress != ip.source() || e->remotePort != udp.sourcePort()))
            continue;
        traceDatagramLine(udp.sourcePort(), udp.destinationPort(), dataLength);
        // From here the queue holds the buffer, and true tells the caller so. After false it is
        // still the caller's.
        e->queue.append(b);
        ++e->queue.count;
        return true;
    }
    // Nobody listens: dropped without an ICMP message.
    if (ip.destination() != broadcastAddress)
        traceDatagramLine(udp.sourcePort(), udp.destinationPort(), dataLength);
    return false;
}

int udpEndpointCount()
{
    return static_cast<int>(std::count_if(std::begin(table), std::end(table), [](UdpEndpoint *e) { return e; }));
}
