/*
 * Brings the stack up in a fixed order: clean state, buffers and input hooks, TCP, drivers, and
 * last the local address, because BOOTP and RARP need a working driver to ask for it. A failed
 * address request undoes the start through networkStop.
 */
#include "net/network_start.h"

#include "core/settings.h"
#include "core/text.h"
#include "net/driver/packet_driver.h"
#include "net/driver/packet_pool.h"
#include "net/hooks.h"
#include "net/ip/ip.h"
#include "net/ip/ip_reassembly.h"
#include "net/link/rarp.h"
#include "net/network_config.h"
#include "net/services/bootp.h"
#include "net/tcp/tcp.h"
#include "net/tcp/tcp_input.h"
#include "net/udp/udp.h"
#include "platform/pktdrv/driver_config.h"

bool networkStart(const std::string &myip)
{
    resetNetworkConfig();
    resetReassembly();
    packetPool.fill(16, 1544);
    udpInputHook = udpInput;
    tcpInputHook = tcpInput;
    tcpInit();
    std::string errors;
    loadPacketDrivers(errors);
    // A driver that could not attach is reported as the reason it is missing.
    size_t i = 0;
    while (i < errors.size()) {
        size_t j = errors.find('\n', i);
        // The last message may lack a newline; it then runs to the end of the text.
        if (j == std::string::npos)
            j = errors.size();
        logHook(errors.substr(i, j - i));
        i = j + 1;
    }
    if (!packetDriver.openDriver())
        return false;
    mtuInUse = netSettings.mtu;
    const std::string how = lowerCase(myip);
    // The reset above zeroed localAddress, so an empty text selects BOOTP unless a step since then
    // has set an address.
    if (how == "bootp" || (how.empty() && netConfig.localAddress == 0)) {
        if (!bootpRequest()) {
            logHook("Unable to perform bootp");
            networkStop();
            return false;
        }
    } else if (how == "rarp") {
        IpAddress a = 0;
        if (!rarpRequest(a)) {
            logHook("No RARP server - please set IP address");
            networkStop();
            return false;
        }
        netConfig.localAddress = a;
    } else if (!how.empty() && how[0] >= '0' && how[0] <= '9') {
        netConfig.localAddress = parseDotted(how);
    }
    return true;
}

void networkStop()
{
    // TCP shuts down while the packet buffers and the open driver still exist; both go only
    // afterwards.
    resetReassembly();
    tcpShutdown();
    packetPool.release();
    packetDriver.closeDriver();
    unloadPacketDrivers();
    networkUp = false;
}
