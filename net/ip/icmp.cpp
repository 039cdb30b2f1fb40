/*
 * Turns a received echo request into its reply in place and sends it from the same buffer through
 * ipSend, with source and destination swapped.
 */
#include "net/ip/icmp.h"

#include "net/ip/checksum.h"
#include "net/ip/ip.h"
#include "net/network_config.h"
#include "net/packet_trace.h"
#include "net/wire/icmp_header.h"

bool icmpEchoReply(PacketBuffer *b)
{
    const Ipv4Header ip = ipHeader(b);
    const IcmpHeader icmp{ip.payload()};
    if (!icmp.valid())
        return false;
    const std::span<uint8_t> message = icmp.bytes();
    const uint32_t length = static_cast<uint32_t>(message.size());
    if (inetChecksum(0, message.data(), length) != 0)
        traceLine(traceIp, "ICMP checksum error");
    icmp.setType(icmpTypeEchoReply);
    // The checksum field lies within the summed bytes, so it must be zero while the new value is
    // computed.
    icmp.setChecksum(0);
    icmp.setChecksum(inetChecksum(0, message.data(), length));
    const IpAddress requestSource = ip.source(), requestDestination = ip.destination();
    return ipSend(b, static_cast<uint16_t>(length), requestDestination, requestSource, ipProtocolIcmp, 60, 0);
}
