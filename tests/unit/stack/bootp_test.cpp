// BOOTP against a scripted server on the test wire, and the network start that uses it.
#include "net/services/bootp.h"

#include <cstdlib>
#include <cstring>

#include "net/network_start.h"
#include "net/udp/udp.h"
#include "platform/pktdrv/driver_config.h"
#include "udp_peer.h"

namespace {
// Serves both as the IP source of each scripted reply and as the server address inside it, at
// bytes 20 to 23.
const IpAddress serverIp = makeAddress(192, 168, 77, 1);

// One vendor option. Tags 0 and 255 go out as a single byte, so their data is ignored and stays
// empty here.
struct Option {
    uint8_t tag;
    Bytes data;
};

// The reply to a request: op 2, the request's transaction and hardware address, yiaddr .77.2,
// giaddr as given, and the vendor area (magic cookie unless `cookie` is false, then the options).
Bytes bootpReply(const Bytes &request, IpAddress gateway, const std::vector<Option> &options, bool cookie = true)
{
    // Zero filling matters: a list without tag 255 is followed by zeros, which read as pads.
    Bytes r(300, 0);
    r[0] = 2;
    r[1] = 1;
    r[2] = 6;
    // The transaction bytes are echoed raw, in whatever order the client wrote them. A reply built
    // from an older request therefore carries the older transaction.
    std::memcpy(&r[4], &request[4], 4);
    putAddress(&r[16], makeAddress(192, 168, 77, 2));
    putAddress(&r[20], serverIp);
    putAddress(&r[24], gateway);
    std::memcpy(&r[28], &request[28], 16);
    // The vendor area starts at byte 236. With the cookie the options begin at 240, without it
    // they begin at 236 itself.
    size_t at = 236;
    if (cookie) {
        const uint8_t magic[4] = {99, 130, 83, 99};
        std::memcpy(&r[at], magic, 4);
        at += 4;
    }
    for (const Option &o : options) {
        r[at++] = o.tag;
        // Pad and end have no length byte. The loop goes on after 255, so a list may place options
        // behind the end tag.
        if (o.tag == 0 || o.tag == 255)
            continue;
        r[at++] = static_cast<uint8_t>(o.data.size());
        std::copy(o.data.begin(), o.data.end(), r.begin() + static_cast<long>(at));
        at += o.data.size();
    }
    return r;
}

// Takes the addresses as they lie in memory, with no byte swap. Two addresses give 8 bytes, which
// becomes the length of option 6 in the lab's list.
Bytes addressBytes(std::initializer_list<IpAddress> addresses)
{
    Bytes b;
    for (IpAddress a : addresses) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(&a);
        b.insert(b.end(), p, p + 4);
    }
    return b;
}

const IpAddress mask = makeAddress(255, 255, 255, 0);
const IpAddress ns1 = makeAddress(192, 168, 77, 53), ns2 = makeAddress(192, 168, 77, 54);
const IpAddress ts1 = makeAddress(192, 168, 77, 37);
// Differs from the relay address used as giaddr below, so the gateway shows which of the two
// sources won.
const IpAddress router = makeAddress(192, 168, 77, 254);

// What dnsmasq gives in the lab, in its order: mask, then other options, servers and router.
const std::vector<Option> labOptions = {
    {1, addressBytes({mask})},
    {28, addressBytes({makeAddress(192, 168, 77, 255)})},
    {12, {'s', 't', 'a', 'c', 'k'}},
    {4, addressBytes({ts1})},
    {6, addressBytes({ns1, ns2})},
    {3, addressBytes({router})},
    {255, {}},
};

// The scripted BOOTP server answers each request with `reply(request, attempt)`; an empty reply
// is silence.
struct BootpServer {
    // Must be set before a request arrives, as calling an empty std::function throws. Attempts
    // count from 1 because the request is stored before the call.
    std::function<Bytes(const Bytes &request, int attempt)> reply;
    std::vector<Bytes> requests;
    UdpPeer peer;

    // The handler keeps a pointer to this object, so the server must stay in place for as long as
    // the peer can call it.
    void attach(TestBackend *backend)
    {
        peer.server = [this](const Datagram &d, std::vector<Bytes> &out) {
            if (d.destinationPort != bootpServerPort)
                return;
            // Recorded before the reply is chosen, so attempts met with silence are counted too.
            requests.push_back(d.data);
            Bytes r = reply(d.data, static_cast<int>(requests.size()));
            // The reply is broadcast, since the client has no address of its own yet.
            if (!r.empty())
                out.push_back(udpFrame(Datagram{serverIp, bootpServerPort, 0xFFFFFFFFu, bootpClientPort, r}));
        };
        peer.attach(backend);
    }
};

