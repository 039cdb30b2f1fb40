#include "net/ip/ip.h"

#include <cstring>

#include "net/driver/packet_driver.h"
#include "net/driver/packet_pool.h"
#include "net/hooks.h"
#include "net/ip/checksum.h"
#include "net/ip/icmp.h"
#include "net/ip/ip_reassembly.h"
#include "net/link/arp.h"
#include "net/network_config.h"
#include "net/packet_trace.h"
#include "net/wire/ethernet_header.h"
#include "net/wire/icmp_header.h"

uint16_t mtuInUse = 1500;
uint16_t ipIdentification = 0;
std::function<bool(PacketBuffer *)> udpInputHook;
std::function<bool(PacketBuffer *)> tcpInputHook;

namespace {
// A destination of all zeros marks a frame whose next hop ARP has still to resolve.
constexpr HardwareAddress unresolvedHardware = {0, 0, 0, 0, 0, 0};

bool isEchoRequest(const Ipv4Header<> &ip)
{
    const IcmpHeader icmp{ip.payload()};
    // Only requests for the local address: a reply from a broadcast or foreign address is wrong.
    return ip.protocol() == ipProtocolIcmp && icmp.valid() && icmp.type() == icmpTypeEchoRequest &&
           netConfig.localAddress != 0 && ip.destination() == netConfig.localAddress;
}

// Checks, option removal, reassembly and dispatch; gives true when someone kept the buffer.
bool processDatagram(PacketBuffer *b)
{
    const Ipv4Header ip = ipHeader(b);
    // Not IPv4 (a TUN device also carries IPv6), or a header the frame cannot hold.
    if (!ip.valid() || ip.version() != 4)
        return false;
    const std::size_t headerLength = ip.headerLength();
    uint16_t total = ip.totalLength();
    if (total < headerLength || total > ip.bytes().size())
        return false;
    if (inetChecksum(0, ip.header().data(), static_cast<uint32_t>(headerLength)) != 0) {
        traceLine(traceIp, "IP header checksum error");
        ++netConfig.ipChecksumErrors;
        return false;
    }
    if (headerLength > 20) {
        std::memmove(ip.bytes().data() + 20, ip.bytes().data() + headerLength, total - headerLength);
        ip.setHeaderLength(20);
        total = static_cast<uint16_t>(total - (headerLength - 20));
        ip.setTotalLength(total);
    }
    b->frameLength = static_cast<uint16_t>(total + ipOffset);

    const bool isFragment = ip.isFragment();
    // An echo request is answered whole: a fragmented one only once it is rebuilt.
    if (!isFragment && isEchoRequest(ip)) {
        icmpEchoReply(b);
        return false;
    }
    const bool broadcastFrame = !packetDriver.slip && EthernetHeader{b->bytes()}.destination() == broadcastHardware;
    if (!((ip.protocol() == ipProtocolTcp || ip.protocol() == ipProtocolUdp) && broadcastFrame))
        traceDatagram(b);
    PacketBuffer *d = b;
    if (isFragment) {
        bool kept = false;
        d = reassembleFragment(b, kept);
        if (!d)
            return kept;
        if (d != b) {
            packetPool.giveBack(b);  // its data is in the rebuilt datagram
            b = nullptr;
        }
        if (isEchoRequest(ipHeader(d))) {
            icmpEchoReply(d);
            if (!b)
                packetPool.giveBack(d);
            return !b;
        }
    }
    bool taken = false;
    const uint8_t protocol = ipHeader(d).protocol();
    if (protocol == ipProtocolUdp && udpInputHook)
        taken = udpInputHook(d);
    else if (protocol == ipProtocolTcp && tcpInputHook)
        taken = tcpInputHook(d);
    if (!b) {
        // The caller's buffer is gone; the rebuilt one is returned here unless kept.
        if (!taken)
            packetPool.giveBack(d);
        return true;
    }
    return taken;
}
} // namespace

Ipv4Header<> ipHeader(PacketBuffer *b) { return Ipv4Header{EthernetHeader{b->bytes()}.payload()}; }

