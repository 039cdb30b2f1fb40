/*
 * Asks the configured time servers in turn over UDP and converts the first valid answer to seconds
 * since 1970. The table position outlives the call, so a server that answered is asked first next
 * time.
 */
#include "net/services/network_time.h"

#include "net/driver/packet_driver.h"
#include "net/network_config.h"
#include "net/udp/udp.h"
#include "net/wire/network_order.h"
#include "platform/win/base/tick_count.h"

int timeServerIndex = 1;

namespace {
bool askTime(IpAddress server, uint32_t &seconds1900)
{
    UdpEndpoint e;
    udpOpen(e, server, 0, timePort);
    const uint8_t zeros[4] = {0, 0, 0, 0};
    uint8_t reply[4];
    uint16_t n = 0;
    udpSend(e, zeros, sizeof zeros, 0);
    bool got = udpAwait(e, getTickCount() + timeWaitMs) && udpReceive(e, reply, sizeof reply, 0, n) && n == 4;
    udpClose(e);
    // The answer is a 32-bit number, high half first.
    if (got)
        seconds1900 = (uint32_t(get16(reply)) << 16) | get16(reply + 2);
    return got;
}
} // namespace

int32_t networkTime()
{
    if (!packetDriver.vector)
        return 0;
    for (int t = 0; t < timeTries; ++t) {
        const IpAddress server = netConfig.timeServers[timeServerIndex - 1];
        uint32_t seconds1900 = 0;
        // An empty entry uses up a try without any waiting.
        if (server != 0) {
            netConfig.timeServer = server;
            if (askTime(server, seconds1900))
                return static_cast<int32_t>(seconds1900 - rfc868Offset);
        }
        // Cycles 1, 2, 3, 4, 1, so four tries reach each entry once.
        timeServerIndex = timeServerIndex % 4 + 1;
    }
    return 0;
}
