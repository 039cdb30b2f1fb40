// IP output with fragmentation, input checks, option removal, reassembly and ICMP echo.
#include "stack_fixture.h"

#include <cstring>

namespace {
void cachePeer()
{
    arpCache.address[0] = parseDotted("192.168.77.1");
    std::memcpy(arpCache.hardware[0], kernelMac, 6);
}

Bytes udpPayload(size_t n)
{
    Bytes p(n);
    // The values run through all 256 bytes before they repeat.
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(i * 7 + 3);
    return p;
}

// The IP data of a datagram split as a sender would: fragments of `per` bytes, in order.
std::vector<Bytes> fragments(const Bytes &data, size_t per, uint16_t id, uint8_t protocol = 17)
{
    std::vector<Bytes> out;
    for (size_t off = 0; off < data.size(); off += per) {
        size_t n = std::min(per, data.size() - off);
        bool last = off + n == data.size();
        Bytes part(data.begin() + off, data.begin() + off + n);
        // The offset field counts units of 8 bytes, so `per` must be a multiple of 8. 1400 bytes
        // split by 512 give offsets 0, 64 and 128; the first two carry 0x2000 (more fragments),
        // the last 376 bytes do not.
        out.push_back(ipFrame("192.168.77.1", "192.168.77.2", protocol, part, id,
                              static_cast<uint16_t>(off / 8 | (last ? 0 : 0x2000))));
    }
    return out;
}

// The IP header of a frame the stack sent, and of a datagram it delivered.
Ipv4Header<const uint8_t> ipOf(const Bytes &frame) { return Ipv4Header{EthernetHeader{std::span(frame)}.payload()}; }
Ipv4Header<const uint8_t> datagramOf(const Bytes &d) { return Ipv4Header{std::span(d)}; }

struct Received {
    std::vector<Bytes> datagrams;  // IP header on
};
// The input hook captures nothing, so it finds the running test's storage through this pointer,
// which is set in SetUp and cleared in TearDown.
Received *received = nullptr;
} // namespace

// Runs each test with the peer already in the ARP cache and with a hook that records every UDP
// datagram handed up.
class IpTest : public StackTest {
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        cachePeer();
        received = &got;
        udpInputHook = [](PacketBuffer *b) {
            // The bytes are copied because the buffer returns to the pool while the test still
            // wants to look at the datagram.
            const std::span<uint8_t> d = ipHeader(b).datagram();
            received->datagrams.emplace_back(d.begin(), d.end());
            return false;
        };
    }
    void TearDown() override
    {
        received = nullptr;
        StackTest::TearDown();
    }
    // Every pool buffer is back: nothing leaked, nothing returned twice.
    void expectPoolWhole() { EXPECT_EQ(packetPool.freeList.count, 16u - activeReassemblies()); }
    Received got;
};

