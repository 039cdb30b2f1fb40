/*
 * Asks for the network configuration by UDP broadcast and stores an accepted reply directly in
 * netConfig. Each attempt stamps its request with the current tick count, and only a reply that
 * returns this stamp and the local hardware address counts. The reply's fixed fields are stored
 * first and the vendor options after them, so an option overrides a fixed field. The first
 * accepted reply ends the attempts.
 */
#include "net/services/bootp.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "net/driver/packet_driver.h"
#include "net/network_config.h"
#include "net/packet_trace.h"
#include "net/udp/udp.h"
#include "net/wire/network_order.h"
#include "platform/win/base/tick_count.h"

namespace {
// Offsets in the message.
constexpr size_t opAt = 0, hardwareTypeAt = 1, hardwareLengthAt = 2, transactionAt = 4, secondsAt = 8,
                 yourAddressAt = 16, gatewayAt = 24, hardwareAt = 28, vendorAt = 236;
constexpr size_t fixedLength = vendorAt;
constexpr size_t vendorWalked = 60;  // options are read only inside the first 60 vendor bytes
constexpr uint8_t magicCookie[4] = {99, 130, 83, 99};

// Writes the low byte first: 0x01020304 becomes 4, 3, 2, 1. Request and check both use this
// function, so the order only has to agree with itself.
void putTransaction(uint8_t *p, uint32_t ticks)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(ticks >> (8 * i));
}

// Up to four addresses from the option's data into a server table.
void takeServers(IpAddress (&servers)[4], std::span<const uint8_t> data)
{
    // Counts whole addresses and stops at the table's four: 10 data bytes give 2, 20 give 4.
    // Entries past the count keep their old values.
    const size_t n = std::min<size_t>(16, data.size()) / 4;
    for (size_t i = 0; i < n; ++i)
        servers[i] = getAddress(data.data() + 4 * i);
}

void walkVendorOptions(std::span<const uint8_t> reply)
{
    // The walk ends at byte 236 + 60 = 296 or at the reply's end, whichever is first. The limit
    // governs where an option may start; its data is checked against the reply's end.
    const size_t end = std::min(reply.size(), vendorAt + vendorWalked);
    size_t at = vendorAt + sizeof magicCookie;
    while (at < end) {
        const uint8_t tag = reply[at];
        // Tag 255 ends the list and tag 0 is padding. Neither has a length byte, so they must be
        // handled before one is read.
        if (tag == 255)
            break;
        if (tag == 0) {
            ++at;
            continue;
        }
        // The length byte must have arrived before it is read.
        if (at + 2 > reply.size())
            break;
        const uint8_t length = reply[at + 1];
        traceLine(traceUdp, "tag:" + widthText(tag, 2) + " len:" + widthText(length, 2));
        if (at + 2 + length > reply.size())
            break;
        const std::span<const uint8_t> data = reply.subspan(at + 2, length);
        switch (tag) {
        case 1:
            if (length >= 4)
                netConfig.netmask = getAddress(data.data());
            break;
        case 3:
            // A longer list is allowed, but only its first address is used.
            if (length >= 4)
                netConfig.gateway = getAddress(data.data());
            break;
        case 4: takeServers(netConfig.timeServers, data); break;
        case 6: takeServers(netConfig.nameServers, data); break;
        default: break;
        }
        // Steps over tag, length and data: an option with 4 data bytes advances by 6.
        at += 2 + length;
    }
    // With no time server configured or named in the reply, the first name server is tried as one.
    if (netConfig.timeServers[0] == 0)
        netConfig.timeServers[0] = netConfig.nameServers[0];
    // Set after the walk, so that the current servers match whatever now heads the tables.
    netConfig.nameServer = netConfig.nameServers[0];
    netConfig.timeServer = netConfig.timeServers[0];
    traceLine(traceUdp, "Netmask = " + dottedText(netConfig.netmask) + " Mygateway = " +
                            dottedText(netConfig.gateway) + " Mydns = " + dottedText(netConfig.nameServer));
}
} // namespace

void buildBootpRequest(std::span<uint8_t, bootpMessageLength> m, uint32_t ticks, uint16_t secondsWaited,
                       const uint8_t *hardware)
{
    // The zeros also serve as padding options after the cookie.
    std::fill(m.begin(), m.end(), 0);
    m[opAt] = 1;
    m[hardwareTypeAt] = 1;
    m[hardwareLengthAt] = 6;
    putTransaction(&m[transactionAt], ticks);
    put16(&m[secondsAt], secondsWaited);
    std::memcpy(&m[hardwareAt], hardware, 6);
    std::memcpy(&m[vendorAt], magicCookie, sizeof magicCookie);
}

bool acceptBootpReply(std::span<const uint8_t> r, uint32_t ticks, const uint8_t *hardware)
{
    uint8_t transaction[4];
    putTransaction(transaction, ticks);
    // The size test comes first because the later tests index into the fixed part.
    if (r.size() < fixedLength || r[opAt] != 2 || r[hardwareLengthAt] != 6 ||
        std::memcmp(&r[transactionAt], transaction, 4) != 0 || std::memcmp(&r[hardwareAt], hardware, 6) != 0)
        return false;
    traceLine(traceUdp, "BOOTP received");
    netConfig.localAddress = getAddress(&r[yourAddressAt]);
    traceLine(traceUdp, "My ip = " + dottedText(netConfig.localAddress));
    netConfig.gateway = getAddress(&r[gatewayAt]);
    traceLine(traceUdp, "My gateway = " + dottedText(netConfig.gateway));
    // Without the cookie the vendor area is not interpreted, and netmask and servers keep their
    // present values.
    if (r.size() >= vendorAt + sizeof magicCookie && std::memcmp(&r[vendorAt], magicCookie, sizeof magicCookie) == 0)
        walkVendorOptions(r);
    return true;
}

bool bootpRequest()
{
    // Static, so it is seeded on the first call only and later calls continue the same sequence.
    static std::minstd_rand jitter(getTickCount());
    UdpEndpoint e;
    udpOpen(e, 0xFFFFFFFFu, bootpClientPort, bootpServerPort);
    uint32_t waitedMs = 0;
    bool accepted = false;
    for (int attempt = 0; attempt < bootpAttempts && !accepted; ++attempt) {
        const uint32_t ticks = getTickCount();
        uint8_t request[bootpMessageLength];
        buildBootpRequest(request, ticks, static_cast<uint16_t>(waitedMs / 1000), localEthernet);
        // A reply received makes its sender the endpoint's remote; every attempt is a broadcast.
        e.remoteAddress = 0xFFFFFFFFu;
        e.remotePort = bootpServerPort;
        udpSend(e, request, sizeof request, 0);
        // Gives 4000 to 4499 ms. The random part keeps stations that start together from repeating
        // in step.
        const uint32_t w = 4000 + static_cast<uint32_t>(jitter() % 500);
        // Sums the planned waits, not measured time: after 4200 and 4300 ms the third request
        // reports 8 seconds.
        waitedMs += w;
        uint8_t reply[bootpMessageLength];
        uint16_t length = 0;
        // One datagram decides the attempt; if it is rejected, the loop moves on to a new
        // broadcast with a new stamp.
        if (udpAwait(e, ticks + w) && udpReceive(e, reply, sizeof reply, 1, length))
            accepted = acceptBootpReply(std::span<const uint8_t>(reply, length), ticks, localEthernet);
    }
    udpClose(e);
    return accepted;
}
