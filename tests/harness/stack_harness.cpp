// stack_harness [DRIVER] [-myip=A] [-netmask=M] [-mygateway=G] [-mtu=N] [-debug=LETTERS] [-seconds=S]
//               [-KEY=VALUE] [-nameserver2=A] [-resolve=HOST] [-reverse=ADDRESS] [-time]
//               [-resolve-all=FILE] [-stop-after-lookups]
//               [-connect=ADDRESS:PORT [-open-timeout=S] [-send=BYTES] [-seed=N] [-receive]]
// Brings the stack up (DRIVER overrides NORVANE_PKTDRV; other keys are settings lines such as
// -dns-host=A or -domain=LIST), prints "ready ADDRESS MAC" and a line per server of the network
// configuration, runs the look-ups in order ("resolved HOST ADDRESS", "reverse ADDRESS NAME",
// "time SECONDS"), then polls until SIGTERM/SIGINT or the time is up (or at once with
// -stop-after-lookups), and prints the driver's counters. -nameserver2 fills the second entry of
// the name-server table after the start (no setting reaches it). -resolve-all resolves every line
// of FILE and prints "resolved-all COUNT FOUND MICROSECONDS".
// -connect runs one TCP session after the look-ups (tcp_session.h: open, send BYTES, receive
// until the peer is gone, close, a line each) and then ends, unless -seconds keeps it polling.
// SIGUSR1 is the user's Cancel: abortHook reports it from then on.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/text.h"
#include "net/connection/command_exchange.h"
#include "net/driver/packet_driver.h"
#include "net/hooks.h"
#include "net/network_config.h"
#include "net/network_poll.h"
#include "net/network_start.h"
#include "net/packet_trace.h"
#include "net/services/network_time.h"
#include "net/services/resolver.h"
#include "platform/pktdrv/driver_config.h"
#include "platform/pktdrv/frame_backend.h"
#include "platform/win/base/activity_wait.h"
#include "platform/win/base/tick_count.h"
#include "harness_options.h"
#include "tcp_session.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t cancelRequested = 0;
void onSignal(int) { stopRequested = 1; }
void onCancel(int) { cancelRequested = 1; }

uint16_t traceLetters(const std::string &s)
{
    uint16_t f = 0;
    for (char c : s) {
        switch (c) {
        case 'e': f |= traceEthernet; break;
        case 'a': f |= traceArp; break;
        case 'r': f |= traceRarp; break;
        case 'i': f |= traceIp; break;
        case 't': f |= traceTcp; break;
        case 'u': f |= traceUdp; break;
        default: break;
        }
    }
    return f;
}
} // namespace

