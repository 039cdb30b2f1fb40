// UDP endpoints on the test wire: what is sent, what is taken and what is dropped.
#include "net/udp/udp.h"

#include <cstring>

#include "net/wire/udp_header.h"
#include "udp_peer.h"

namespace {
const IpAddress stackIp = makeAddress(192, 168, 77, 2);
const IpAddress peerIp = makeAddress(192, 168, 77, 1);

// Two endpoints and a check that no packet buffer leaks. TearDown closes both before it counts
// buffers, since queued datagrams hold some, and before the base class checks that no endpoint is
// open.
class UdpTest : public UdpStackTest {
protected:
    void SetUp() override
    {
        UdpStackTest::SetUp();
        freeBefore = packetPool.freeList.count;
    }
    void TearDown() override
    {
        // Runs for endpoints a test never opened or already closed, so udpClose has to accept
        // both.
        udpClose(a);
        udpClose(b);
        EXPECT_EQ(packetPool.freeList.count, freeBefore) << "every buffer went back to the pool";
        UdpStackTest::TearDown();
    }
    void feed(const Bytes &frame)
    {
        backend->inject(frame);
        pollAll();
    }
    // The oldest datagram queued on the endpoint (empty when none); the receive does not wait.
    Bytes receive(UdpEndpoint &e, uint16_t max = 1500)
    {
        Bytes out(max);
        uint16_t n = 0;
        // An empty result also stands for a datagram without data; a test that must tell them
        // apart has to call udpReceive itself.
        if (!udpReceive(e, out.data(), max, 0, n))
            return {};
        out.resize(n);
        return out;
    }
    void trace()
    {
        settings.protocolLogOn = true;
        netSettings.traceFlags = traceUdp;
    }

    UdpEndpoint a, b;
    uint32_t freeBefore = 0;
};

Datagram toStack(uint16_t destinationPort, Bytes data, IpAddress from = peerIp, uint16_t sourcePort = 53)
{
    return Datagram{from, sourcePort, stackIp, destinationPort, std::move(data)};
}
} // namespace

TEST_F(UdpTest, SentDatagramCarriesPortsLengthAndTheChecksumAReceiverComputes)
{
    trace();
    // Opens with local port 0 take their port from this counter, so presetting it makes 2000 and
    // 2001 predictable.
    udpPortCounter = 2000;
    ASSERT_TRUE(udpOpen(a, peerIp, 0, 53));
    ASSERT_TRUE(udpOpen(b, peerIp, 0, 37));
    EXPECT_EQ(a.localPort, 2000);
    EXPECT_EQ(b.localPort, 2001) << "one counter for every open";
    const Bytes data = {'h', 'e', 'l', 'l', 'o'};  // odd length: the checksum pads with a zero byte
    ASSERT_TRUE(udpSend(a, data.data(), static_cast<uint16_t>(data.size()), 0));
    ASSERT_EQ(peer.asked.size(), 1u);
    const Datagram &d = peer.asked[0];
    EXPECT_EQ(d.source, stackIp);
    EXPECT_EQ(d.destination, peerIp);
    EXPECT_EQ(d.sourcePort, 2000);
    EXPECT_EQ(d.destinationPort, 53);
    EXPECT_EQ(d.data, data);
    const Bytes &frame = backend->sent.back();
    const Ipv4Header ip{EthernetHeader{std::span(frame)}.payload()};
    // The last argument of udpSend was 0, which gives the default of 60; the send below passes 9
    // and gets 9.
    EXPECT_EQ(ip.timeToLive(), 60);
    const UdpHeader udp{ip.payload()};
    EXPECT_EQ(udp.length(), 13);
    // Rebuilds the frame from the decoded datagram; only the UDP checksums are compared, so IP
    // header differences do not matter.
    const Bytes expected = udpFrame(d);
    EXPECT_EQ(udp.checksum(), UdpHeader{Ipv4Header{EthernetHeader{std::span(expected)}.payload()}.payload()}.checksum());
    EXPECT_NE(udp.checksum(), 0);
    EXPECT_TRUE(logged("UDP 2000->53 5"));

    ASSERT_TRUE(udpSend(b, data.data(), 0, 9));
    EXPECT_EQ(Ipv4Header{EthernetHeader{std::span(backend->sent.back())}.payload()}.timeToLive(), 9);
}