TEST(InetChecksum, SumsWordsWithEndAroundCarry)
{
    // RFC 1071's example: 00 01 f2 03 f4 f5 f6 f7 sums to ddf2.
    const uint8_t example[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    // The function returns the complement of the sum, hence the inversion in each expected value.
    EXPECT_EQ(inetChecksum(0, example, 8), static_cast<uint16_t>(~0xddf2));
    const uint8_t odd[] = {0x12, 0x34, 0x56};
    // A last odd byte counts as the high half of a word, so 0x56 adds 0x5600.
    EXPECT_EQ(inetChecksum(0, odd, 3), static_cast<uint16_t>(~(0x1234 + 0x5600)));
    // With no data the result is just the complement of the starting sum.
    EXPECT_EQ(inetChecksum(0x1234, odd, 0), static_cast<uint16_t>(~0x1234));
    const uint8_t carry[] = {0xFF, 0xFF, 0x00, 0x02};
    // 0xFFFF + 0x0002 is 0x10001; the carry is added back at the low end and leaves 0x0002.
    EXPECT_EQ(inetChecksum(0, carry, 4), static_cast<uint16_t>(~0x0002));
}

TEST_F(IpTest, ThousandBytesAtMtu576GoOutAs552And448)
{
    // 576 less the 20-byte header leaves 556, rounded down to a multiple of 8: 552. The second
    // fragment therefore has offset 552 / 8 = 69 and the remaining 448 bytes.
    mtuInUse = 576;
    PacketBuffer *b = packetPool.take(0);
    Bytes data = udpPayload(1000);
    std::memcpy(b->transport(), data.data(), data.size());
    ASSERT_TRUE(ipSend(b, 1000, netConfig.localAddress, parseDotted("192.168.77.1"), 17, 0, 0));
    packetPool.giveBack(b);
    ASSERT_EQ(backend->sent.size(), 2u);
    const Bytes &f1 = backend->sent[0], &f2 = backend->sent[1];
    const Ipv4Header ip1 = ipOf(f1), ip2 = ipOf(f2);
    EXPECT_EQ(ip1.totalLength(), 552 + 20);
    EXPECT_EQ(ip1.flagsAndOffset(), 0x2000 | 0);
    EXPECT_EQ(ip2.totalLength(), 448 + 20);
    EXPECT_EQ(ip2.flagsAndOffset(), 69);
    EXPECT_EQ(ip1.identification(), ip2.identification()) << "one identification";
    EXPECT_EQ(ip1.identification(), 1) << "the first datagram carries 1";
    EXPECT_EQ(0, std::memcmp(EthernetHeader{std::span(f1)}.destination().data(), kernelMac, 6));
    EXPECT_EQ(0, std::memcmp(EthernetHeader{std::span(f2)}.destination().data(), kernelMac, 6));
    // Summing a header with its checksum in place gives 0xFFFF, whose complement is 0.
    for (const auto &ip : {ip1, ip2})
        EXPECT_EQ(inetChecksum(0, ip.header().data(), 20), 0);
    Bytes joined = bytesOf(ip1.payload());
    const Bytes second = bytesOf(ip2.payload());
    joined.insert(joined.end(), second.begin(), second.end());
    EXPECT_EQ(joined, data);
    EXPECT_EQ(ip1.timeToLive(), 60) << "time to live 60 when 0 is given";
}

TEST_F(IpTest, SendLimitsAndFailures)
{
    // One buffer serves all the sends here: ipSend leaves it with the caller, whether it succeeds
    // or fails, and the test gives it back once at the end.
    PacketBuffer *b = packetPool.take(0);
    // 1480 bytes and a 20-byte header make 1500, a frame of 1514 with the Ethernet header. One
    // byte more is refused outright, not fragmented.
    EXPECT_FALSE(ipSend(b, 1481, netConfig.localAddress, parseDotted("192.168.77.1"), 17, 0, 0));
    EXPECT_TRUE(backend->sent.empty());
    // The low byte of 0x1020 is the time to live, 0x20; the test above passes 0 there and gets the
    // default.
    EXPECT_TRUE(ipSend(b, 1480, netConfig.localAddress, parseDotted("192.168.77.1"), 17, 0x1020, 0));
    ASSERT_EQ(backend->sent.size(), 1u);
    EXPECT_EQ(backend->sent[0].size(), 1514u);
    EXPECT_EQ(ipOf(backend->sent[0]).typeOfService(), 0x10) << "type of service from the high byte";
    EXPECT_EQ(ipOf(backend->sent[0]).timeToLive(), 0x20);
    backend->failSend = true;
    EXPECT_FALSE(ipSend(b, 10, netConfig.localAddress, parseDotted("192.168.77.1"), 17, 0, 0));
    backend->failSend = false;
    // No ARP answer for the next hop: nothing is sent.
    ManualClock clock;
    // Each reading of the clock moves it on by 100 ms, so the ARP wait runs out without a real
    // delay.
    setTickSource([&clock] { return clock.now += 100; });
    size_t before = backend->sent.size();
    EXPECT_FALSE(ipSend(b, 10, netConfig.localAddress, parseDotted("192.168.77.44"), 17, 0, 0));
    EXPECT_EQ(backend->sent.size(), before + 1) << "only the ARP request";
    EXPECT_EQ(EthernetHeader{std::span(backend->sent.back())}.type(), etherTypeArp);
    packetPool.giveBack(b);
}

TEST_F(IpTest, OddLengthEchoIsAnsweredWithACorrectChecksum)
{
    // Covers no data, odd lengths and the largest echo that fits one frame: 8 + 1472 = 1480.
    for (uint16_t n : {0, 1, 33, 1471, 1472}) {
        backend->sent.clear();
        Bytes req = echoRequest(n, 0x4242, n);
        backend->inject(ipFrame("192.168.77.1", "192.168.77.2", 1, req));
        pollAll();
        ASSERT_EQ(backend->sent.size(), 1u) << n;
        const Bytes &r = backend->sent[0];
        // Short frames are padded to 60 bytes: with no data, 34 + 8 = 42 is filled up. The ICMP
        // length checked below comes from the IP header and must leave the padding out.
        ASSERT_EQ(r.size(), std::max<size_t>(60, 34 + 8 + n)) << n;
        const Ipv4Header ip = ipOf(r);
        const IcmpHeader reply{ip.payload()};
        ASSERT_EQ(reply.bytes().size(), 8u + n) << n;
        EXPECT_EQ(reply.type(), icmpTypeEchoReply) << n;
        EXPECT_EQ(inetChecksum(0, reply.bytes().data(), 8 + n), 0) << n;
        EXPECT_EQ(inetChecksum(0, ip.header().data(), 20), 0) << n;
        EXPECT_EQ(ip.source(), parseDotted("192.168.77.2"));
        EXPECT_EQ(ip.destination(), parseDotted("192.168.77.1"));
        EXPECT_EQ(reply.identifier(), 0x4242);
        EXPECT_EQ(reply.sequence(), n);
        EXPECT_EQ(bytesOf(reply.payload()), Bytes(req.begin() + 8, req.end()))
            << "data echoed";
    }
    expectPoolWhole();
}

TEST_F(IpTest, EchoWithABadChecksumIsAnsweredAndTraced)
{
    settings.protocolLogOn = true;
    netSettings.traceFlags = traceIp;
    Bytes req = echoRequest(20);
    // Byte 10 is the third data byte, after the 8-byte ICMP header. The IP header checksum does
    // not cover it, so only the ICMP sum is wrong.
    req[10] ^= 0xFF;
    backend->inject(ipFrame("192.168.77.1", "192.168.77.2", 1, req));
    pollAll();
    ASSERT_EQ(backend->sent.size(), 1u);
    const std::span<const uint8_t> reply = ipOf(backend->sent[0]).payload();
    ASSERT_EQ(reply.size(), 28u);
    EXPECT_EQ(inetChecksum(0, reply.data(), 28), 0);
    // The one IP line is the reply's: 20 + 8 + 20 = 48 bytes.
    EXPECT_EQ(log, (std::vector<std::string>{"ICMP checksum error",
                                             "IP 192.168.77.2   ->192.168.77.1    len 48 prot 1"}));
}

TEST_F(IpTest, DatagramWithOptionsArrivesWithATwentyByteHeader)
{
    Bytes options = {0x94, 0x04, 0x00, 0x00, 0x07, 0x04, 0x00, 0x00};  // router alert, a record-route stub
    Bytes data = udpPayload(40);
    backend->inject(ipFrame("192.168.77.1", "192.168.77.2", 17, data, 9, 0, options));
    pollAll();
    ASSERT_EQ(got.datagrams.size(), 1u);
    const Ipv4Header d = datagramOf(got.datagrams[0]);
    // The frame arrives with a 28-byte header. The options must be cut out and the lengths
    // adjusted before the hook sees the datagram: 20 + 40 = 60.
    EXPECT_EQ(d.bytes()[0], 0x45);
    EXPECT_EQ(d.totalLength(), 60);
    EXPECT_EQ(bytesOf(d.payload()), data);
    expectPoolWhole();
}

TEST_F(IpTest, FragmentsArrivingLastFirstAreReassembled)
{
    Bytes data = udpPayload(1400);
    auto parts = fragments(data, 512, 77);
    ASSERT_EQ(parts.size(), 3u);
    // The last fragment comes first and already fixes the full length, 1024 + 376 = 1400, though
    // nothing can be delivered until the gap before it is filled.
    backend->inject(parts[2]);
    backend->inject(parts[1]);
    pollAll();
    EXPECT_EQ(activeReassemblies(), 1);
    EXPECT_TRUE(got.datagrams.empty());
    backend->inject(parts[0]);
    pollAll();
    ASSERT_EQ(got.datagrams.size(), 1u);
    const Ipv4Header d = datagramOf(got.datagrams[0]);
    EXPECT_EQ(d.totalLength(), 1420);
    // Offset and flags are cleared, so the receiver sees a datagram that looks as if it was never
    // split.
    EXPECT_EQ(d.flagsAndOffset(), 0);
    EXPECT_EQ(bytesOf(d.payload()), data);
    EXPECT_EQ(activeReassemblies(), 0);
    expectPoolWhole();
}

TEST_F(IpTest, FragmentedEchoRequestIsAnsweredOnceWhole)
{
    Bytes req = echoRequest(1000);
    // The 1008 ICMP bytes travel as 552 + 456, but the answer fits the normal MTU and leaves as
    // one frame.
    auto parts = fragments(req, 552, 31, 1);
    for (auto &p : parts)
        backend->inject(p);
    pollAll();
    ASSERT_EQ(backend->sent.size(), 1u);
    const Ipv4Header ip = ipOf(backend->sent[0]);
    EXPECT_EQ(ip.totalLength(), 1028);
    EXPECT_EQ(inetChecksum(0, ip.payload().data(), 1008), 0);
    expectPoolWhole();
}

TEST_F(IpTest, MissingMiddleFragmentExpiresFiveSecondsAfterTheLastOneSeen)
{
    ManualClock clock;
    auto parts = fragments(udpPayload(1400), 512, 5);
    backend->inject(parts[0]);
    pollAll();
    // Each fragment restarts the five seconds. This one arrives at 3000, so the slot lives past
    // 5000, is still there at 7900 and is gone at 8000.
    clock.now += 3000;
    backend->inject(parts[2]);
    pollAll();
    EXPECT_EQ(activeReassemblies(), 1);
    // Another frame arrives 4.9 s after the last fragment: the slot is still held.
    clock.now += 4900;
    backend->inject(ipFrame("192.168.77.1", "192.168.77.2", 17, Bytes(8, 0)));
    pollAll();
    EXPECT_EQ(activeReassemblies(), 1);
    clock.now += 100;
    backend->inject(ipFrame("192.168.77.1", "192.168.77.2", 17, Bytes(8, 0)));
    pollAll();
    EXPECT_EQ(activeReassemblies(), 0);
    // The middle arriving late starts afresh and completes nothing.
    backend->inject(parts[1]);
    pollAll();
    EXPECT_EQ(got.datagrams.size(), 2u) << "only the two plain datagrams";
    EXPECT_EQ(activeReassemblies(), 1);
    // The late fragment still holds a slot and its buffer; the reset must hand that buffer back
    // for the pool to count as whole.
    resetReassembly();
    expectPoolWhole();
}

TEST_F(IpTest, FifthFragmentedDatagramIsDroppedWhileFourAreInReassembly)
{
    std::vector<std::vector<Bytes>> sets;
    for (uint16_t id = 1; id <= 5; ++id)
        sets.push_back(fragments(udpPayload(1000), 504, id));
    for (auto &s : sets)
        backend->inject(s[0]);
    pollAll();
    EXPECT_EQ(activeReassemblies(), 4);
    // The first four datagrams complete in turn. The second half of the fifth cannot complete
    // anything, as its first half was dropped; expectPoolWhole allows for a buffer it may hold.
    for (auto &s : sets)
        backend->inject(s[1]);
    pollAll();
    EXPECT_EQ(got.datagrams.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(datagramOf(got.datagrams[i]).identification(), i + 1);
    expectPoolWhole();
}

TEST_F(IpTest, DontFragmentDatagramPassesWithoutASlot)
{
    // 0x4000 is the don't-fragment bit, which must not be read as more fragments or as an offset.
    backend->inject(ipFrame("192.168.77.1", "192.168.77.2", 17, udpPayload(100), 3, 0x4000));
    pollAll();
    EXPECT_EQ(got.datagrams.size(), 1u);
    EXPECT_EQ(activeReassemblies(), 0);
}

// Damages one thing per frame. Each frame must still be consumed by the poll, yet cause no
// delivery, no answer and no reassembly slot, and only the bad header checksum may move the error
// counter.
TEST_F(IpTest, BadDatagramsAreDroppedAndCounted)
{
    struct Case {
        const char *what;
        Bytes frame;
        bool checksumError;
    };
    std::vector<Case> cases;
    Bytes f = ipFrame("192.168.77.1", "192.168.77.2", 17, udpPayload(40));
    // Raw bytes where a field is broken on purpose: a view would refuse such a header.
    Bytes shortHeader = f;
    shortHeader[14] = 0x44;  // 4 words
    // The checksum is made right for the 16 bytes claimed, so the header length alone is at fault.
    put16(&shortHeader[24], 0);
    put16(&shortHeader[24], inetChecksum(0, &shortHeader[14], 16));
    cases.push_back({"header below 5 words", shortHeader, false});
    Bytes longTotal = f;
    const Ipv4Header longIp{EthernetHeader{std::span(longTotal)}.payload()};
    // One more than the 60 bytes present; the checksum is redone for the same reason as above.
    longIp.setTotalLength(static_cast<uint16_t>(f.size() - 14 + 1));
    longIp.setHeaderChecksum(0);
    longIp.setHeaderChecksum(inetChecksum(0, longIp.header().data(), 20));
    cases.push_back({"total length beyond the frame", longTotal, false});
    Bytes headerBeyond = f;
    headerBeyond.resize(14 + 24);
    // Claims 15 words, 60 bytes, where 24 are left. The length has to be tested before summing, or
    // the sum would run past the frame.
    headerBeyond[14] = 0x4F;
    cases.push_back({"header longer than the frame", headerBeyond, false});
    Bytes badSum = f;
    badSum[20] ^= 1;
    cases.push_back({"bad header checksum", badSum, true});
    Bytes v6 = f;
    // This also spoils the checksum, but no checksum error is expected: the version is judged
    // first.
    v6[14] = 0x65;
    cases.push_back({"not version 4", v6, false});
    cases.push_back({"runt", Bytes(f.begin(), f.begin() + 30), false});
    // Four bytes are too few for the 8-byte ICMP header.
    Bytes truncatedIcmp = ipFrame("192.168.77.1", "192.168.77.2", 1, Bytes{8, 0, 0, 0});
    cases.push_back({"truncated echo request", truncatedIcmp, false});
    Bytes beyond = ipFrame("192.168.77.1", "192.168.77.2", 17, udpPayload(64), 12, 180);  // 1440 + 64
    cases.push_back({"fragment reaching past 1480", beyond, false});
    // 179 * 8 + 64 = 1496, so the limit holds for fragments that are not the last one too.
    Bytes beyondLast = ipFrame("192.168.77.1", "192.168.77.2", 17, udpPayload(64), 13, 0x2000 | 179);
    cases.push_back({"fragment reaching past 1480, more to come", beyondLast, false});

    uint32_t errors = 0;
    for (auto &c : cases) {
        backend->inject(c.frame);
        EXPECT_EQ(pollAll(), 1) << c.what;
        if (c.checksumError)
            ++errors;
        // `errors` is a running total, so a wrong count shows at the case that caused it.
        EXPECT_EQ(netConfig.ipChecksumErrors, errors) << c.what;
    }
    EXPECT_TRUE(got.datagrams.empty());
    EXPECT_TRUE(backend->sent.empty());
    EXPECT_EQ(activeReassemblies(), 0);
    expectPoolWhole();
}

TEST_F(IpTest, IpTraceLines)
{
    settings.protocolLogOn = true;
    netSettings.traceFlags = traceIp | traceEthernet;
    auto parts = fragments(udpPayload(600), 512, 8);
    backend->inject(parts[0]);
    pollAll();
    EXPECT_EQ(log, (std::vector<std::string>{"Ether 02:00:00:77:00:01->02:00:00:77:00:02",
                                             "IP 192.168.77.1   ->192.168.77.2    len 532 prot 17",
                                             "Recv fragment Len= 512 Ofs=   0"}));
    log.clear();
    Bytes bcast = ipFrame("192.168.77.1", "255.255.255.255", 17, udpPayload(10));
    // Overwrites the destination hardware address; with it set to broadcast, even the Ethernet
    // line is left out.
    std::memset(bcast.data(), 0xFF, 6);
    backend->inject(bcast);
    pollAll();
    EXPECT_TRUE(log.empty()) << "UDP in a broadcast frame is not traced";
    // With Ethernet tracing off, the checksum message must stand alone: a datagram with a bad
    // header gets no IP line.
    netSettings.traceFlags = traceIp;
    Bytes bad = ipFrame("192.168.77.1", "192.168.77.2", 17, udpPayload(10));
    bad[22] ^= 1;
    backend->inject(bad);
    pollAll();
    EXPECT_EQ(log, std::vector<std::string>{"IP header checksum error"});
}
