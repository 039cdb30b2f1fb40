/*
 * Builds UDP frames from Datagram values, parses them back, and plays the remote hosts for the
 * stack under test. A frame the stack sends reaches onFrame, which answers ARP itself or decodes
 * the datagram, records it and injects the server's replies. onFrame has no peer argument, so it
 * finds its peer through activePeer, which attach sets and detach clears; the last peer attached
 * gets the traffic.
 */
#include "udp_peer.h"

#include "net/udp/udp.h"
#include "net/wire/udp_header.h"

namespace {
UdpPeer *activePeer = nullptr;

void onFrame(TestBackend &b, const Bytes &f)
{
    // detach leaves onFrame installed on an existing backend, so frames can still arrive with no
    // peer.
    if (!activePeer)
        return;
    const EthernetHeader eth{std::span(f)};
    const ArpHeader arp{eth.payload()};
    if (eth.type() == etherTypeArp && arp.valid() && arp.operation() == arpOpRequest) {
        const IpAddress asked = arp.targetProtocol();
        // An answer here would look like a second host holding the stack's own address.
        if (asked == netConfig.localAddress)
            return;
        uint8_t mac[6] = {0x02, 0x00, 0x00, 0x77, 0x10, reinterpret_cast<const uint8_t *>(&asked)[3]};
        b.inject(arpFrame(2, mac, dottedText(asked), arp.senderHardware().data(), dottedText(arp.senderProtocol()),
                          eth.source().data()));
        return;
    }
    Datagram d;
    if (!datagramOf(f, d))
        return;
    activePeer->asked.push_back(d);
    std::vector<Bytes> replies;
    if (activePeer->server)
        activePeer->server(d, replies);
    for (const Bytes &r : replies)
        b.inject(r);
}
} // namespace

Bytes udpFrame(const Datagram &d, UdpChecksum checksum)
{
    Bytes u(8 + d.data.size(), 0);
    const UdpHeader udp{std::span(u)};
    udp.setSourcePort(d.sourcePort);
    udp.setDestinationPort(d.destinationPort);
    udp.setLength(static_cast<uint16_t>(u.size()));
    std::copy(d.data.begin(), d.data.end(), u.begin() + 8);
    Bytes pseudo(12, 0);
    putAddress(pseudo.data(), d.source);
    putAddress(pseudo.data() + 4, d.destination);
    pseudo[9] = ipProtocolUdp;
    put16(pseudo.data() + 10, static_cast<uint16_t>(u.size()));
    Bytes whole = pseudo;
    whole.insert(whole.end(), u.begin(), u.end());
    uint16_t sum = inetChecksum(0, whole.data(), static_cast<uint32_t>(whole.size()));
    switch (checksum) {
    // A zero field means no checksum in UDP, so a computed 0 goes out as 0xFFFF.
    case UdpChecksum::good: udp.setChecksum(sum ? sum : 0xFFFF); break;
    case UdpChecksum::zero: udp.setChecksum(0); break;
    case UdpChecksum::wrong: udp.setChecksum(static_cast<uint16_t>(sum ^ 0x0100)); break;
    case UdpChecksum::allOnes: udp.setChecksum(0xFFFF); break;
    }
    return ipFrame(dottedText(d.source), dottedText(d.destination), ipProtocolUdp, u);
}

// d is written only after both checks pass, so a false return leaves it untouched.
bool datagramOf(const Bytes &frame, Datagram &d)
{
    const EthernetHeader eth{std::span(frame)};
    const Ipv4Header ip{eth.payload()};
    if (eth.type() != etherTypeIp || !ip.valid() || ip.protocol() != ipProtocolUdp)
        return false;
    const UdpHeader udp{ip.payload()};
    if (!udp.valid())
        return false;
    d.source = ip.source();
    d.destination = ip.destination();
    d.sourcePort = udp.sourcePort();
    d.destinationPort = udp.destinationPort();
    d.data = bytesOf(udp.payload());
    return true;
}

Datagram answerTo(const Datagram &asked, Bytes data)
{
    return Datagram{asked.destination, asked.destinationPort, asked.source, asked.sourcePort, std::move(data)};
}

void UdpPeer::attach(TestBackend *backend)
{
    activePeer = this;
    TestBackend::peerOfNewBackends = onFrame;
    if (backend)
        backend->onSend = onFrame;
}

void UdpPeer::detach()
{
    // A peer that was replaced by a later attach must not remove its successor; the destructor's
    // repeat call does nothing.
    if (activePeer == this) {
        activePeer = nullptr;
        TestBackend::peerOfNewBackends = nullptr;
    }
}

void UdpStackTest::SetUp()
{
    StackTest::SetUp();
    udpInputHook = udpInput;
    peer.attach(backend);
}

// Fixtures derived from this one must close their endpoints before calling this TearDown.
void UdpStackTest::TearDown()
{
    setTickSource({});
    EXPECT_EQ(udpEndpointCount(), 0) << "every endpoint was closed";
    peer.detach();
    StackTest::TearDown();
}
