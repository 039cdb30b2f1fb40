#include "net/ip/icmp.h"

#include "net/ip/checksum.h"
#include "net/ip/ip.h"
#include "net/network_config.h"
#include "net/packet_trace.h"

bool icmpEchoReply(PacketBuffer *b)
{
    uint8_t *ip = b->ip();
    const uint16_t length = static_cast<uint16_t>(get16(ip + 2) - 20);
    uint8_t *icmp = b->transport();
    if (inetChecksum(0, icmp, length) != 0)
        traceLine(traceIp, "ICMP checksum error");
    icmp[0] = 0;
    put16(icmp + 2, 0);
    put16(icmp + 2, inetChecksum(0, icmp, length));
    const IpAddress requestSource = getAddress(ip + 12), requestDestination = getAddress(ip + 16);
    return ipSend(b, length, requestDestination, requestSource, 1, 60, 0);
}
