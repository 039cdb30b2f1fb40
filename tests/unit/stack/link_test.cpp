// ARP, RARP and SLIP on the test frame driver.
#include "stack_fixture.h"

#include <cstring>

#include "net/link/rarp.h"

namespace {
const uint8_t zeroMac[6] = {0, 0, 0, 0, 0, 0};
const uint8_t broadcastMac[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t otherMac[6] = {0x02, 0x00, 0x00, 0x77, 0x00, 0x09};

// The ARP packet of a frame the stack sent.
ArpHeader<const uint8_t> arpOf(const Bytes &f) { return ArpHeader{EthernetHeader{std::span(f)}.payload()}; }

// Answers every ARP request like the host it asks for would.
void answerArp(TestBackend &b, const Bytes &f)
{
    const EthernetHeader eth{std::span(f)};
    const ArpHeader arp{eth.payload()};
    if (!arp.valid() || eth.type() != etherTypeArp || arp.operation() != arpOpRequest)
        return;
    const IpAddress asked = arp.targetProtocol();
    // The answering host's hardware address ends in the last byte of its IP address (held in
    // network order).
    uint8_t mac[6] = {0x02, 0x00, 0x00, 0x77, 0x10, reinterpret_cast<const uint8_t *>(&asked)[3]};
    b.inject(arpFrame(2, mac, dottedText(asked), arp.senderHardware().data(), dottedText(arp.senderProtocol()),
                      eth.source().data()));
}
} // namespace

TEST_F(StackTest, ArpRequestForTheLocalAddressIsAnsweredInPlaceAndCached)
{
    // A padded frame for another host leaves its bytes in the buffer the request then lands in.
    Bytes padded = arpFrame(1, otherMac, "192.168.77.9", zeroMac, "192.168.77.50");
    padded.resize(60, 0xAB);
    backend->inject(padded);
    pollAll();
    backend->inject(arpFrame(1, kernelMac, "192.168.77.1", zeroMac, "192.168.77.2"));
    pollAll();
    ASSERT_EQ(backend->sent.size(), 1u);
    const Bytes &r = backend->sent[0];
    ASSERT_EQ(r.size(), 60u);
    EXPECT_EQ(Bytes(r.begin() + 42, r.end()), Bytes(18, 0)) << "padding is zeros, not an earlier frame";
    const EthernetHeader eth{std::span(r)};
    const ArpHeader arp{eth.payload()};
    EXPECT_EQ(0, std::memcmp(eth.destination().data(), kernelMac, 6));
    EXPECT_EQ(0, std::memcmp(eth.source().data(), stackMac, 6));
    EXPECT_EQ(eth.type(), etherTypeArp);
    EXPECT_EQ(arp.operation(), arpOpReply);
    EXPECT_EQ(0, std::memcmp(arp.senderHardware().data(), stackMac, 6));
    EXPECT_EQ(arp.senderProtocol(), parseDotted("192.168.77.2"));
    EXPECT_EQ(0, std::memcmp(arp.targetHardware().data(), kernelMac, 6));
    EXPECT_EQ(arp.targetProtocol(), parseDotted("192.168.77.1"));
    EXPECT_EQ(arpCache.find(parseDotted("192.168.77.1")), 1);
    EXPECT_EQ(packetDriver.arpQueue.freeList.count, 4u) << "the request's buffer went back";
}

TEST_F(StackTest, ArpForOtherHostsIsNotAnsweredButUpdatesACachedSender)
{
    backend->inject(arpFrame(1, kernelMac, "192.168.77.1", zeroMac, "192.168.77.2"));
    pollAll();
    backend->sent.clear();
    // A cached sender asking for someone else: its entry follows the new hardware address.
    backend->inject(arpFrame(1, otherMac, "192.168.77.1", zeroMac, "192.168.77.50"));
    // An unknown host's reply to someone else: ignored.
    backend->inject(arpFrame(2, otherMac, "192.168.77.60", kernelMac, "192.168.77.1", kernelMac));
    // Wrong protocol type for our own address: ignored.
    Bytes wrong = arpFrame(1, otherMac, "192.168.77.70", zeroMac, "192.168.77.2");
    ArpHeader{EthernetHeader{std::span(wrong)}.payload()}.setProtocolType(0x86DD);
    backend->inject(wrong);
    // Truncated: dropped unread.
    Bytes cut = arpFrame(1, otherMac, "192.168.77.80", zeroMac, "192.168.77.2");
    cut.resize(30);
    backend->inject(cut);
    for (int i = 0; i < 4; ++i)
        arpInput();
    EXPECT_TRUE(backend->sent.empty());
    int e = arpCache.find(parseDotted("192.168.77.1"));
    ASSERT_EQ(e, 1);
    EXPECT_EQ(0, std::memcmp(arpCache.hardware[0], otherMac, 6));
    EXPECT_EQ(arpCache.find(parseDotted("192.168.77.60")), 0);
    EXPECT_EQ(arpCache.find(parseDotted("192.168.77.70")), 0);
    EXPECT_EQ(arpCache.find(parseDotted("192.168.77.80")), 0);
}

TEST_F(StackTest, ArpFramesArrivingTogetherAreAllServedByOnePoll)
{
    uint8_t second[6] = {0x02, 0x00, 0x00, 0x77, 0x00, 0x03};
    backend->inject(arpFrame(1, kernelMac, "192.168.77.1", zeroMac, "192.168.77.2"));
    backend->inject(arpFrame(1, second, "192.168.77.3", zeroMac, "192.168.77.2"));
    pollAll();
    // The second frame posts no new wake-up, so this poll is the only chance to see it.
    ASSERT_EQ(backend->sent.size(), 2u);
    EXPECT_EQ(arpOf(backend->sent[1]).targetProtocol(), parseDotted("192.168.77.3"));
    EXPECT_EQ(packetDriver.arpQueue.waiting(), 0u);
}

TEST_F(StackTest, SixtyFifthHostReplacesEntryOne)
{
    for (int i = 1; i <= 65; ++i) {
        uint8_t mac[6] = {0x02, 0, 0, 0x78, 0, static_cast<uint8_t>(i)};
        backend->inject(arpFrame(2, mac, "10.0.0." + std::to_string(i), stackMac, "192.168.77.2", stackMac));
        arpInput();
    }
    EXPECT_EQ(arpCache.find(parseDotted("10.0.0.1")), 0);
    EXPECT_EQ(arpCache.find(parseDotted("10.0.0.65")), 1);
    EXPECT_EQ(arpCache.find(parseDotted("10.0.0.2")), 2);
    EXPECT_EQ(arpCache.find(parseDotted("10.0.0.64")), 64);
    EXPECT_EQ(arpCache.replacementIndex, 1);
}

TEST_F(StackTest, ResolutionUsesTheGatewayOffSubnetAndBroadcastNeedsNoRequest)
{
    backend->onSend = answerArp;
    uint8_t mac[6];
    ASSERT_TRUE(arpResolve(parseDotted("10.1.2.3"), mac, 1000));
    ASSERT_EQ(backend->sent.size(), 1u);
    const Bytes &q = backend->sent[0];
    EXPECT_EQ(q.size(), 60u);
    EXPECT_EQ(EthernetHeader{std::span(q)}.destination(), broadcastHardware);
    const ArpHeader request = arpOf(q);
    EXPECT_EQ(request.operation(), arpOpRequest);
    EXPECT_EQ(request.targetProtocol(), parseDotted("192.168.77.1")) << "asks for the gateway";
    EXPECT_EQ(request.senderProtocol(), parseDotted("192.168.77.2"));
    EXPECT_EQ(request.targetHardware(), HardwareAddress{});
    EXPECT_EQ(mac[5], 1);
    EXPECT_NE(arpCache.find(parseDotted("192.168.77.1")), 0) << "the gateway is cached";
    EXPECT_EQ(arpCache.find(parseDotted("10.1.2.3")), 0);

    // A second off-subnet address needs no new request; neither does the broadcast address.
    ASSERT_TRUE(arpResolve(parseDotted("10.9.9.9"), mac, 1000));
    ASSERT_TRUE(arpResolve(0xFFFFFFFFu, mac, 1000));
    EXPECT_EQ(0, std::memcmp(mac, broadcastMac, 6));
    EXPECT_EQ(backend->sent.size(), 1u);

    // Netmask 0: every address is local.
    netConfig.netmask = 0;
    ASSERT_TRUE(arpResolve(parseDotted("10.1.2.3"), mac, 1000));
    EXPECT_EQ(arpOf(backend->sent.back()).targetProtocol(), parseDotted("10.1.2.3"));
}

TEST_F(StackTest, UnansweredResolutionTimesOutAndAFailedSendFailsAtOnce)
{
    ManualClock clock;
    // Every wake of the wait moves time on, so the test does not sleep the second.
    setTickSource([&clock] { return clock.now += 50; });
    uint8_t mac[6];
    EXPECT_FALSE(arpResolve(parseDotted("192.168.77.99"), mac, 1000));
    EXPECT_EQ(log, std::vector<std::string>{"ARP timed out"});
    log.clear();
    backend->failSend = true;
    EXPECT_FALSE(arpResolve(parseDotted("192.168.77.98"), mac, 1000));
    EXPECT_TRUE(log.empty());
}

TEST_F(StackTest, ArpTraceLines)
{
    settings.protocolLogOn = true;
    netSettings.traceFlags = traceEthernet | traceArp;
    backend->inject(arpFrame(1, kernelMac, "192.168.77.1", zeroMac, "192.168.77.2"));
    arpInput();
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Ether 02:00:00:77:00:01->FF:FF:FF:FF:FF:FF",
                       "ARP 1 0001 0800 02:00:00:77:00:01:192.168.77.1   ->00:00:00:00:00:00:192.168.77.2   ",
                       "Ether 02:00:00:77:00:02->02:00:00:77:00:01",
                       "ARP 2 0001 0800 02:00:00:77:00:02:192.168.77.2   ->02:00:00:77:00:01:192.168.77.1   ",
                   }));
    log.clear();
    settings.protocolLogOn = false;
    backend->inject(arpFrame(1, kernelMac, "192.168.77.1", zeroMac, "192.168.77.2"));
    arpInput();
    EXPECT_TRUE(log.empty()) << "no trace while the protocol log is off";
}

