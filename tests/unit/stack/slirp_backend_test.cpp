// The stack on the embedded virtual network: libslirp's ARP and BOOTP, and the RARP and
// RFC 868 time answers our backend adds.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <ctime>
#include <vector>

#include "core/settings.h"
#include "core/text.h"
#include "net/driver/packet_driver.h"
#include "net/driver/packet_pool.h"
#include "net/hooks.h"
#include "net/ip/checksum.h"
#include "net/ip/ip.h"
#include "net/link/arp.h"
#include "net/link/rarp.h"
#include "net/network_config.h"
#include "net/network_poll.h"
#include "net/network_start.h"
#include "net/tcp/tcp.h"
#include "net/tcp/tcp_input.h"
#include "net/services/network_time.h"
#include "platform/pktdrv/driver_config.h"
#include "platform/win/base/activity_wait.h"
#include "platform/win/base/tick_count.h"

namespace {
std::vector<std::vector<uint8_t>> udpIn;

// A socket of `type` bound to the host's loopback at a free port, which `at` gets.
int loopbackSocket(int type, sockaddr_in &at)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    at = sockaddr_in{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    if (fd >= 0 && (::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 ||
                    ::getsockname(fd, reinterpret_cast<sockaddr *>(&at), &length) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class SlirpStack : public ::testing::Test {
protected:
    void SetUp() override
    {
        logHook = [this](const std::string &l) { log.push_back(l); };
        netSettings = NetworkSettings{};
        netConfig = NetworkConfig{};
        netConfig.localAddress = parseDotted("10.0.2.15");
        netConfig.netmask = parseDotted("255.255.255.0");
        netConfig.gateway = parseDotted("10.0.2.2");
        mtuInUse = 1500;
        arpCache.clear();
        packetPool.fill(16, 1544);
        std::string errors;
        loadPacketDrivers("slirp@0x60", errors);
        ASSERT_EQ(errors, "");
        ASSERT_TRUE(packetDriver.openDriver());
        udpIn.clear();
        udpInputHook = [](PacketBuffer *b) {
            const std::span<uint8_t> d = ipHeader(b).datagram();
            udpIn.emplace_back(d.begin(), d.end());
            return false;
        };
    }
    void TearDown() override
    {
        udpInputHook = nullptr;
        packetDriver.closeDriver();
        unloadPacketDrivers();
        packetPool.release();
    }
    // Polls until a UDP datagram has come in or five seconds have passed.
    bool awaitUdp()
    {
        uint32_t deadline = getTickCount() + 5000;
        while (udpIn.empty() && !deadlinePassed(deadline)) {
            while (ipInputStep()) {
            }
            if (udpIn.empty())
                waitForActivity(deadline);
        }
        return !udpIn.empty();
    }
    // A UDP datagram built by hand (UDP is not part of this layer), checksum 0.
    bool sendUdp(IpAddress src, IpAddress dst, uint16_t sport, uint16_t dport, const std::vector<uint8_t> &data)
    {
        PacketBuffer *b = packetPool.take(1);
        uint8_t *u = b->transport();
        put16(u, sport);
        put16(u + 2, dport);
        put16(u + 4, static_cast<uint16_t>(8 + data.size()));
        put16(u + 6, 0);
        if (!data.empty())
            std::memcpy(u + 8, data.data(), data.size());
        bool ok = ipSend(b, static_cast<uint16_t>(8 + data.size()), src, dst, 17, 0, 0);
        packetPool.giveBack(b);
        return ok;
    }
    std::vector<std::string> log;
};
} // namespace

TEST_F(SlirpStack, ResolvesTheGatewayAndGetsTheTimeFromTheNameServer)
{
    uint8_t mac[6];
    ASSERT_TRUE(arpResolve(parseDotted("10.0.2.2"), mac, 1000));
    EXPECT_EQ(mac[0], 0x52);
    ASSERT_TRUE(sendUdp(netConfig.localAddress, parseDotted("10.0.2.3"), 1024, 37, {}));
    ASSERT_TRUE(awaitUdp());
    const auto &d = udpIn[0];
    ASSERT_EQ(d.size(), 32u);
    EXPECT_EQ(get16(&d[20]), 37);
    EXPECT_EQ(get16(&d[22]), 1024);
    uint32_t t = (uint32_t(d[28]) << 24) | (d[29] << 16) | (d[30] << 8) | d[31];
    int64_t unixTime = int64_t(t) - 2208988800LL;
    EXPECT_LE(std::llabs(unixTime - int64_t(std::time(nullptr))), 5);
    EXPECT_EQ(inetChecksum(0, d.data(), 20), 0);
}

TEST_F(SlirpStack, RarpAndBootpGiveTheGuestAddress)
{
    IpAddress a = 0;
    ASSERT_TRUE(rarpRequest(a));
    EXPECT_EQ(dottedText(a), "10.0.2.15");

    std::vector<uint8_t> req(300, 0);
    req[0] = 1;
    req[1] = 1;
    req[2] = 6;
    req[4] = 0x12;
    req[5] = 0x34;
    std::memcpy(&req[28], localEthernet, 6);
    const uint8_t cookie[4] = {99, 130, 83, 99};
    std::memcpy(&req[236], cookie, 4);
    req[240] = 255;
    netConfig.localAddress = 0;
    ASSERT_TRUE(sendUdp(0, 0xFFFFFFFFu, 68, 67, req));
    ASSERT_TRUE(awaitUdp());
    const auto &d = udpIn[0];
    ASSERT_GE(d.size(), 28u + 240u);
    EXPECT_EQ(d[28], 2) << "BOOTP reply";
    EXPECT_EQ(d[28 + 4], 0x12);
    EXPECT_EQ(dottedText(getAddress(&d[28 + 16])), "10.0.2.15");
}

// A run of datagrams each way between the stack and a server on the host's loopback, each run
// longer than the stack's receive queue: the host gets every one the stack sent, and the stack
// takes every reply, in order, none dropped (the replies wait in the backend's queue to the stack).
TEST_F(SlirpStack, RunsOfDatagramsBothWaysArriveWhole)
{
    sockaddr_in a;
    const int server = loopbackSocket(SOCK_DGRAM, a);
    ASSERT_GE(server, 0);
    timeval limit{10, 0};
    ::setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    // A server on the host's loopback is reached at the gateway.
    constexpr int requests = 48;
    for (int i = 0; i < requests; ++i)
        ASSERT_TRUE(sendUdp(netConfig.localAddress, parseDotted("10.0.2.2"), 1025, ntohs(a.sin_port),
                            std::vector<uint8_t>(100, static_cast<uint8_t>(i))))
            << i;
    sockaddr_in guest{};
    socklen_t gl = sizeof guest;
    for (int i = 0; i < requests; ++i) {
        uint8_t d[128];
        ASSERT_EQ(::recvfrom(server, d, sizeof d, 0, reinterpret_cast<sockaddr *>(&guest), &gl), 100) << i;
        EXPECT_EQ(d[0], i) << "requests keep their order";
    }
    constexpr int replies = 64;
    for (int i = 0; i < replies; ++i) {
        uint8_t d[200];
        std::memset(d, i, sizeof d);
        ASSERT_EQ(::sendto(server, d, sizeof d, 0, reinterpret_cast<sockaddr *>(&guest), gl), 200);
    }
    ::close(server);

    const uint32_t dropped = packetDriver.framesDropped, refused = packetDriver.ipQueue.refusals;
    const uint32_t deadline = getTickCount() + 10000;
    while (udpIn.size() < replies && !deadlinePassed(deadline)) {
        while (ipInputStep()) {
        }
        if (udpIn.size() < replies)
            waitForActivity(deadline);
    }
    ASSERT_EQ(udpIn.size(), size_t(replies));
    for (int i = 0; i < replies; ++i) {
        ASSERT_EQ(udpIn[i].size(), 28u + 200u) << i;
        EXPECT_EQ(udpIn[i][28], i) << "replies keep their order";
    }
    EXPECT_EQ(packetDriver.framesDropped.load(), dropped);
    EXPECT_EQ(packetDriver.ipQueue.refusals.load(), refused);
}

// While the stack's sends hold every pool buffer but the two kept for reception (pipelined
// commands that libslirp has not yet acknowledged), a window of data from the host, which libslirp
// sends as one burst of segments, is handed over no faster than those two buffers can take it: no
// segment is dropped (libslirp would send it again only after a second or more).
TEST_F(SlirpStack, ABurstOfSegmentsWhileSendsHoldThePoolLosesNothing)
{
    sockaddr_in a;
    const int listener = loopbackSocket(SOCK_STREAM, a);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::listen(listener, 1), 0);

    tcpInputHook = tcpInput;
    tcpInit();
    networkUp = true;
    TcpControlBlock cb;
    initControlBlock(cb, configuredMss());
    ASSERT_TRUE(tcpOpen(cb, parseDotted("10.0.2.2"), 0, ntohs(a.sin_port), false, 10));
    ASSERT_EQ(cb.state, tcpEstablished);
    const int server = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);
    // A few windows read first, so that libslirp's congestion window no longer holds it back.
    const std::vector<char> window(cb.receiveWindowSize, 'w');
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(::send(server, window.data(), window.size(), 0), ssize_t(window.size()));
        std::vector<char> in(window.size());
        size_t got = 0;
        while (got < in.size()) {
            TcpReceiveStatus status;
            const uint16_t n = tcpReceive(cb, in.data() + got, uint16_t(in.size() - got), false, 10, status);
            ASSERT_GT(n, 0) << int(status);
            got += n;
        }
    }

