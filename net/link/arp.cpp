/*
 * Finds the hardware address of the next hop from a cache, or by broadcasting a request and
 * polling the ARP queue until the answer is cached or time runs out. The same input routine serves
 * that wait and the regular receive step: it refreshes known senders, learns new ones that address
 * this host and answers their requests. On a SLIP link there is no ARP, and these paths return at
 * once.
 */
#include "net/link/arp.h"

#include <cstring>

#include "net/driver/packet_driver.h"
#include "net/hooks.h"
#include "net/network_config.h"
#include "net/packet_trace.h"
#include "net/wire/arp_header.h"
#include "net/wire/ethernet_header.h"
#include "platform/win/base/tick_count.h"

ArpCache arpCache;

namespace {
const bool cacheCleared = [] {
    arpCache.clear();
    return true;
}();

constexpr IpAddress broadcastAddress = 0xFFFFFFFFu;

void traceArpFrame(std::span<const uint8_t> frame)
{
    if (!traceOn(traceArp))
        return;
    traceLine(traceEthernet, etherLine(frame));
    logHook(arpPacketLine("ARP ", ":", frame));
}
} // namespace

// Fills in what requests have in common and leaves the protocol addresses to the caller; the
// target hardware stays zero. A frame that is too short gives a header over an empty span.
ArpHeader<> startArpFrame(std::span<uint8_t> frame, uint16_t etherType, uint16_t operation)
{
    if (frame.size() < arpFrameLength)
        return ArpHeader<>{{}};
    std::memset(frame.data(), 0, arpFrameLength);
    const EthernetHeader eth{frame};
    eth.setDestination(broadcastHardware);
    eth.setSource(localEthernet);
    eth.setType(etherType);
    const ArpHeader arp{eth.payload()};
    arp.setHardwareType(1);
    arp.setProtocolType(etherTypeIp);
    arp.setHardwareLength(6);
    arp.setProtocolLength(4);
    arp.setOperation(operation);
    arp.setSenderHardware(localEthernet);
    return arp;
}

std::string arpPacketLine(const std::string &name, const std::string &separator, std::span<const uint8_t> frame)
{
    const ArpHeader arp{EthernetHeader{frame}.payload()};
    return name + decimalText(arp.operation()) + " " + hex4(arp.hardwareType()) + " " + hex4(arp.protocolType()) + " " +
           hardwareText(arp.senderHardware()) + separator + dottedPadded(arp.senderProtocol()) + "->" +
           hardwareText(arp.targetHardware()) + separator + dottedPadded(arp.targetProtocol());
}

void ArpCache::clear()
{
    for (int i = 0; i < size; ++i) {
        // The broadcast address marks a free entry, so it must never be stored as a real
        // neighbour.
        address[i] = broadcastAddress;
        std::memset(hardware[i], 0xFF, 6);
    }
    replacementIndex = 0;
}

// The result is the index plus one, so that 0 can mean not found; callers subtract one before
// using the arrays.
int ArpCache::find(IpAddress a) const
{
    for (int i = 0; i < size; ++i)
        if (address[i] == a)
            return i + 1;
    return 0;
}

