// The header views: short buffers are refused, fields land at their places in network order.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/text.h"
#include "net/ip/checksum.h"
#include "net/wire/arp_header.h"
#include "net/wire/ethernet_header.h"
#include "net/wire/icmp_header.h"
#include "net/wire/ipv4_header.h"

namespace {
using Bytes = std::vector<uint8_t>;

// An IPv4 header with `words` 32-bit words in its length field, padded to `size` bytes.
Bytes ipv4Bytes(size_t size, uint8_t words)
{
    Bytes b(size, 0);
    // An empty buffer has no b[0] to write, so size 0 is left alone. The version 4 sits in the
    // high four bits and the word count in the low four, so 5 words give 0x45; a count above 15
    // would spill into the version.
    if (size)
        b[0] = static_cast<uint8_t>(0x40 | words);
    return b;
}

// Each case holds its own bytes, so the span handed to the check stays good for the whole loop;
// the text names the case that failed.
struct RefusalCase {
    const char *what;
    Bytes bytes;
    std::function<bool(std::span<const uint8_t>)> valid;
    bool expected;
};

// A view over const bytes has no setters.
template <class View>
concept Writable = requires(const View &v) { v.setType(uint8_t{1}); };
// Checked at compile time: setType must be callable through a const view, because constness of the
// view says nothing about the bytes. Only the element type decides whether they may be written.
static_assert(Writable<EthernetHeader<uint8_t>> && Writable<IcmpHeader<uint8_t>>);
static_assert(!Writable<EthernetHeader<const uint8_t>> && !Writable<IcmpHeader<const uint8_t>>);

// The four wrappers give the different views one signature, so a single table can hold them. The
// view's element type is deduced from the span, here const bytes.
bool ethernetValid(std::span<const uint8_t> s) { return EthernetHeader{s}.valid(); }
bool arpValid(std::span<const uint8_t> s) { return ArpHeader{s}.valid(); }
bool ipv4Valid(std::span<const uint8_t> s) { return Ipv4Header{s}.valid(); }
bool icmpValid(std::span<const uint8_t> s) { return IcmpHeader{s}.valid(); }
} // namespace