namespace {
bool rarpAnswersOthers = false;
void answerRarp(TestBackend &b, const Bytes &f)
{
    const EthernetHeader eth{std::span(f)};
    if (eth.type() != etherTypeRarp)
        return;
    const HardwareAddress asking = arpOf(f).senderHardware();
    Bytes r = rarpAnswersOthers ? arpFrame(4, kernelMac, "192.168.77.1", otherMac, "192.168.77.50", eth.source().data())
                                : arpFrame(4, kernelMac, "192.168.77.1", asking.data(), "192.168.77.2", eth.source().data());
    EthernetHeader{std::span(r)}.setType(etherTypeRarp);
    b.inject(r);
}
} // namespace

TEST_F(StackTest, RarpTakesTheAnswerForItsOwnHardwareAddress)
{
    backend->onSend = answerRarp;
    settings.protocolLogOn = true;
    netSettings.traceFlags = traceRarp;
    IpAddress a = 0;
    ASSERT_TRUE(rarpRequest(a));
    EXPECT_EQ(a, parseDotted("192.168.77.2"));
    ASSERT_EQ(backend->sent.size(), 1u);
    const Bytes &q = backend->sent[0];
    EXPECT_EQ(q.size(), 60u);
    EXPECT_EQ(EthernetHeader{std::span(q)}.type(), etherTypeRarp);
    const ArpHeader request = arpOf(q);
    EXPECT_EQ(request.operation(), rarpOpRequest);
    EXPECT_EQ(0, std::memcmp(request.senderHardware().data(), stackMac, 6));
    EXPECT_EQ(0, std::memcmp(request.targetHardware().data(), stackMac, 6));
    EXPECT_EQ(request.senderProtocol(), 0u);
    EXPECT_EQ(log.front(), "RARP 3 0001 0800 02:00:00:77:00:02-0.0.0.0        ->02:00:00:77:00:02-0.0.0.0        ");
    // An answer for another hardware address is not taken; the wait runs out.
    rarpAnswersOthers = true;
    {
        ManualClock clock;
        setTickSource([&clock] { return clock.now += 500; });
        log.clear();
        a = 0;
        EXPECT_FALSE(rarpRequest(a));
        EXPECT_EQ(a, 0u);
        EXPECT_EQ(log.size(), 2u) << "request and the foreign answer traced";
    }
    rarpAnswersOthers = false;
    // The RARP type is released: its queue slot and DOS block are free again.
    DriverQueue a1, a2;
    a1.create(&packetDriver, 2, 64);
    a2.create(&packetDriver, 2, 64);
    EXPECT_NE(a1.handle = packetDriver.bindType(a1, 0x8035), -1);
    EXPECT_NE(a2.handle = packetDriver.bindType(a2, 0x9000), -1);
    packetDriver.releaseType(a1);
    packetDriver.releaseType(a2);
}