TEST_F(UdpTest, ChecksumZeroIsNotCheckedAndAWrongOneDropsTheDatagram)
{
    trace();
    struct Case {
        UdpChecksum checksum;
        bool taken;
    } cases[] = {
        {UdpChecksum::good, true},
        {UdpChecksum::zero, true},
        {UdpChecksum::wrong, false},
    };
    ASSERT_TRUE(udpOpen(a, peerIp, 3000, 53));
    for (const Case &c : cases) {
        // The log and the error count carry over between rounds, so one is cleared and the other
        // compared as a difference.
        log.clear();
        const uint32_t errorsBefore = netConfig.udpChecksumErrors;
        feed(udpFrame(toStack(3000, {1, 2, 3, 4}), c.checksum));
        EXPECT_EQ(receive(a), (c.taken ? Bytes{1, 2, 3, 4} : Bytes{})) << int(c.checksum);
        EXPECT_EQ(netConfig.udpChecksumErrors, errorsBefore + (c.taken ? 0 : 1)) << int(c.checksum);
        EXPECT_EQ(logged("UDP checksum error"), !c.taken) << int(c.checksum);
    }
}

TEST_F(UdpTest, AComputedChecksumOfZeroTravelsAsAllOnes)
{
    // Data whose sum makes the checksum come out 0: the sender writes 0xFFFF, the receiver takes it.
    ASSERT_TRUE(udpOpen(a, peerIp, 3000, 53));
    // Two zero bytes hold the place of the value worked out below, so the length and the other
    // summed fields are already final.
    Bytes data = {0, 0};
    const Bytes probe = udpFrame(toStack(3000, data), UdpChecksum::zero);
    Bytes pseudoAndUdp(12, 0);
    putAddress(pseudoAndUdp.data(), peerIp);
    putAddress(pseudoAndUdp.data() + 4, stackIp);
    pseudoAndUdp[9] = ipProtocolUdp;
    put16(pseudoAndUdp.data() + 10, 10);
    pseudoAndUdp.insert(pseudoAndUdp.end(), probe.end() - 10, probe.end());
    const uint16_t sum = inetChecksum(0, pseudoAndUdp.data(), static_cast<uint32_t>(pseudoAndUdp.size()));
    // The other words add up to 0x2767, so sum is 0xD898; with that as data the total is 0xFFFF,
    // whose complement is 0.
    put16(data.data(), sum);  // the two data bytes now cancel the rest of the sum
    feed(udpFrame(toStack(3000, data), UdpChecksum::allOnes));
    EXPECT_EQ(receive(a), data);
    EXPECT_EQ(netConfig.udpChecksumErrors, 0u);
}

TEST_F(UdpTest, DatagramToAClosedPortIsDroppedWithoutAnIcmpMessage)
{
    trace();
    const size_t sentBefore = backend->sent.size();
    feed(udpFrame(toStack(4444, {9, 9})));
    EXPECT_TRUE(logged("UDP 53->4444 2")) << "traced";
    Datagram broadcast = toStack(4444, {9});
    broadcast.destination = 0xFFFFFFFFu;
    log.clear();
    feed(udpFrame(broadcast));
    EXPECT_FALSE(logged("UDP 53->4444 1")) << "a broadcast nobody takes is not traced";
    EXPECT_EQ(backend->sent.size(), sentBefore) << "no port unreachable is sent";
}