    std::vector<PacketBuffer *> held;
    while (PacketBuffer *b = packetPool.take(2))
        held.push_back(b);
    ASSERT_EQ(packetPool.freeList.count, 2u);
    const uint32_t dropped = packetDriver.framesDropped;
    ASSERT_EQ(::send(server, window.data(), window.size(), 0), ssize_t(window.size()));

    // Nothing is read, so the window is all that comes.
    const uint32_t deadline = getTickCount() + 10000;
    while (cb.receive.waiting() < window.size() && !deadlinePassed(deadline)) {
        networkPoll();
        if (cb.receive.waiting() < window.size())
            networkWait(deadline);
    }
    for (PacketBuffer *b : held)
        packetPool.giveBack(b);
    EXPECT_EQ(cb.receive.waiting(), window.size());
    EXPECT_EQ(packetDriver.framesDropped.load(), dropped);
    ::close(server);
    ::close(listener);
    tcpClose(cb, 0);
    tcpShutdown();
    tcpInputHook = nullptr;
    networkUp = false;
}

// The whole start on the default network: our BOOTP takes slirp's answer (which names no time
// server, so the name server is asked for the time, and our backend answers it).
TEST(SlirpNetworkStart, BootpGivesTheGuestAddressAndTheNameServerAnswersTheTime)
{
    std::vector<std::string> log;
    logHook = [&log](const std::string &l) { log.push_back(l); };
    resetSettings();
    unsetenv("NORVANE_PKTDRV");
    ASSERT_TRUE(networkStart("bootp"));
    EXPECT_EQ(dottedText(netConfig.localAddress), "10.0.2.15");
    EXPECT_EQ(dottedText(netConfig.netmask), "255.255.255.0");
    EXPECT_EQ(dottedText(netConfig.gateway), "10.0.2.2");
    EXPECT_EQ(dottedText(netConfig.nameServers[0]), "10.0.2.3");
    EXPECT_EQ(dottedText(netConfig.timeServers[0]), "10.0.2.3");
    const int64_t before = std::time(nullptr);
    const int64_t t = static_cast<uint32_t>(networkTime());
    EXPECT_GE(t, before);
    EXPECT_LE(t, int64_t(std::time(nullptr)));
    networkStop();
}
