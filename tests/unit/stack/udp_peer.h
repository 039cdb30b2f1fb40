#pragma once
// A peer on the test wire for the datagram services: it answers ARP for every address but the
// stack's, and hands each UDP datagram the stack sends to a scripted server, whose answers go
// back on the wire at once.

#include <functional>

#include "stack_fixture.h"

struct Datagram {
    IpAddress source = 0;
    uint16_t sourcePort = 0;
    IpAddress destination = 0;
    uint16_t destinationPort = 0;
    Bytes data;
};

enum class UdpChecksum { good, zero, wrong, allOnes };

// A whole frame to the stack. allOnes sends a computed checksum of 0 as 0xFFFF (a good one).
Bytes udpFrame(const Datagram &d, UdpChecksum checksum = UdpChecksum::good);
// The datagram of a frame the stack sent; false when it is not UDP.
bool datagramOf(const Bytes &frame, Datagram &d);
// The reply the scripted server gives: from the asked address and port back to the asker.
Datagram answerTo(const Datagram &asked, Bytes data);

struct UdpPeer {
    // Gets each datagram the stack sends; what it appends to `replies` goes back on the wire.
    std::function<void(const Datagram &asked, std::vector<Bytes> &replies)> server;
    std::vector<Datagram> asked;

    // Installs the peer on the backend (and as the peer of backends made later).
    void attach(TestBackend *backend);
    void detach();
    ~UdpPeer() { detach(); }
};

// A stack on the test wire with UDP input on and the peer attached; every UDP endpoint a test
// opened must be closed again by its end.
class UdpStackTest : public StackTest {
protected:
    void SetUp() override;
    void TearDown() override;

    UdpPeer peer;
};