TEST_F(StackTest, SlipHasNoArpAndSendsBareDatagrams)
{
    open(6);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(packetDriver.slip);
    EXPECT_EQ(packetDriver.arpQueue.handle.load(), -1);
    EXPECT_EQ(packetDriver.arpQueue.buffers, 0);
    uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(arpResolve(parseDotted("10.1.2.3"), mac, 1000));
    EXPECT_EQ(mac[0], 1) << "the hardware address is left alone";
    IpAddress a = 0;
    EXPECT_FALSE(rarpRequest(a));

    // Received datagrams land at the IP start; the echo goes out without an Ethernet header.
    Bytes f = ipFrame("192.168.78.1", "192.168.77.2", 1, echoRequest(32));
    backend->inject(Bytes(f.begin() + 14, f.end()));
    pollAll();
    ASSERT_EQ(backend->sent.size(), 1u);
    const Bytes &r = backend->sent[0];
    EXPECT_EQ(r.size(), f.size() - 14);
    EXPECT_EQ(r[0], 0x45);
    const Ipv4Header ip{std::span(r)};
    EXPECT_EQ(IcmpHeader{ip.payload()}.type(), icmpTypeEchoReply);
    EXPECT_EQ(ip.destination(), parseDotted("192.168.78.1"));
    // Every frame goes to the IP queue; one of 1501 bytes is refused.
    backend->inject(Bytes(1501, 0x45));
    EXPECT_EQ(packetDriver.ipQueue.refusals.load(), 1u);
}