TEST_F(UdpTest, EndpointsTakeWhatMatchesTheirAddressesAndTheFirstOpenedWins)
{
    ASSERT_TRUE(udpOpen(a, peerIp, 3000, 53));
    // All ones as the remote address sets anyRemote: b takes datagrams from other hosts and ports,
    // whatever port 67 says. The first datagram below fits both endpoints and goes to a, opened
    // first.
    ASSERT_TRUE(udpOpen(b, 0xFFFFFFFFu, 3000, 67));
    EXPECT_FALSE(a.anyRemote);
    EXPECT_TRUE(b.anyRemote);
    feed(udpFrame(toStack(3000, {1})));                                          // a's server
    feed(udpFrame(toStack(3000, {2}, makeAddress(192, 168, 77, 9))));           // another host
    feed(udpFrame(toStack(3000, {3}, peerIp, 54)));                              // another port
    EXPECT_EQ(receive(a), Bytes{1});
    EXPECT_EQ(receive(a), Bytes{});
    // The remote changes with each receive, not on arrival: both datagrams are queued by now, yet
    // the port reads 53 and then 54.
    EXPECT_EQ(receive(b), Bytes{2});
    EXPECT_EQ(b.remoteAddress, makeAddress(192, 168, 77, 9)) << "a receive answers whoever sent";
    EXPECT_EQ(b.remotePort, 53);
    EXPECT_EQ(receive(b), Bytes{3});
    EXPECT_EQ(b.remotePort, 54);

    // An endpoint opened with a local address takes only datagrams to it.
    udpClose(a);
    // With a closed, b is the only endpoint on port 3000, so an empty receive shows that b refused
    // the datagram for its destination.
    Datagram elsewhere = toStack(3000, {4});
    elsewhere.destination = makeAddress(192, 168, 77, 3);
    feed(udpFrame(elsewhere));
    EXPECT_EQ(receive(b), Bytes{});
}

TEST_F(UdpTest, LongDatagramIsCutToTheCallersBufferAndTheRestDiscarded)
{
    ASSERT_TRUE(udpOpen(a, peerIp, 3000, 53));
    feed(udpFrame(toStack(3000, {1, 2, 3, 4, 5, 6})));
    feed(udpFrame(toStack(3000, {7, 8})));
    // The values 5 and 6 are lost: the next receive starts at the next datagram, not in the cut
    // one.
    EXPECT_EQ(receive(a, 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(receive(a, 4), (Bytes{7, 8}));
}

TEST_F(UdpTest, FragmentsAreReassembledIntoOneDatagram)
{
    ASSERT_TRUE(udpOpen(a, peerIp, 3000, 53));
    Bytes data(1000);
    // The pattern repeats every 256 bytes, so a piece misplaced by 400 bytes would not compare
    // equal.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    const Bytes whole = udpFrame(toStack(3000, data));
    // Skips 14 bytes of Ethernet header and 20 of IP header.
    const Bytes udp(whole.begin() + 34, whole.end());  // UDP header and data: 1008 bytes
    // Three fragments of 400, 400 and 208 bytes, the last one first.
    const size_t cuts[] = {0, 400, 800, udp.size()};
    for (int i : {2, 0, 1}) {
        const uint16_t more = i < 2 ? Ipv4Header<>::moreFragments : 0;
        Bytes part(udp.begin() + static_cast<long>(cuts[i]), udp.begin() + static_cast<long>(cuts[i + 1]));
        // Offsets travel in units of 8 bytes, so each piece must start at a multiple of 8: 400
        // becomes 50 and 800 becomes 100. The shared id 77 ties the pieces together.
        backend->inject(ipFrame("192.168.77.1", "192.168.77.2", ipProtocolUdp, part, 77,
                                static_cast<uint16_t>(more | (cuts[i] / 8))));
        pollAll();
        EXPECT_EQ(a.queue.count, i == 1 ? 1u : 0u) << "nothing before the last piece is in";
    }
    EXPECT_EQ(receive(a), data);
}

TEST_F(UdpTest, SendNeedsABufferBeyondTheReserveAndCloseFreesTheQueue)
{
    ASSERT_TRUE(udpOpen(a, peerIp, 3000, 53));
    feed(udpFrame(toStack(3000, {1})));
    feed(udpFrame(toStack(3000, {2})));
    EXPECT_EQ(packetPool.freeList.count, freeBefore - 2) << "queued datagrams stay in their buffers";
    std::vector<PacketBuffer *> held;
    // Drains the pool until take(1) gives null, the state in which the send has to fail.
    while (PacketBuffer *p = packetPool.take(1))
        held.push_back(p);
    const uint8_t x = 0;
    EXPECT_FALSE(udpSend(a, &x, 1, 0)) << "the last buffer is kept for reception";
    // Given back before the close, so that the final count can only fall short by the two queued
    // datagrams.
    for (PacketBuffer *p : held)
        packetPool.giveBack(p);
    udpClose(a);
    EXPECT_EQ(packetPool.freeList.count, freeBefore);
}