TEST(HeaderViews, RefuseBuffersShorterThanTheirHeader)
{
    // The fixed headers are tried at zero bytes, one byte short and the exact size. For IPv4 the
    // limit moves with the length field: 6 words need 24 bytes, so 23 fail and 24 pass. Fewer than
    // 5 words is refused however long the buffer is, as 4 words would be only 16 bytes.
    const std::vector<RefusalCase> cases = {
        {"Ethernet, 0 bytes", Bytes{}, ethernetValid, false},
        {"Ethernet, 13 bytes", Bytes(13), ethernetValid, false},
        {"Ethernet, 14 bytes", Bytes(14), ethernetValid, true},
        {"ARP, 0 bytes", Bytes{}, arpValid, false},
        {"ARP, 27 bytes", Bytes(27), arpValid, false},
        {"ARP, 28 bytes", Bytes(28), arpValid, true},
        {"ICMP, 0 bytes", Bytes{}, icmpValid, false},
        {"ICMP, 7 bytes", Bytes(7), icmpValid, false},
        {"ICMP, 8 bytes", Bytes(8), icmpValid, true},
        {"IPv4, 0 bytes", Bytes{}, ipv4Valid, false},
        {"IPv4, 19 bytes", ipv4Bytes(19, 5), ipv4Valid, false},
        {"IPv4, 20 bytes", ipv4Bytes(20, 5), ipv4Valid, true},
        {"IPv4, 6 words in 20 bytes", ipv4Bytes(20, 6), ipv4Valid, false},
        {"IPv4, 6 words in 23 bytes", ipv4Bytes(23, 6), ipv4Valid, false},
        {"IPv4, 6 words in 24 bytes", ipv4Bytes(24, 6), ipv4Valid, true},
        {"IPv4, 15 words in 59 bytes", ipv4Bytes(59, 15), ipv4Valid, false},
        {"IPv4, 15 words in 60 bytes", ipv4Bytes(60, 15), ipv4Valid, true},
        {"IPv4, 4 words", ipv4Bytes(40, 4), ipv4Valid, false},
        {"IPv4, 0 words", ipv4Bytes(40, 0), ipv4Valid, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.valid(c.bytes), c.expected) << c.what;
}

TEST(HeaderViews, AnInvalidViewReadsZeroAndWritesNothing)
{
    // Bytes the views must not touch: each span is one byte short of its header.
    Bytes guard(64, 0xAA);
    // The filler is nonzero, so a zero read below can't have come from the buffer; it has to be
    // the view's answer for a short span.
    const Bytes before = guard;
    const EthernetHeader eth{std::span(guard).first(13)};
    eth.setType(0x0800);
    eth.setDestination(broadcastHardware);
    EXPECT_EQ(eth.type(), 0);
    EXPECT_EQ(eth.source(), HardwareAddress{});
    EXPECT_TRUE(eth.payload().empty());
    EXPECT_TRUE(eth.bytes().empty());

    const Ipv4Header ip{std::span(guard).first(19)};
    ip.setTotalLength(1500);
    ip.setDestination(makeAddress(10, 0, 0, 1));
    EXPECT_EQ(ip.totalLength(), 0);
    EXPECT_EQ(ip.version(), 0);
    EXPECT_TRUE(ip.header().empty());
    EXPECT_TRUE(ip.payload().empty());
    // fresh() writes the first byte of a good buffer, so it too must check the size before it
    // writes.
    EXPECT_FALSE(Ipv4Header<>::fresh(std::span(guard).first(19)).valid());

    const ArpHeader arp{std::span(guard).first(27)};
    arp.setTargetProtocol(makeAddress(10, 0, 0, 1));
    arp.setSenderHardware(broadcastHardware);
    EXPECT_EQ(arp.operation(), 0);

    const IcmpHeader icmp{std::span(guard).first(7)};
    icmp.setChecksum(0x1234);
    EXPECT_EQ(icmp.type(), 0);
    // All the spans above start at the same first byte, so this one comparison covers every setter
    // call and fresh() as well.
    EXPECT_EQ(guard, before);
}

TEST(HeaderViews, EthernetAndArpFieldsLandInNetworkOrder)
{
    // A broadcast ARP request from 02:00:00:77:00:01 (192.168.77.1) for 192.168.77.2.
    const Bytes wire = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x77, 0x00, 0x01, 0x08, 0x06,  // Ethernet
        0x00, 0x01, 0x08, 0x00, 0x06, 0x04, 0x00, 0x01,                                      // ARP
        0x02, 0x00, 0x00, 0x77, 0x00, 0x01, 192,  168,  77,   1,                             // sender
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 192,  168,  77,   2,                             // target
    };
    const HardwareAddress sender = {0x02, 0x00, 0x00, 0x77, 0x00, 0x01};

    const EthernetHeader readEth{std::span(wire)};
    EXPECT_EQ(readEth.destination(), broadcastHardware);
    EXPECT_EQ(readEth.source(), sender);
    EXPECT_EQ(readEth.type(), etherTypeArp);
    // The Ethernet header takes 14 of the 42 bytes, which leaves exactly the 28 an ARP header
    // needs.
    const ArpHeader readArp{readEth.payload()};
    ASSERT_TRUE(readArp.valid());
    EXPECT_EQ(readArp.hardwareType(), 1);
    EXPECT_EQ(readArp.protocolType(), etherTypeIp);
    EXPECT_EQ(readArp.hardwareLength(), 6);
    EXPECT_EQ(readArp.protocolLength(), 4);
    EXPECT_EQ(readArp.operation(), arpOpRequest);
    EXPECT_EQ(readArp.senderHardware(), sender);
    EXPECT_EQ(readArp.senderProtocol(), makeAddress(192, 168, 77, 1));
    EXPECT_EQ(readArp.targetHardware(), HardwareAddress{});
    EXPECT_EQ(readArp.targetProtocol(), makeAddress(192, 168, 77, 2));

    // 0x55 occurs nowhere in the expected bytes, so a byte that no setter reaches shows up in the
    // final comparison, even where a zero is expected.
    Bytes built(wire.size(), 0x55);
    const EthernetHeader eth{std::span(built)};
    eth.setDestination(broadcastHardware);
    eth.setSource(sender);
    eth.setType(etherTypeArp);
    // The payload is a span into the same buffer, so the ARP setters write straight into built
    // behind the Ethernet header.
    const ArpHeader arp{eth.payload()};
    arp.setHardwareType(1);
    arp.setProtocolType(etherTypeIp);
    arp.setHardwareLength(6);
    arp.setProtocolLength(4);
    arp.setOperation(arpOpRequest);
    arp.setSenderHardware(sender);
    arp.setSenderProtocol(makeAddress(192, 168, 77, 1));
    arp.setTargetHardware(HardwareAddress{});
    arp.setTargetProtocol(makeAddress(192, 168, 77, 2));
    EXPECT_EQ(built, wire);
}