bool arpResolve(IpAddress address, uint8_t *hardware, uint32_t timeoutMs)
{
    (void)cacheCleared;
    // Success here leaves the hardware bytes untouched.
    if (packetDriver.slip)
        return true;
    if (address == broadcastAddress) {
        std::memset(hardware, 0xFF, 6);
        return true;
    }
    IpAddress hop = address;
    // With a 24-bit netmask, a destination differing from the local address only in its last byte
    // is resolved directly; one differing in the third byte goes through the gateway.
    if ((address & netConfig.netmask) != (netConfig.localAddress & netConfig.netmask))
        hop = netConfig.gateway;
    if (int e = arpCache.find(hop)) {
        std::memcpy(hardware, arpCache.hardware[e - 1], 6);
        return true;
    }
    const std::span<uint8_t> f = packetDriver.arpQueue.scratchFrame();
    if (f.size() < arpFrameLength)
        return false;
    const ArpHeader arp = startArpFrame(f, etherTypeArp, arpOpRequest);
    arp.setSenderProtocol(netConfig.localAddress);
    arp.setTargetProtocol(hop);
    // A nonzero result from transmit counts as failure.
    if (packetDriver.transmit(f.data(), arpFrameLength))
        return false;
    uint32_t deadline = getTickCount() + timeoutMs;
    for (;;) {
        // Each pass takes in at most one frame and looks in the cache before testing the deadline,
        // so an answer already queued when time runs out can still be found.
        arpInput();
        if (int e = arpCache.find(hop)) {
            std::memcpy(hardware, arpCache.hardware[e - 1], 6);
            return true;
        }
        if (deadlinePassed(deadline))
            break;
        packetDriver.arpQueue.waitFrame(deadline);
    }
    logHook("ARP timed out");
    return false;
}

void arpInput()
{
    if (packetDriver.slip)
        return;
    DriverQueue &q = packetDriver.arpQueue;
    // From here the frame is on loan from the queue, and each later exit must give it back.
    PacketBuffer *b = q.takeFrame();
    if (!b)
        return;
    const EthernetHeader eth{b->bytes()};
    const ArpHeader arp{eth.payload()};
    // A truncated message is dropped before any field is read.
    if (!arp.valid()) {
        q.giveBack(b);
        return;
    }
    traceArpFrame(b->bytes());
    if (arp.protocolType() == etherTypeIp && arp.hardwareLength() == 6 && arp.protocolLength() == 4) {
        const IpAddress sender = arp.senderProtocol();
        const IpAddress target = arp.targetProtocol();
        const HardwareAddress senderHardware = arp.senderHardware();
        // A search for the broadcast address would match a free entry, so such a sender is treated
        // as unknown.
        int e = sender == broadcastAddress ? 0 : arpCache.find(sender);
        if (e)
            std::memcpy(arpCache.hardware[e - 1], senderHardware.data(), 6);
        // Without an address of our own there is nothing to answer for.
        if (netConfig.localAddress != 0 && target == netConfig.localAddress) {
            if (!e && sender != broadcastAddress) {
                // Replacement goes round in turn: the index holds the last one-based slot filled,
                // so after a clear slot 1 comes first, and after the last slot it wraps to 1
                // again.
                int slot = (arpCache.replacementIndex % ArpCache::size) + 1;
                arpCache.address[slot - 1] = sender;
                std::memcpy(arpCache.hardware[slot - 1], senderHardware.data(), 6);
                arpCache.replacementIndex = slot;
            }
            if (arp.operation() == arpOpRequest) {
                // The reply goes out as 60 bytes: what lies past a short request is an earlier frame's.
                if (b->frameLength < arpFrameLength)
                    std::memset(b->frame + b->frameLength, 0, arpFrameLength - b->frameLength);
                // The length is set before the views are made, so that they span the full reply
                // even when the request was shorter.
                b->frameLength = arpFrameLength;
                const EthernetHeader reply{b->bytes()};
                const ArpHeader answer{reply.payload()};
                answer.setOperation(arpOpReply);
                // The sender's addresses were copied out earlier, because the reply overwrites
                // those fields in the same frame.
                answer.setTargetProtocol(sender);
                answer.setSenderProtocol(netConfig.localAddress);
                answer.setTargetHardware(senderHardware);
                answer.setSenderHardware(localEthernet);
                // The requester's address must be read from the source field before the next line
                // replaces it.
                reply.setDestination(reply.source());
                reply.setSource(localEthernet);
                packetDriver.transmit(b->frame, arpFrameLength);
                traceArpFrame(b->bytes());
            }
        }
    }
    q.giveBack(b);
}

// Lets ipInputStep ask for another call while ARP frames remain, even when no IP frame was taken.
bool arpWaiting() { return !packetDriver.slip && packetDriver.arpQueue.waiting() > 0; }