void traceDatagram(PacketBuffer *b)
{
    if (!traceOn(traceIp))
        return;
    if (!packetDriver.slip)
        traceLine(traceEthernet, etherLine(b->bytes()));
    const Ipv4Header ip = ipHeader(b);
    logHook("IP " + dottedPadded(ip.source()) + "->" + dottedPadded(ip.destination()) + " len " +
            decimalText(ip.totalLength()) + " prot " + decimalText(ip.protocol()));
}

bool ipSend(PacketBuffer *b, uint16_t dataLength, IpAddress source, IpAddress destination, uint8_t protocol,
            uint16_t tosTtl, uint16_t identification)
{
    const EthernetHeader eth{b->room()};
    eth.setDestination(unresolvedHardware);
    const Ipv4Header ip = Ipv4Header<>::fresh(eth.payload());
    if (!ip.valid())
        return false;
    ip.setTypeOfService(static_cast<uint8_t>(tosTtl >> 8));
    ip.setTimeToLive(static_cast<uint8_t>(tosTtl) ? static_cast<uint8_t>(tosTtl) : 60);
    ip.setProtocol(protocol);
    if (identification == 0)
        identification = ++ipIdentification;
    ip.setIdentification(identification);
    ip.setSource(source);
    ip.setDestination(destination);
    if (dataLength > maxDatagramData || dataLength > ip.afterHeader().size())
        return false;
    if (dataLength + 20u <= mtuInUse) {
        ip.setFlagsAndOffset(0);
        ip.setTotalLength(static_cast<uint16_t>(dataLength + 20));
        return ipOutput(b);
    }
    const uint16_t perFragment = static_cast<uint16_t>(((mtuInUse - 20) / 8) * 8);
    if (perFragment == 0)
        return false;
    uint16_t sent = 0, remaining = dataLength;
    uint8_t *data = ip.afterHeader().data();
    while (remaining > 0) {
        uint16_t n = remaining < perFragment ? remaining : perFragment;
        bool last = n == remaining;
        ip.setFlagsAndOffset(static_cast<uint16_t>((sent / 8) | (last ? 0 : Ipv4Header<>::moreFragments)));
        ip.setTotalLength(static_cast<uint16_t>(n + 20));
        if (!ipOutput(b))
            return false;
        sent = static_cast<uint16_t>(sent + n);
        remaining = static_cast<uint16_t>(remaining - n);
        if (!last)
            std::memmove(data, data + n, remaining);
    }
    return true;
}

bool ipOutput(PacketBuffer *b)
{
    const EthernetHeader eth{b->room()};
    const Ipv4Header ip{eth.payload()};
    if (!ip.valid())
        return false;
    ip.setHeaderChecksum(0);
    ip.setHeaderChecksum(inetChecksum(0, ip.header().data(), 20));
    eth.setType(etherTypeIp);
    b->frameLength = static_cast<uint16_t>(ip.totalLength() + ipOffset);
    HardwareAddress nextHop = eth.destination();
    if (nextHop == unresolvedHardware) {
        if (!arpResolve(ip.destination(), nextHop.data(), arpTimeoutMs))
            return false;
        eth.setDestination(nextHop);
    }
    eth.setSource(localEthernet);  // as the driver sends it, for the trace
    bool ok = packetDriver.sendFrame(b);
    traceDatagram(b);
    return ok;
}

bool ipInputStep()
{
    arpInput();
    bool taken = false;
    PacketBuffer *b = packetDriver.receiveFrame(packetPool, &taken);
    if (!taken) {
        // Clear the wake-up before looking once more, so a frame that completes meanwhile posts
        // a new one instead of waiting unseen.
        packetDriver.acknowledgeEvent();
        b = packetDriver.receiveFrame(packetPool, &taken);
        // ARP frames still queued posted no wake-up of their own: ask to be called again.
        if (!taken)
            return arpWaiting();
    }
    expireReassembly();
    if (b && !processDatagram(b))
        packetPool.giveBack(b);
    packetDriver.acknowledgeEvent();
    return true;
}
