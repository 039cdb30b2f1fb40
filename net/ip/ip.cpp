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

uint16_t mtuInUse = 1500;
uint16_t ipIdentification = 0;
std::function<bool(PacketBuffer *)> udpInputHook;
std::function<bool(PacketBuffer *)> tcpInputHook;

namespace {
constexpr uint16_t moreFragments = 0x2000;
constexpr uint16_t offsetMask = 0x1FFF;

bool isEchoRequest(PacketBuffer *b)
{
    const uint8_t *ip = b->ip();
    // Only requests for the local address: a reply from a broadcast or foreign address is wrong.
    return ip[9] == 1 && get16(ip + 2) >= 20 + 8 && b->transport()[0] == 8 && netConfig.localAddress != 0 &&
           getAddress(ip + 16) == netConfig.localAddress;
}

// Checks, option removal, reassembly and dispatch; gives true when someone kept the buffer.
bool processDatagram(PacketBuffer *b)
{
    if (b->frameLength < transportOffset)
        return false;
    uint8_t *ip = b->ip();
    if ((ip[0] >> 4) != 4)
        return false;  // not IPv4 (a TUN device also carries IPv6)
    const unsigned headerLength = (ip[0] & 0x0F) * 4u;
    if (headerLength < 20 || ipOffset + headerLength > b->frameLength)
        return false;
    uint16_t total = get16(ip + 2);
    if (total < headerLength || ipOffset + total > b->frameLength)
        return false;
    if (inetChecksum(0, ip, headerLength) != 0) {
        traceLine(traceIp, "IP header checksum error");
        ++netConfig.ipChecksumErrors;
        return false;
    }
    if (headerLength > 20) {
        std::memmove(ip + 20, ip + headerLength, total - headerLength);
        ip[0] = 0x45;
        total = static_cast<uint16_t>(total - (headerLength - 20));
        put16(ip + 2, total);
    }
    b->frameLength = static_cast<uint16_t>(total + ipOffset);

    const uint16_t fragment = get16(ip + 6);
    const bool isFragment = (fragment & moreFragments) || (fragment & offsetMask);
    // An echo request is answered whole: a fragmented one only once it is rebuilt.
    if (!isFragment && isEchoRequest(b)) {
        icmpEchoReply(b);
        return false;
    }
    const bool broadcastFrame = !packetDriver.slip && std::memcmp(b->frame, "\xFF\xFF\xFF\xFF\xFF\xFF", 6) == 0;
    if (!((ip[9] == 6 || ip[9] == 17) && broadcastFrame))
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
        if (isEchoRequest(d)) {
            icmpEchoReply(d);
            if (!b)
                packetPool.giveBack(d);
            return !b;
        }
    }
    bool taken = false;
    const uint8_t protocol = d->ip()[9];
    if (protocol == 17 && udpInputHook)
        taken = udpInputHook(d);
    else if (protocol == 6 && tcpInputHook)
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

void traceDatagram(PacketBuffer *b)
{
    if (!traceOn(traceIp))
        return;
    if (!packetDriver.slip)
        traceLine(traceEthernet, etherLine(b->frame));
    const uint8_t *ip = b->ip();
    logHook("IP " + dottedPadded(getAddress(ip + 12)) + "->" + dottedPadded(getAddress(ip + 16)) + " len " +
            decimalText(get16(ip + 2)) + " prot " + decimalText(ip[9]));
}

bool ipSend(PacketBuffer *b, uint16_t dataLength, IpAddress source, IpAddress destination, uint8_t protocol,
            uint16_t tosTtl, uint16_t identification)
{
    std::memset(b->frame, 0, 6);
    uint8_t *ip = b->ip();
    ip[0] = 0x45;
    ip[1] = static_cast<uint8_t>(tosTtl >> 8);
    ip[8] = static_cast<uint8_t>(tosTtl) ? static_cast<uint8_t>(tosTtl) : 60;
    ip[9] = protocol;
    if (identification == 0)
        identification = ++ipIdentification;
    put16(ip + 4, identification);
    putAddress(ip + 12, source);
    putAddress(ip + 16, destination);
    if (dataLength > maxDatagramData)
        return false;
    if (dataLength + 20u <= mtuInUse) {
        put16(ip + 6, 0);
        put16(ip + 2, static_cast<uint16_t>(dataLength + 20));
        return ipOutput(b);
    }
    const uint16_t perFragment = static_cast<uint16_t>(((mtuInUse - 20) / 8) * 8);
    if (perFragment == 0)
        return false;
    uint16_t sent = 0, remaining = dataLength;
    uint8_t *data = ip + 20;
    while (remaining > 0) {
        uint16_t n = remaining < perFragment ? remaining : perFragment;
        bool last = n == remaining;
        put16(ip + 6, static_cast<uint16_t>((sent / 8) | (last ? 0 : moreFragments)));
        put16(ip + 2, static_cast<uint16_t>(n + 20));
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
    uint8_t *ip = b->ip();
    put16(ip + 10, 0);
    put16(ip + 10, inetChecksum(0, ip, 20));
    put16(b->frame + 12, 0x0800);
    b->frameLength = static_cast<uint16_t>(get16(ip + 2) + ipOffset);
    static const uint8_t unresolved[6] = {0, 0, 0, 0, 0, 0};
    if (std::memcmp(b->frame, unresolved, 6) == 0 &&
        !arpResolve(getAddress(ip + 16), b->frame, arpTimeoutMs))
        return false;
    std::memcpy(b->frame + 6, localEthernet, 6);  // as the driver sends it, for the trace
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