TEST(HeaderViews, Ipv4FieldsLandInNetworkOrder)
{
    // A UDP datagram's header, don't-fragment set, with its correct checksum 0xB861.
    const Bytes wire = {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
                        0xB8, 0x61, 192,  168,  0,    1,    192,  168,  0,    199};
    const Ipv4Header read{std::span(wire)};
    ASSERT_TRUE(read.valid());
    EXPECT_EQ(read.version(), 4);
    EXPECT_EQ(read.headerLength(), 20u);
    EXPECT_EQ(read.typeOfService(), 0);
    // 0x73 is 115 bytes, yet the buffer holds only the 20 of the header. The view is valid all the
    // same: validity depends on the header fitting, not on the total length.
    EXPECT_EQ(read.totalLength(), 0x73);
    EXPECT_EQ(read.identification(), 0);
    EXPECT_EQ(read.flagsAndOffset(), Ipv4Header<>::dontFragment);
    // The flags word is nonzero here, but don't-fragment alone does not make a fragment.
    EXPECT_FALSE(read.isFragment());
    EXPECT_EQ(read.timeToLive(), 64);
    EXPECT_EQ(read.protocol(), ipProtocolUdp);
    EXPECT_EQ(read.headerChecksum(), 0xB861);
    EXPECT_EQ(read.source(), makeAddress(192, 168, 0, 1));
    EXPECT_EQ(read.destination(), makeAddress(192, 168, 0, 199));
    // Summed with its own checksum in place, a correct header gives 0.
    EXPECT_EQ(inetChecksum(0, read.header().data(), 20), 0);

    Bytes built(20, 0x33);  // fresh() must set the first byte whatever the buffer held
    const Ipv4Header ip = Ipv4Header<>::fresh(std::span(built));
    ASSERT_TRUE(ip.valid());
    ip.setTypeOfService(0);
    ip.setTotalLength(0x73);
    ip.setIdentification(0);
    ip.setFlagsAndOffset(Ipv4Header<>::dontFragment);
    ip.setTimeToLive(64);
    ip.setProtocol(ipProtocolUdp);
    ip.setSource(makeAddress(192, 168, 0, 1));
    ip.setDestination(makeAddress(192, 168, 0, 199));
    // The checksum field is part of the summed bytes, so it must be zero while the sum is taken,
    // and every other field must be set before. The other words add up to 0x2479C; folding the
    // carry gives 0x479E, whose complement is 0xB861.
    ip.setHeaderChecksum(0);
    ip.setHeaderChecksum(inetChecksum(0, ip.header().data(), 20));
    EXPECT_EQ(built, wire);

    // The fragment fields: more-fragments and the offset in 8-byte units share one word.
    ip.setFlagsAndOffset(Ipv4Header<>::moreFragments | 69);
    // The flag 0x2000 and the offset 69 (0x45) make 0x2045, high byte first. In bytes the offset
    // is 69 * 8 = 552.
    EXPECT_EQ(built[6], 0x20);
    EXPECT_EQ(built[7], 69);
    EXPECT_TRUE(ip.hasMoreFragments());
    EXPECT_EQ(ip.fragmentOffset(), 69);
    EXPECT_TRUE(ip.isFragment());
    ip.setFlagsAndOffset(1);
    EXPECT_FALSE(ip.hasMoreFragments());
    EXPECT_TRUE(ip.isFragment()) << "the last fragment has an offset";
}