// Gives each test a known configuration to start from, with values the lab's reply would change,
// and a server that still needs its reply function and an attach.
class BootpTest : public StackTest {
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        udpInputHook = udpInput;
        netConfig = NetworkConfig{};
        netConfig.netmask = makeAddress(255, 255, 0, 0);   // as configured
        // Sets the first list entry and the single current server together; the tests check that
        // both follow the reply.
        netConfig.nameServers[0] = netConfig.nameServer = makeAddress(10, 0, 0, 53);
        // The tests that look for lines with logged() depend on this.
        settings.protocolLogOn = true;
        netSettings.traceFlags = traceUdp;
    }
    void TearDown() override
    {
        // Checked after failed requests as well as successful ones, and before the base class
        // takes the stack down.
        EXPECT_EQ(udpEndpointCount(), 0) << "the BOOTP endpoint exists only during the request";
        StackTest::TearDown();
    }
    BootpServer server;
};
} // namespace

TEST_F(BootpTest, RequestIsABroadcastWithTheTransactionLowByteFirstAndTheCookie)
{
    ManualClock clock;
    // The transaction comes from the clock: 0x11223344 must appear on the wire as 44 33 22 11.
    clock.now = 0x11223344;
    server.reply = [](const Bytes &q, int) { return bootpReply(q, 0, labOptions); };
    server.attach(backend);
    ASSERT_TRUE(bootpRequest());
    ASSERT_EQ(server.requests.size(), 1u);
    const Bytes &q = server.requests[0];
    ASSERT_EQ(q.size(), 300u);
    EXPECT_EQ((Bytes{q[0], q[1], q[2], q[3]}), (Bytes{1, 1, 6, 0}));
    EXPECT_EQ((Bytes{q[4], q[5], q[6], q[7]}), (Bytes{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ((Bytes{q[8], q[9]}), (Bytes{0, 0}));
    EXPECT_EQ(Bytes(q.begin() + 28, q.begin() + 34), Bytes(stackMac, stackMac + 6));
    EXPECT_EQ(Bytes(q.begin() + 236, q.begin() + 240), (Bytes{99, 130, 83, 99}));
    // 300 bytes less the 240 up to the end of the cookie leaves 60.
    EXPECT_EQ(std::count(q.begin() + 240, q.end(), 0), 60) << "the rest is zeros";
    const Datagram &d = server.peer.asked[0];
    EXPECT_EQ(d.source, 0u);
    EXPECT_EQ(d.destination, 0xFFFFFFFFu);
    EXPECT_EQ(d.sourcePort, 68);
    EXPECT_EQ(EthernetHeader{std::span(backend->sent.back())}.destination(), broadcastHardware);
}

TEST_F(BootpTest, RepliesSettleAddressNetmaskGatewayAndServers)
{
    const IpAddress configuredMask = makeAddress(255, 255, 0, 0), configuredDns = makeAddress(10, 0, 0, 53);
    const IpAddress relay = makeAddress(192, 168, 77, 250);
    // Expected results follow a fallback order: a usable router option beats giaddr, and with a
    // cookie but no time server the first name server doubles as one. Without a cookie the
    // configured mask and name server stay and the time server is 0.
    struct Case {
        const char *what;
        std::vector<Option> options;
        bool cookie;
        IpAddress netmask, gateway, dns1, dns2, time1;
    } cases[] = {
        {"the lab's options", labOptions, true, mask, router, ns1, ns2, ts1},
        {"no cookie: address and giaddr only", labOptions, false, configuredMask, relay, configuredDns, 0, 0},
        {"name servers and no time server", {{6, addressBytes({ns1})}, {255, {}}}, true, configuredMask, relay, ns1, 0,
         ns1},
        {"pads, tag 2 and a short router are skipped; five servers give four",
         {{0, {}}, {2, {0, 0, 0x0E, 0x10}}, {3, {1, 2}}, {6, addressBytes({ns1, ns2, ns1, ns2, ts1})}},
         true, configuredMask, relay, ns1, ns2, ns1},
        // The walk stops 60 bytes into the vendor area: an option starting beyond is not read.
        {"options beyond the first 60 vendor bytes", {{12, Bytes(60, 'x')}, {1, addressBytes({mask})}}, true,
         configuredMask, relay, configuredDns, 0, configuredDns},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each request writes its answer into netConfig, so without this reset one case's mask or
        // servers would pass for the next case's.
        netConfig = NetworkConfig{};
        netConfig.netmask = configuredMask;
        netConfig.nameServers[0] = netConfig.nameServer = configuredDns;
        server.reply = [&c, relay](const Bytes &q, int) { return bootpReply(q, relay, c.options, c.cookie); };
        server.attach(backend);
        ASSERT_TRUE(bootpRequest());
        EXPECT_EQ(netConfig.localAddress, makeAddress(192, 168, 77, 2));
        EXPECT_EQ(netConfig.netmask, c.netmask);
        EXPECT_EQ(netConfig.gateway, c.gateway);
        EXPECT_EQ(netConfig.nameServers[0], c.dns1);
        EXPECT_EQ(netConfig.nameServers[1], c.dns2);
        EXPECT_EQ(netConfig.timeServers[0], c.time1);
        if (c.cookie) {
            EXPECT_EQ(netConfig.nameServer, c.dns1);
            EXPECT_EQ(netConfig.timeServer, c.time1);
        }
    }
}

TEST_F(BootpTest, ReplyToAnEarlierAttemptIsIgnoredAndTheNextAttemptCountsTheWait)
{
    ManualClock clock;
    // Every reading of the clock moves it on by 500 ms, so a wait of 4 seconds is over after about
    // eight readings and no real time passes.
    setTickSource([&clock] { return clock.now += 500; });
    Bytes firstRequest;
    server.reply = [&firstRequest](const Bytes &q, int attempt) {
        if (attempt == 1) {
            firstRequest = q;
            return Bytes{};  // silence: the attempt waits its 4 to 4.5 seconds
        }
        // This reply is well formed except that its transaction belongs to attempt 1. The client
        // must keep waiting and then send a third request.
        if (attempt == 2)
            return bootpReply(firstRequest, 0, labOptions);  // late answer to attempt 1
        return bootpReply(q, 0, labOptions);
    };
    server.attach(backend);
    ASSERT_TRUE(bootpRequest());
    ASSERT_EQ(server.requests.size(), 3u);
    EXPECT_NE(Bytes(server.requests[0].begin() + 4, server.requests[0].begin() + 8),
              Bytes(server.requests[1].begin() + 4, server.requests[1].begin() + 8));
    // Byte 9 is the low byte of the seconds field. A wait of 4 to 4.5 seconds is cut to the whole
    // number 4.
    EXPECT_EQ(server.requests[1][9], 4) << "seconds: the first wait";
    EXPECT_EQ(server.peer.asked[2].destination, 0xFFFFFFFFu) << "still a broadcast after a reply";
    // Two waits make 8 to 9 seconds, and the stale reply must not have cut the second one short.
    EXPECT_GE(server.requests[2][9], 8) << "seconds: both waits";
    EXPECT_LE(server.requests[2][9], 9);
    EXPECT_TRUE(logged("My ip = 192.168.77.2"));
}

TEST_F(BootpTest, WithoutAServerTenAttemptsFailAndTheNetworkStartStops)
{
    ManualClock clock;
    setTickSource([&clock] { return clock.now += 500; });
    server.reply = [](const Bytes &, int) { return Bytes{}; };
    server.attach(backend);
    const uint32_t start = clock.now;
    EXPECT_FALSE(bootpRequest());
    ASSERT_EQ(server.requests.size(), 10u);
    // Ten waits of at least 4000 ms each: the last attempt is waited out too before the request
    // fails.
    EXPECT_GE(clock.now - start, 40000u);
    // Nine waits of 4 to 4.5 seconds before the last attempt.
    EXPECT_GE(server.requests[9][9], 36);
    // Nine waits of 4.5 seconds are 40.5, cut to 40.
    EXPECT_LE(server.requests[9][9], 40);
    EXPECT_EQ(netConfig.localAddress, 0u);

    close();
    // Restarts the attempt count, so the ten requests expected below come from networkStart alone.
    server.requests.clear();
    setenv("NORVANE_PKTDRV", "test@0x60", 1);
    EXPECT_FALSE(networkStart("BOOTP"));
    // The environment belongs to the whole process, so the setting would otherwise reach later
    // tests.
    unsetenv("NORVANE_PKTDRV");
    EXPECT_EQ(server.requests.size(), 10u);
    EXPECT_EQ(log.back(), "Unable to perform bootp");
    // A failed start must undo itself: no driver vector and no pool buffers remain, though
    // networkStop is not called here.
    EXPECT_EQ(packetDriver.vector, 0) << "stopped";
    EXPECT_EQ(packetPool.total(), 0u);
}

TEST_F(BootpTest, NetworkStartTakesTheBootpAnswer)
{
    close();
    settings.protocolLogOn = true;
    server.reply = [](const Bytes &q, int) { return bootpReply(q, 0, labOptions); };
    server.attach(nullptr);
    setenv("NORVANE_PKTDRV", "test@0x60", 1);
    // Set before the start, which is when the value is taken over into mtuInUse.
    netSettings.mtu = 576;
    ASSERT_TRUE(networkStart("bootp"));
    unsetenv("NORVANE_PKTDRV");
    EXPECT_EQ(netConfig.localAddress, makeAddress(192, 168, 77, 2));
    // The reply's giaddr is 0, so this address can only come from option 3.
    EXPECT_EQ(netConfig.gateway, router);
    EXPECT_EQ(mtuInUse, 576);
    for (const char *line : {"BOOTP received", "My ip = 192.168.77.2", "My gateway = 0.0.0.0", "tag: 1 len: 4",
                             "tag:12 len: 5", "Netmask = 255.255.255.0 Mygateway = 192.168.77.254 Mydns = 192.168.77.53"})
        EXPECT_TRUE(logged(line)) << line;
    // After a successful start the network must be stopped here, before TearDown.
    networkStop();
}