int main(int argc, char **argv)
{
    std::string myip = "bootp";
    long seconds = 0;
    std::vector<std::string> lookups;  // "resolve NAME", "reverse ADDRESS", "time"
    IpAddress nameServer2 = 0;
    bool stopAfterLookups = false;
    bool session = false;
    TcpSessionPlan plan;
    std::string connectTo;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char *key) -> const char * {
            std::string k = std::string("-") + key + "=";
            return a.rfind(k, 0) == 0 ? argv[i] + k.size() : nullptr;
        };
        if (const char *v = value("myip"))
            myip = v;
        else if (const char *v = value("netmask"))
            netSettings.netmask = parseDotted(v);
        else if (const char *v = value("mygateway"))
            netSettings.gateway = parseDotted(v);
        else if (const char *v = value("mtu")) {
            long m = std::strtol(v, nullptr, 10);
            netSettings.mtu = static_cast<uint16_t>(m < 60 ? 60 : m > 1500 ? 1500 : m);
        } else if (const char *v = value("debug")) {
            netSettings.traceFlags = traceLetters(v);
            settings.protocolLogOn = true;
        } else if (const char *v = value("seconds"))
            seconds = std::strtol(v, nullptr, 10);
        else if (const char *v = value("resolve"))
            lookups.push_back(std::string("resolve ") + v);
        else if (const char *v = value("resolve-all"))
            lookups.push_back(std::string("all ") + v);
        else if (const char *v = value("reverse"))
            lookups.push_back(std::string("reverse ") + v);
        else if (a == "-time")
            lookups.push_back("time");
        else if (a == "-stop-after-lookups")
            stopAfterLookups = true;
        else if (const char *v = value("connect")) {
            connectTo = v;
            session = true;
        } else if (const char *v = value("open-timeout"))
            plan.openTimeoutSeconds = static_cast<int>(std::strtol(v, nullptr, 10));
        else if (const char *v = value("send"))
            plan.sendBytes = std::strtoull(v, nullptr, 10);
        else if (const char *v = value("seed"))
            plan.seed = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
        else if (a == "-receive")
            plan.receive = true;
        else if (const char *v = value("nameserver2"))
            nameServer2 = parseDotted(v);
        else if (!applyCommonArgument(argv[i]))
            return 2;
    }
    logToStderr();
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGUSR1, onCancel);
    abortHook = [] { return cancelRequested != 0; };

    networkUp = networkStart(myip);
    if (!networkUp) {
        std::fprintf(stderr, "No packet driver loaded\n");
        networkStop();
        return 1;
    }
    std::printf("ready %s %s\n", dottedText(netConfig.localAddress).c_str(), hardwareText(localEthernet).c_str());
    if (nameServer2)
        netConfig.nameServers[1] = nameServer2;
    std::printf("servers netmask %s gateway %s dns %s %s %s %s time %s %s %s %s\n", dottedText(netConfig.netmask).c_str(),
                dottedText(netConfig.gateway).c_str(), dottedText(netConfig.nameServers[0]).c_str(),
                dottedText(netConfig.nameServers[1]).c_str(), dottedText(netConfig.nameServers[2]).c_str(),
                dottedText(netConfig.nameServers[3]).c_str(), dottedText(netConfig.timeServers[0]).c_str(),
                dottedText(netConfig.timeServers[1]).c_str(), dottedText(netConfig.timeServers[2]).c_str(),
                dottedText(netConfig.timeServers[3]).c_str());
    for (const std::string &l : lookups) {
        if (l.rfind("resolve ", 0) == 0) {
            IpAddress address = 0;
            uint16_t port = 0;
            resolveHost(l.substr(8), address, port);
            std::printf("resolved %s %s\n", l.substr(8).c_str(), dottedText(address).c_str());
        } else if (l.rfind("all ", 0) == 0) {
            std::vector<std::string> names;
            if (FILE *f = std::fopen(l.substr(4).c_str(), "r")) {
                char line[300];
                while (std::fgets(line, sizeof line, f)) {
                    std::string n = line;
                    while (!n.empty() && (n.back() == '\n' || n.back() == '\r'))
                        n.pop_back();
                    if (!n.empty())
                        names.push_back(n);
                }
                std::fclose(f);
            }
            const auto start = std::chrono::steady_clock::now();
            size_t found = 0;
            for (const std::string &n : names) {
                IpAddress address = 0;
                uint16_t port = 0;
                resolveHost(n, address, port);
                found += address != 0;
            }
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
            std::printf("resolved-all %zu %zu %lld\n", names.size(), found, static_cast<long long>(us.count()));
        } else if (l.rfind("reverse ", 0) == 0) {
            std::string name;
            reverseLookup(parseDotted(l.substr(8)), name);
            std::printf("reverse %s %s\n", l.substr(8).c_str(), name.empty() ? "-" : name.c_str());
        } else {
            std::printf("time %u\n", static_cast<uint32_t>(networkTime()));
        }
        std::fflush(stdout);
    }
    std::fflush(stdout);
    if (session) {
        // Resolved as a client's server is, so that a name or a loopback address means here what
        // it means to the program.
        locateHost(connectTo, plan.address, plan.port);
        runTcpSession(plan);
        stopAfterLookups = stopAfterLookups || seconds == 0;
    }
    const uint32_t end = getTickCount() + static_cast<uint32_t>(seconds * 1000);
    while (!stopRequested && !stopAfterLookups && (seconds == 0 || !deadlinePassed(end))) {
        networkPoll();
        waitForActivity(getTickCount() + 1000, -1, 1000);
    }
    FrameBackend *driver = loadedDriver(packetDriver.vector);
    std::printf("counters received %u dropped %u refused-ip %u refused-arp %u sent %u send-errors %u ip-checksum %u"
                " undelivered %u\n",
                packetDriver.framesReceived.load(), packetDriver.framesDropped.load(),
                packetDriver.ipQueue.refusals.load(), packetDriver.arpQueue.refusals.load(), packetDriver.framesSent,
                packetDriver.sendErrors, netConfig.ipChecksumErrors, driver ? driver->framesNotDelivered() : 0u);
    std::fflush(stdout);
    networkStop();
    return 0;
}