TEST(HeaderViews, Ipv4HeaderAndPayloadFollowTheLengthFields)
{
    // 6 words of header (4 option bytes), total length 30: 6 data bytes, then 4 bytes of padding.
    Bytes d = ipv4Bytes(34, 6);
    // Byte 3 is the low half of the total length; byte 2 stays zero, so the value is 30.
    d[3] = 30;
    // Each byte from 20 on holds its own index, so the first payload byte tells where the payload
    // starts.
    for (size_t i = 20; i < d.size(); ++i)
        d[i] = static_cast<uint8_t>(i);
    const Ipv4Header ip{std::span(d)};
    ASSERT_TRUE(ip.valid());
    EXPECT_EQ(ip.headerLength(), 24u);
    EXPECT_EQ(ip.header().size(), 24u);
    ASSERT_EQ(ip.payload().size(), 6u);
    EXPECT_EQ(ip.payload()[0], 24);
    // afterHeader() ignores the total length: 34 - 24 = 10 bytes, padding included, where
    // payload() stops at 30 - 24 = 6.
    EXPECT_EQ(ip.afterHeader().size(), 10u);
    EXPECT_EQ(ip.datagram().size(), 30u);

    // A total length beyond the buffer gives no bytes beyond it; one inside the header gives none.
    d[3] = 200;
    EXPECT_EQ(Ipv4Header{std::span(d)}.payload().size(), 10u);
    EXPECT_EQ(Ipv4Header{std::span(d)}.datagram().size(), 34u);
    // 22 is less than the 24 header bytes; an unsigned 22 - 24 would wrap to a huge size, so this
    // must come out empty.
    d[3] = 22;
    EXPECT_TRUE(Ipv4Header{std::span(d)}.payload().empty());

    // Removing options: the header length shrinks and the version stays.
    Bytes w = ipv4Bytes(24, 6);
    const Ipv4Header writable{std::span(w)};
    // The argument is in bytes and the field in words: 20 / 4 = 5 turns 0x46 into 0x45.
    writable.setHeaderLength(20);
    EXPECT_EQ(w[0], 0x45);
}

TEST(HeaderViews, IcmpEchoFieldsLandInNetworkOrder)
{
    const Bytes wire = {8, 0, 0x4D, 0x53, 0x42, 0x42, 0x00, 0x01, 'h', 'i'};
    const IcmpHeader read{std::span(wire)};
    ASSERT_TRUE(read.valid());
    EXPECT_EQ(read.type(), icmpTypeEchoRequest);
    EXPECT_EQ(read.code(), 0);
    EXPECT_EQ(read.checksum(), 0x4D53);
    EXPECT_EQ(read.identifier(), 0x4242);
    EXPECT_EQ(read.sequence(), 1);
    const std::span<const uint8_t> data = read.payload();
    EXPECT_EQ(Bytes(data.begin(), data.end()), (Bytes{'h', 'i'}));

    Bytes built(wire.size(), 0);
    built[8] = 'h';
    built[9] = 'i';
    const IcmpHeader icmp{std::span(built)};
    icmp.setType(icmpTypeEchoRequest);
    icmp.setCode(0);
    icmp.setIdentifier(0x4242);
    icmp.setSequence(1);
    // Unlike the IPv4 sum, this one covers the data too, so 'h' and 'i' must be in place first.
    // Bytes 2 and 3 are still zero from the fill. The words 0x0800, 0x4242, 0x0001 and 0x6869 add
    // up to 0xB2AC, whose complement is 0x4D53.
    icmp.setChecksum(inetChecksum(0, built.data(), static_cast<uint32_t>(built.size())));
    EXPECT_EQ(built, wire) << "checksum computed over the message lands in bytes 2 and 3";
}
