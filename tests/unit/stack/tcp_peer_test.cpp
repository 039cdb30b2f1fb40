// The TCP layer against a simulated peer on the test wire and a hand-stepped clock: each case is a
// script of segments the peer sends, segments the stack must have sent in answer, clock steps and
// what the application does in between.

#include <algorithm>
#include <cstring>
#include <variant>

#include "net/network_poll.h"
#include "net/tcp/tcp.h"
#include "net/tcp/tcp_input.h"
#include "net/wire/tcp_header.h"
#include "stack_fixture.h"

namespace {
// The stack's address has to match the local address that StackTest::open configures; the peer
// sits at the address configured there as the gateway.
const char *const stackAddress = "192.168.77.2";
const char *const peerAddress = "192.168.77.1";
constexpr uint16_t localPort = 5000, peerPort = 119;

// A segment as the script names it: sequence relative to its sender's ISS, acknowledgment
// relative to the receiver's (compared only with ACK set), and an MSS option when mss is set.
struct Seg {
    // The defaults describe a plain ACK. The window of 4096 is the stack's full receive window, so
    // an expected {tcpAck, 1, 1} also demands that no unread data takes up room.
    uint8_t flags = tcpAck;
    uint32_t seq = 0, ack = 0;
    uint16_t window = 4096;
    std::string data = {};
    uint16_t mss = 0;
    std::string options = {};  // raw option bytes after an MSS option, if any (sent by the peer only)
    // The raw options are left out of the comparison because sentSegments() never fills them in.
    // An acknowledgment number without the ACK flag has no meaning and is not compared either.
    bool operator==(const Seg &o) const
    {
        return flags == o.flags && seq == o.seq && ((flags & tcpAck) == 0 || ack == o.ack) && window == o.window &&
               data == o.data && mss == o.mss;
    }
};

// Lets a failed comparison print the segments in readable form. Names are indexed by flag bit, so
// bit 0 prints FIN and bit 4 prints ACK.
std::ostream &operator<<(std::ostream &os, const Seg &s)
{
    static const char *const names[] = {"FIN", "SYN", "RST", "PSH", "ACK", "URG"};
    os << "{";
    for (int i = 0; i < 6; ++i)
        if (s.flags & (1 << i))
            os << names[i] << " ";
    os << "seq " << s.seq << " ack " << s.ack << " win " << s.window;
    if (s.mss)
        os << " mss " << s.mss;
    if (!s.data.empty())
        os << " data \"" << s.data << "\"";
    return os << "}";
}

struct In {      // the peer sends the segment; the stack runs one poll
    Seg seg;
};
// An empty list, written Out{{}}, demands that nothing was sent. The step does not poll, so it
// sees just what earlier steps caused, including those that had no Out of their own.
struct Out {     // the stack has sent exactly these since the last check
    std::vector<Seg> segs;
};
// Tick{0} leaves the clock alone and gives the stack one more poll, as when a held early segment
// is taken on the poll after the gap was filled.
struct Tick {    // the clock moves on; the stack runs one poll
    uint32_t ms;
};
// The expected count may be smaller than the data. Against a closed window Send{"abc", true, 1}
// expects one byte, the probe, to be accepted; against a window already full, Send{"y", false, 0}
// expects none.
struct Send {    // the application queues bytes without waiting
    std::string bytes;
    bool push = true;
    uint16_t queued = 0xFFFF;  // expected count; all of them unless said
};
struct Read {    // the application reads a line that has arrived
    std::string line;
};
struct Take {    // the application takes bytes that have arrived, outside line mode
    uint16_t count;
};
struct Await {   // the application waits in a read while the peer sends the segments
    std::vector<Seg> segs;
    std::string line;    // what a line read gives, or
    uint16_t take = 0;   // the bytes a read outside line mode takes at once
};
struct Close {   // the application's close sends its FIN (no waiting)
};
// Leaving out the second value still checks something: it then demands that no received byte is
// waiting.
struct State {
    uint8_t state;
    uint16_t waiting = 0;  // received bytes not yet read
};
using Step = std::variant<In, Out, Tick, Send, Read, Take, Await, Close, State>;

struct Case {
    const char *name;
    std::vector<Step> steps;
    // The wrap case sets this to 0xFFFFFFF0. Its SYN uses that number, the first data byte gets
    // 0xFFFFFFF1 and the sixteenth gets 0, so the very first data segment crosses 2^32.
    uint32_t peerIss = 0x12340000;
};

// The answer to the SYN every case opens with, and the stack's ACK of it.
std::vector<Step> handshake(uint16_t peerWindow = 8000, uint16_t peerMss = 1460)
{
    // The SYN takes up one sequence number on each side, which is why the first data byte is at 1
    // in both directions and the peer's SYN-ACK acknowledges 1.
    return {In{{tcpSyn | tcpAck, 0, 1, peerWindow, "", peerMss}}, Out{{{tcpAck, 1, 1}}}, State{tcpEstablished}};
}

// Joins scripts end to end, so a case can be written as the handshake followed by its own steps.
// The left side is taken by value and extended.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// With an mss of 1460 half is 730, so these 800 bytes qualify. Placed at sequence 4 they reach up
// to 804, the number acknowledged once bytes 1 to 3 have come.
const std::string bigSegment(800, 'b');  // at least half an mss: held when it comes early

// Windows in the table are 4096 less the unread bytes. In the threshold case, 1460 bytes leave
// 2636, which is acknowledged. After 3020 bytes only 1076 are free and the stack keeps silent;
// reading 200 makes that 1276, still silent; reading 400 more makes it 1676, and the overdue ack
// goes out with that window. Reading the last 2420 brings an update to 4096. A retransmission case
// needs a tick on either side of the limit: 4999 ms must send nothing and 1 ms more must send.
const Case cases[] = {
    {"handshake", handshake()},
    {"peer window above rwin is cut to rwin", handshake(8000) + std::vector<Step>{Send{std::string(4096, 'x'), false},
                                                                                  Out{{{tcpAck, 1, 1, 4096, std::string(1460, 'x')},
                                                                                       {tcpAck, 1461, 1, 4096, std::string(1460, 'x')}}},
                                                                                  Send{"y", false, 0}}},
    {"data both ways, one ack per poll",
     handshake() + std::vector<Step>{Send{"hello"}, Out{{{tcpAck | tcpPsh, 1, 1, 4096, "hello"}}},
                                     In{{tcpAck | tcpPsh, 1, 6, 8000, "wor"}}, Out{{{tcpAck, 6, 4, 4093}}},
                                     In{{tcpAck | tcpPsh, 4, 6, 8000, "ld\r\n"}}, Out{{{tcpAck, 6, 8, 4089}}},
                                     State{tcpEstablished, 7}, Read{"world"}, State{tcpEstablished, 0}}},
    {"peer window 0, probe, reopening",
     handshake() + std::vector<Step>{In{{tcpAck, 1, 1, 0}}, Send{"abc", true, 1}, Out{{{tcpAck | tcpPsh, 1, 1, 4096, "a"}}},
                                     In{{tcpAck, 1, 1, 0}}, Out{{}}, Tick{5000},
                                     Out{{{tcpAck | tcpPsh, 1, 1, 4096, "a"}}}, In{{tcpAck, 1, 2, 1000}},
                                     Send{"bc"}, Out{{{tcpAck | tcpPsh, 2, 1, 4096, "bc"}}}}},
    {"peer window limits what is outstanding",
     handshake(1000) + std::vector<Step>{Send{std::string(1500, 'z'), true, 1000},
                                         Out{{{tcpAck | tcpPsh, 1, 1, 4096, std::string(1000, 'z')}}},
                                         In{{tcpAck, 1, 1001, 1000}}, Send{std::string(10, 'z')},
                                         Out{{{tcpAck | tcpPsh, 1001, 1, 4096, std::string(10, 'z')}}}}},
    {"lost segment sent again 5 s after the last sending, then every 10 s with what follows",
     // The SYN-ACK comes after 2.5 s, so that the round trip it measures keeps the initial SRTT.
     std::vector<Step>{Tick{2500}} + handshake() +
         std::vector<Step>{Send{"one"}, Out{{{tcpAck | tcpPsh, 1, 1, 4096, "one"}}}, Tick{1000}, Send{"two"},
                                     Out{{{tcpAck | tcpPsh, 4, 1, 4096, "two"}}}, Tick{4999}, Out{{}}, Tick{1},
                                     Out{{{tcpAck | tcpPsh, 1, 1, 4096, "one"}, {tcpAck | tcpPsh, 4, 1, 4096, "two"}}},
                                     Tick{9999}, Out{{}}, Tick{1},
                                     Out{{{tcpAck | tcpPsh, 1, 1, 4096, "one"}, {tcpAck | tcpPsh, 4, 1, 4096, "two"}}},
                                     In{{tcpAck, 1, 7, 8000}}, Tick{60000}, Out{{}}}},
    {"duplicate segment is acknowledged at once and dropped",
     handshake() + std::vector<Step>{In{{tcpAck, 1, 1, 8000, "ab\n"}}, Out{{{tcpAck, 1, 4, 4093}}},
                                     In{{tcpAck, 1, 1, 8000, "ab\n"}}, Out{{{tcpAck, 1, 4, 4093}}},
                                     State{tcpEstablished, 3}, Read{"ab"}}},
    {"data with an acknowledgment below SND.UNA is dropped whole",
     handshake() + std::vector<Step>{Send{"x"}, Out{{{tcpAck | tcpPsh, 1, 1, 4096, "x"}}}, In{{tcpAck, 1, 2, 8000}},
                                     In{{tcpAck, 1, 1, 8000, "old"}}, Out{{}}, State{tcpEstablished, 0}}},
    {"acknowledgment beyond SND.NXT is answered at once",
     handshake() + std::vector<Step>{In{{tcpAck, 1, 50, 8000, "zz"}}, Out{{{tcpAck, 1, 1, 4096}}},
                                     State{tcpEstablished, 0}}},
    {"early segment is held and taken once the gap fills; a short early one is dropped",
     handshake() + std::vector<Step>{In{{tcpAck, 4, 1, 8000, bigSegment}}, Out{{}}, In{{tcpAck, 900, 1, 8000, "c"}},
                                     Out{{}}, In{{tcpAck, 1, 1, 8000, "aa\n"}},
                                     Out{{{tcpAck, 1, 4, 4093}}}, Tick{0}, Out{{{tcpAck, 1, 804, 3293}}},
                                     State{tcpEstablished, 803}}},
    {"segment outside the window is answered with an ack",
     handshake() + std::vector<Step>{In{{tcpAck, 5000, 1, 8000, "far"}}, Out{{{tcpAck, 1, 1, 4096}}}}},
    {"RST in syn_sent with an acceptable ack refuses the open",
     {In{{tcpRst | tcpAck, 0, 1, 0}}, Out{{}}, State{tcpClosed}}},
    {"RST in syn_sent without ack is ignored", {In{{tcpRst, 0, 0, 0}}, Out{{}}, State{tcpSynSent}}},
    {"RST in established", handshake() + std::vector<Step>{In{{tcpRst, 1, 0, 0}}, Out{{}}, State{tcpClosed}}},
    {"RST outside the window is ignored",
     handshake() + std::vector<Step>{In{{tcpRst, 9000, 0, 0}}, Out{{}}, State{tcpEstablished}}},
    {"RST in close_wait",
     handshake() + std::vector<Step>{In{{tcpFin | tcpAck, 1, 1, 8000}}, Out{{{tcpAck, 1, 2}}}, State{tcpCloseWait},
                                     In{{tcpRst, 2, 0, 0}}, State{tcpClosed}}},
    {"RST in fin_wait_1",
     handshake() + std::vector<Step>{Close{}, Out{{{tcpFin | tcpAck, 1, 1}}}, State{tcpFinWait1}, In{{tcpRst, 1, 0, 0}},
                                     State{tcpClosed}}},
    {"SYN in window resets and closes",
     handshake() + std::vector<Step>{In{{tcpSyn | tcpAck, 1, 1, 8000}}, Out{{{tcpRst, 1, 0, 0}}}, State{tcpClosed}}},
    {"peer FIN with data unread: close_wait until read",
     handshake() + std::vector<Step>{In{{tcpFin | tcpAck | tcpPsh, 1, 1, 8000, "bye\r\n"}},
                                     Out{{{tcpAck, 1, 7, 4091}}}, State{tcpCloseWait, 5}, Read{"bye"},
                                     State{tcpCloseWait, 0}, Send{"late", true, 0}, Out{{}}, Close{},
                                     Out{{{tcpFin | tcpAck, 1, 7}}}, State{tcpLastAck}, In{{tcpAck, 7, 2, 8000}},
                                     State{tcpClosed}}},
    {"our close first: fin_wait_1, fin_wait_2, then the peer's FIN",
     handshake() + std::vector<Step>{Close{}, Out{{{tcpFin | tcpAck, 1, 1}}}, In{{tcpAck, 1, 2, 8000}},
                                     State{tcpFinWait2}, In{{tcpFin | tcpAck, 1, 2, 8000}}, Out{{{tcpAck, 2, 2}}},
                                     State{tcpClosed}}},
    {"simultaneous close",
     handshake() + std::vector<Step>{Close{}, Out{{{tcpFin | tcpAck, 1, 1}}}, In{{tcpFin | tcpAck, 1, 1, 8000}},
                                     Out{{{tcpAck, 2, 2}}}, State{tcpClosed}}},
    {"an ack that stops short of the FIN leaves it queued",
     handshake() + std::vector<Step>{Send{"abc"}, Close{}, Out{{{tcpAck | tcpPsh, 1, 1, 4096, "abc"}, {tcpFin | tcpAck, 4, 1}}},
                                     In{{tcpAck, 1, 4, 8000}}, State{tcpFinWait1}, Tick{10000},
                                     Out{{{tcpFin | tcpAck, 4, 1}}}, In{{tcpAck, 1, 5, 8000}}, State{tcpFinWait2}}},
    {"sequence numbers wrap past 2^32 in mid-transfer",
     handshake() + std::vector<Step>{In{{tcpAck, 1, 1, 8000, "0123456789abcdef"}}, Out{{{tcpAck, 1, 17, 4080}}},
                                     In{{tcpAck, 17, 1, 8000, "ghijklmnopqrstu\n"}}, Out{{{tcpAck, 1, 33, 4064}}},
                                     In{{tcpAck, 1, 1, 8000, "0123456789abcdef"}}, Out{{{tcpAck, 1, 33, 4064}}},
                                     Read{"0123456789abcdefghijklmnopqrstu"}},
     0xFFFFFFF0u},
    {"SYN-ACK with a wrong acknowledgment is reset and the open fails",
     {In{{tcpSyn | tcpAck, 0, 7, 8000, "", 1460}}, Out{{{tcpRst, 7, 0, 0}}}, State{tcpClosed}}},
    {"simultaneous open: SYN without ACK, then the ACK of ours",
     {In{{tcpSyn, 0, 0, 8000, "", 1460}}, Out{{{tcpSyn | tcpAck, 0, 1, 4096, "", 1460}}}, State{tcpSynReceived},
      In{{tcpAck, 1, 1, 8000}}, Out{{}}, State{tcpEstablished}}},
    {"RST in syn_received",
     {In{{tcpSyn, 0, 0, 8000, "", 1460}}, Out{{{tcpSyn | tcpAck, 0, 1, 4096, "", 1460}}}, In{{tcpRst, 1, 0, 0}},
      State{tcpClosed}}},
    {"unacceptable ACK in syn_received is reset",
     {In{{tcpSyn, 0, 0, 8000, "", 1460}}, Out{{{tcpSyn | tcpAck, 0, 1, 4096, "", 1460}}}, In{{tcpAck, 1, 9, 8000}},
      Out{{{tcpRst, 9, 0, 0}}}, State{tcpSynReceived}}},
    {"RST in fin_wait_2",
     handshake() + std::vector<Step>{Close{}, Out{{{tcpFin | tcpAck, 1, 1}}}, In{{tcpAck, 1, 2, 8000}},
                                     State{tcpFinWait2}, In{{tcpRst, 1, 0, 0}}, State{tcpClosed}}},
    {"RST in last_ack",
     handshake() + std::vector<Step>{In{{tcpFin | tcpAck, 1, 1, 8000}}, Out{{{tcpAck, 1, 2}}}, Close{},
                                     Out{{{tcpFin | tcpAck, 1, 2}}}, State{tcpLastAck}, In{{tcpRst, 2, 0, 0}},
                                     State{tcpClosed}}},
    {"below the window threshold new data is not acknowledged until the reader reopens it",
     handshake() + std::vector<Step>{In{{tcpAck, 1, 1, 8000, std::string(1460, 'w')}}, Out{{{tcpAck, 1, 1461, 2636}}},
                                     In{{tcpAck, 1461, 1, 8000, std::string(1460, 'w')}}, Out{{}},
                                     In{{tcpAck, 2921, 1, 8000, std::string(100, 'w')}}, Out{{}},
                                     State{tcpEstablished, 3020}, Take{200}, Tick{0}, Out{{}}, Take{400}, Tick{0},
                                     Out{{{tcpAck, 1, 3021, 1676}}}, Take{2420}, Tick{0},
                                     Out{{{tcpAck, 1, 3021, 4096}}}}},
    // The ack waits for the reader's turn, so the peer hears of the room the reading made.
    {"ack owed while the reader waits carries the window it freed",
     handshake() + std::vector<Step>{Await{{{tcpAck | tcpPsh, 1, 1, 8000, "news\r\n"}}, "news"}, Out{{{tcpAck, 1, 7, 4096}}},
                                     Await{{{tcpAck | tcpPsh, 7, 1, 8000, "abc\r\ndef"}}, "abc"},
                                     Out{{{tcpAck, 1, 15, 4093}}}, State{tcpEstablished, 3}}},
    {"segments arriving in one poll while the reader waits get one ack with the whole window",
     handshake() + std::vector<Step>{Await{{{tcpAck, 1, 1, 8000, std::string(1460, 'r')},
                                             {tcpAck, 1461, 1, 8000, std::string(1460, 'r')}}, "", 2920},
                                     Out{{{tcpAck, 1, 2921, 4096}}}, State{tcpEstablished, 0}}},
    {"options in a longer header never reach the reader, nor is an MSS there read",
     {In{{tcpSyn | tcpAck, 0, 1, 8000, "", 536, std::string("\x01\x01\x01\x01", 4)}}, Out{{{tcpAck, 1, 1}}},
      In{{tcpAck, 1, 1, 8000, "hi\n", 0, std::string(12, '\x01')}}, Out{{{tcpAck, 1, 4, 4093}}}, Read{"hi"},
      Send{std::string(1000, 'o')}, Out{{{tcpAck | tcpPsh, 1, 4, 4096, std::string(1000, 'o')}}}}},
    {"peer's smaller MSS lowers ours",
     handshake(8000, 536) + std::vector<Step>{Send{std::string(1000, 'm')},
                                              Out{{{tcpAck | tcpPsh, 1, 1, 4096, std::string(536, 'm')},
                                                   {tcpAck | tcpPsh, 537, 1, 4096, std::string(464, 'm')}}}}},
};

// Plays the peer for one control block. frameOf() turns a scripted segment into a frame with
// absolute sequence numbers and sentSegments() turns the stack's frames back into relative ones,
// both using peerIss and cb.iss. Those two therefore have to belong to the connection at hand
// whenever either method runs. The clock moves only when a test steps it.
class TcpPeerTest : public StackTest {
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        tcpInputHook = tcpInput;
        tcpInit();
        networkUp = true;
        // Filled in by hand because the simulated peer answers no ARP request. It has to follow
        // StackTest::SetUp, which clears the cache.
        arpCache.address[0] = parseDotted(peerAddress);
        std::memcpy(arpCache.hardware[0], kernelMac, 6);
        // Counted after the driver is open and TCP is initialised, so whatever those hold is not
        // mistaken for a leak at the end.
        freeBefore = packetPool.freeList.count;
    }
    void TearDown() override
    {
        // The close gives back what the connection still has queued, so it precedes the count. The
        // count in turn precedes StackTest::TearDown, which releases the pool.
        tcpClose(cb, 0);
        EXPECT_EQ(packetPool.freeList.count, freeBefore) << "every buffer went back to the pool";
        networkUp = false;
        StackTest::TearDown();
    }

    Bytes frameOf(const Seg &s)
    {
        // An MSS option adds 4 bytes to the fixed 20. Raw options have to come in multiples of 4,
        // since the header length is stored in 32-bit words.
        const uint16_t header = static_cast<uint16_t>((s.mss ? 24 : 20) + s.options.size());
        Bytes t(header + s.data.size(), 0);
        // The length in words goes in the upper four bits: a 24-byte header gives 6 and so 0x60, a
        // header with 12 bytes of raw options gives 8 and so 0x80.
        t[12] = static_cast<uint8_t>((header / 4) << 4);
        const TcpHeader<> h{std::span(t)};
        h.setSourcePort(peerPort);
        h.setDestinationPort(localPort);
        // The addition wraps modulo 2^32, as sequence numbers do, so a script can keep counting up
        // across the wrap.
        h.setSequence(peerIss + s.seq);
        // Needs the stack's ISS, so a frame with ACK can be built only once cb.iss is known,
        // normally after tcpOpen. Without the flag the number goes in as it stands.
        h.setAcknowledgment((s.flags & tcpAck) ? cb.iss + s.ack : s.ack);
        h.setFlags(s.flags);
        h.setWindow(s.window);
        if (s.mss) {
            // Option kind 2, length 4, then the value in network order: 1460 becomes 02 04 05 B4.
            t[20] = 2, t[21] = 4;
            put16(&t[22], s.mss);
        }
        std::memcpy(t.data() + (s.mss ? 24 : 20), s.options.data(), s.options.size());
        std::memcpy(t.data() + header, s.data.data(), s.data.size());
        // Has to come last. It covers header, options and data, and bytes 16 and 17, where it
        // goes, are still zero while it is summed.
        put16(&t[16], checksum(t));
        return ipFrame(peerAddress, stackAddress, ipProtocolTcp, t);
    }

    // TCP's checksum also covers a pseudo header of both addresses, the protocol and the segment
    // length, so a segment delivered to the wrong address fails it.
    uint16_t checksum(const Bytes &t)
    {
        const uint16_t length = static_cast<uint16_t>(t.size());
        return inetChecksum(pseudoHeaderSum(parseDotted(peerAddress), parseDotted(stackAddress), ipProtocolTcp, length),
                            t.data(), length);
    }

    // The TCP segments sent since the last call, checked and made relative.
    std::vector<Seg> sentSegments()
    {
        std::vector<Seg> out;
        for (const Bytes &f : backend->sent) {
            // Frames that are not valid IPv4 carrying TCP are passed over here, but the clear at
            // the end discards them as well.
            const Ipv4Header<const uint8_t> ip{EthernetHeader<const uint8_t>{std::span(f)}.payload()};
            if (!ip.valid() || ip.protocol() != ipProtocolTcp)
                continue;
            EXPECT_EQ(ip.timeToLive(), 60);
            const std::span<const uint8_t> seg = ip.payload();
            const uint16_t length = static_cast<uint16_t>(seg.size());
            // Summing a segment with its checksum in place gives 0 when the checksum is right, so
            // the field need not be blanked first.
            EXPECT_EQ(inetChecksum(pseudoHeaderSum(ip.source(), ip.destination(), ipProtocolTcp, length), seg.data(), length), 0)
                << "checksum of a sent segment";
            const TcpHeader<const uint8_t> h{seg};
            Seg s;
            s.flags = h.flags();
            // Unsigned subtraction undoes the wrap as well: with an ISS of 0xFFFFFFF0 an absolute
            // 1 becomes 17. Without ACK the acknowledgment stays raw, so a bare RST shows 0 there.
            s.seq = h.sequence() - cb.iss;
            s.ack = h.acknowledgment() - ((s.flags & tcpAck) ? peerIss : 0);
            s.window = h.window();
            s.data.assign(reinterpret_cast<const char *>(h.payload().data()), h.payload().size());
            // An MSS is recognised only as the sole option, in a header of exactly 24 bytes;
            // otherwise mss stays 0 and the comparison with the script shows the difference.
            if (h.headerLength() == 24 && h.options()[0] == 2)
                s.mss = get16(h.options().data() + 2);
            out.push_back(s);
        }
        // Emptied so that the next call reports new segments only.
        backend->sent.clear();
        return out;
    }

    // Opens actively with a time-out of 0, which returns with the SYN sent and no answer yet, then
    // carries out the steps in order. The SYN is checked here, so no script lists it. A failing
    // ASSERT leaves this method only, and the caller still closes the connection and goes on to
    // the next case.
    void run(const Case &c)
    {
        peerIss = c.peerIss;
        ASSERT_TRUE(tcpOpen(cb, parseDotted(peerAddress), localPort, peerPort, false, 0));
        ASSERT_EQ(sentSegments(), (std::vector<Seg>{{tcpSyn, 0, 0, 4096, "", 1460}}));
        int i = 0;
        for (const Step &step : c.steps) {
            SCOPED_TRACE("step " + std::to_string(i++));
            if (auto *in = std::get_if<In>(&step)) {
                // The frame is built at this point and not when the table is set up, because its
                // acknowledgment depends on the ISS this open chose.
                backend->inject(frameOf(in->seg));
                networkPoll();
            } else if (auto *out = std::get_if<Out>(&step)) {
                EXPECT_EQ(sentSegments(), out->segs);
            } else if (auto *tick = std::get_if<Tick>(&step)) {
                clock.now += tick->ms;
                networkPoll();
            } else if (auto *send = std::get_if<Send>(&step)) {
                const uint16_t n = static_cast<uint16_t>(send->bytes.size());
                // Non-blocking, so the call returns with what fits. Segments that may go leave
                // during the call itself, since the Out that follows does not poll. Of 4096 bytes
                // sent without push, two full segments of 1460 go out and the remaining 1176 stay
                // queued.
                const uint16_t queued = tcpSend(cb, send->bytes.data(), n, tcpNonBlocking | (send->push ? tcpPush : 0), 0);
                EXPECT_EQ(queued, send->queued == 0xFFFF ? n : send->queued);
            } else if (auto *read = std::get_if<Read>(&step)) {
                char line[256];
                TcpReceiveStatus status;
                // The line ending is consumed but not handed over: after "world\r\n" the reader
                // gets five characters and the waiting count falls from 7 to 0.
                const uint16_t got = tcpReceive(cb, line, 255, true, 0, status);
                EXPECT_EQ(status, tcpLineFound);
                EXPECT_EQ(std::string(line, got), read->line);
            } else if (auto *take = std::get_if<Take>(&step)) {
                uint16_t taken = 0;
                char bytes[1500];
                TcpReceiveStatus status;
                while (taken < take->count) {
                    // One read is bounded by the buffer, so Take{2420} needs at least two, of at
                    // most 1500 and then the rest.
                    const uint16_t want = std::min<uint16_t>(static_cast<uint16_t>(take->count - taken), sizeof bytes);
                    const uint16_t got = tcpReceive(cb, bytes, want, false, 0, status);
                    // Ends the loop when nothing more is waiting; the count below then fails
                    // instead of the loop running on for ever.
                    if (got == 0)
                        break;
                    taken = static_cast<uint16_t>(taken + got);
                }
                EXPECT_EQ(taken, take->count);
            } else if (auto *await = std::get_if<Await>(&step)) {
                // All segments are on the wire before the read begins, and no poll is made here:
                // the read has to take them in itself. That is what lets two segments of 1460 be
                // answered by a single ack for 2921 with the window back at 4096.
                for (const Seg &seg : await->segs)
                    backend->inject(frameOf(seg));
                char bytes[4096];
                TcpReceiveStatus status;
                // A take of 0 selects the line read, so a script cannot ask for an empty read
                // outside line mode.
                const bool lineMode = await->take == 0;
                const uint16_t got = tcpReceive(cb, bytes, lineMode ? 255 : await->take, lineMode, 0, status);
                if (lineMode)
                    EXPECT_EQ(std::string(bytes, got), await->line);
                else
                    EXPECT_EQ(got, await->take);
            } else if (std::holds_alternative<Close>(step)) {
                // Calls sendFin and not tcpClose, which would end the connection within the call
                // and leave no closing states to script.
                sendFin(cb);
            } else if (auto *state = std::get_if<State>(&step)) {
                // Compared by name so that a failure prints the states in words and not as
                // numbers.
                EXPECT_EQ(tcpStateName(cb.state), std::string(tcpStateName(state->state)));
                EXPECT_EQ(tcpBytesWaiting(cb), state->waiting);
            }
        }
    }

    ManualClock clock;
    // The stack's table holds a pointer to this block while it is open, so it has to be closed
    // before it is initialised again or destroyed.
    TcpControlBlock cb;
    uint32_t peerIss = 0;
    uint32_t freeBefore = 0;
};

// The cases share one block, one pair of ports and one running clock, so each starts by dropping
// frames left from before and initialising the block, and ends with a close that frees its
// buffers. Scripts may stop in any state because of that close.
TEST_F(TcpPeerTest, ScriptedExchanges)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend->sent.clear();
        initControlBlock(cb, configuredMss());
        run(c);
        tcpClose(cb, 0);
    }
}

// The answer depends on whether the stray segment has an ACK. With one, the reset takes its
// sequence from that number and carries no ACK. Without one, the sequence is 0 and the reset
// acknowledges what came: a SYN counts as one, so 500 gives 501, and three data bytes give 503.
TEST_F(TcpPeerTest, SegmentsOfNoConnectionAreReset)
{
    // Nothing open: an ACK of 1000 gets a RST of sequence 1000; a SYN of 500 a RST+ACK of 501;
    // a RST nothing.
    settings.protocolLogOn = true;
    netSettings.traceFlags = traceTcp;
    // Hides the script's Case inside this test.
    struct Case {
        uint8_t flags;
        uint32_t seq, ack;
        std::string data;
        uint8_t answerFlags;
        uint32_t answerSeq, answerAck;
    } cases[] = {
        {tcpAck, 7, 1000, "", tcpRst, 1000, 0},
        {tcpSyn, 500, 0, "", tcpRst | tcpAck, 0, 501},
        {tcpPsh, 500, 0, "abc", tcpRst | tcpAck, 0, 503},
    };
    for (const Case &c : cases) {
        log.clear();
        backend->sent.clear();
        // With both starting numbers at 0, frameOf() writes the values of the table unchanged, so
        // the answers can be compared as absolute numbers.
        peerIss = 0;
        cb.iss = 0;
        backend->inject(frameOf(Seg{c.flags, c.seq, c.ack, 8000, c.data}));
        networkPoll();
        ASSERT_EQ(backend->sent.size(), 1u);
        const Ipv4Header<const uint8_t> ip{EthernetHeader<const uint8_t>{std::span(backend->sent[0])}.payload()};
        const TcpHeader<const uint8_t> h{ip.payload()};
        EXPECT_EQ(ip.destination(), parseDotted(peerAddress));
        EXPECT_EQ(h.sourcePort(), localPort);
        EXPECT_EQ(h.destinationPort(), peerPort);
        EXPECT_EQ(h.flags(), c.answerFlags);
        EXPECT_EQ(h.sequence(), c.answerSeq);
        EXPECT_EQ(h.acknowledgment(), c.answerAck);
        EXPECT_EQ(h.window(), 0);
        EXPECT_EQ(h.headerLength(), 20u);
        EXPECT_TRUE(logged("Unknown TCP - sending reset"));
    }
    backend->sent.clear();
    backend->inject(frameOf(Seg{tcpRst, 1, 0, 0}));
    networkPoll();
    EXPECT_TRUE(backend->sent.empty()) << "a RST is not answered";
}

TEST_F(TcpPeerTest, DamagedSegmentIsCountedAndDropped)
{
    settings.protocolLogOn = true;
    netSettings.traceFlags = traceTcp;
    ASSERT_TRUE(tcpOpen(cb, parseDotted(peerAddress), localPort, peerPort, false, 0));
    Bytes frame = frameOf(Seg{tcpSyn | tcpAck, 0, 1, 8000, "", 1460});
    // 0xB4 becomes 0xE1, turning 1460 into 1505. The IP header's own checksum does not cover this
    // byte, so the frame still gets through IP and fails in TCP.
    frame.back() ^= 0x55;  // the MSS option's low byte: the checksum no longer holds
    // Drops the SYN that the open sent, so that the empty list below proves the damaged segment
    // got no answer.
    backend->sent.clear();
    backend->inject(frame);
    networkPoll();
    EXPECT_EQ(netConfig.tcpChecksumErrors, 1u);
    EXPECT_EQ(cb.state, tcpSynSent) << "the SYN-ACK was not taken";
    EXPECT_TRUE(backend->sent.empty());
    // Only the beginning is compared, because the line goes on with a computed value.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string &l) {
        return l.rfind("Damaged packet received, check = ", 0) == 0;
    }));
}

TEST_F(TcpPeerTest, TraceShowsStatesAndSegments)
{
    settings.protocolLogOn = true;
    netSettings.traceFlags = traceTcp;
    clock.now = 0x00120000;
    // Run again because the trace counts its time from this call: 1500 ms later it prints 1.5, and
    // after another 12345 ms, 13845 in all, 13.8.
    tcpInit();
    clock.now += 1500;
    peerIss = 0x1000;
    ASSERT_TRUE(tcpOpen(cb, parseDotted(peerAddress), localPort, peerPort, false, 0));
    backend->inject(frameOf(Seg{tcpSyn | tcpAck, 0, 1, 8000, "", 1460}));
    networkPoll();
    backend->inject(frameOf(Seg{tcpAck | tcpPsh, 1, 1, 8000, "hello"}));
    // Both segments wait for the same poll. Sequence 5000 is 0x1388 in the trace and lies past the
    // window, which ends about 4096 bytes after the next expected byte.
    backend->inject(frameOf(Seg{tcpAck, 5000, 1, 8000, "z"}));  // beyond the window
    clock.now += 12345;
    networkPoll();
    // Compared with the whole log, so an extra line fails too. The peer's SYN ACK shows its raw
    // sequence, 0x1000, while later segments from the peer are shown relative to it. The last
    // window is 4096 less the five unread bytes.
    const std::vector<std::string> expected = {
        "state = syn_sent",
        "   1.5 5000->119 seq 00000000 SYN  wind 4096 opt 020405B4",
        "   1.5 119->5000 seq 00001000 ack 00000001 SYN ACK  wind 8000 opt 020405B4",
        "state = established",
        "   1.5 5000->119 seq 00000001 ack 00000001 ACK  wind 4096",
        "  13.8 119->5000 seq 00000001 ack 00000001 PSH ACK  wind 8000 data 5",
        "  13.8 119->5000 seq 00001388 ack 00000001 ACK  wind 8000 data 1",
        "Unacceptable segment : seg.seq=00001388 rcv.nxt=00000006",
        // Sent at once; it also acknowledges "hello", so no second ACK ends the poll.
        "  13.8 5000->119 seq 00000001 ack 00000006 ACK  wind 4091",
    };
    EXPECT_EQ(log, expected);
}

TEST_F(TcpPeerTest, WaitsEndAtTheirTimeOutOrWhenTheCallerStops)
{
    // A peer that never answers. The clock moves on a second at every reading, so that each wait
    // runs into its time-out after a few turns.
    uint32_t now = 1000;
    // Takes the place of the hand-stepped clock, which would stand still inside a blocking call
    // and never let a time-out pass.
    setTickSource([&now] { return now += 1000; });
    const IpAddress peer = parseDotted(peerAddress);
    struct Case {
        const char *name;
        bool cancel;
    } cases[] = {{"time-out", false}, {"stop test", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        // In the stop case the second asking ends the wait, so the wait is seen to go on after a
        // refusal to stop. The counter is set back before each later call, or that call would stop
        // at its first asking. In the time-out case it is never counted.
        const StopTest stop = [&] { return c.cancel && ++asked >= 2; };
        initControlBlock(cb, configuredMss());
        EXPECT_FALSE(tcpOpen(cb, peer, localPort, peerPort, false, 30, stop)) << "no SYN-ACK comes";
        EXPECT_EQ(cb.inUse, 0);
        // A failed open has to take the block out of the table, since the caller may reuse or
        // destroy it afterwards.
        EXPECT_EQ(std::count(std::begin(tcpTable), std::end(tcpTable), &cb), 0) << "out of the table";
        EXPECT_EQ(packetPool.freeList.count, freeBefore) << "the queued SYN went back to the pool";

        // Established, then a read, a send into a closed window and a close that the peer never
        // answers.
        ASSERT_TRUE(tcpOpen(cb, peer, localPort, peerPort, false, 0));
        backend->inject(frameOf(Seg{tcpSyn | tcpAck, 0, 1, 8000, "", 1460}));
        networkPoll();
        ASSERT_EQ(cb.state, tcpEstablished);
        char line[256];
        TcpReceiveStatus status;
        asked = 0;
        EXPECT_EQ(tcpReceive(cb, line, 255, true, 30, status, true, stop), 0);
        // Both ways of ending return 0 bytes, so the status alone tells them apart.
        EXPECT_EQ(status, c.cancel ? tcpStopped : tcpDeadlinePassed);
        backend->inject(frameOf(Seg{tcpAck, 1, 1, 0}));  // the peer's window closes and stays closed
        networkPoll();
        asked = 0;
        EXPECT_EQ(tcpSend(cb, "abc", 3, tcpPush, 30, stop), 1) << "the probe byte; then the wait for window ends";
        asked = 0;
        // False reports that the peer never confirmed, yet the connection is given up all the
        // same: the block is free, closed and without buffers when the call returns.
        EXPECT_FALSE(tcpClose(cb, 30, stop)) << "the FIN is never answered";
        EXPECT_EQ(cb.inUse, 0);
        EXPECT_EQ(cb.state, tcpClosed);
        EXPECT_EQ(packetPool.freeList.count, freeBefore) << "the queued FIN went back to the pool";
    }
    // The source set above refers to a local variable, so it has to be replaced before the test
    // returns: TearDown still closes the connection and may read the clock.
    setTickSource([this] { return clock.now; });
}

TEST_F(TcpPeerTest, PassiveOpenAnswersASynAndFallsBackToListen)
{
    // Address 0 and port 0 leave the peer open; the first SYN fills both in. Nothing is sent until
    // then.
    ASSERT_TRUE(tcpOpen(cb, 0, localPort, 0, true, 0));
    EXPECT_EQ(cb.state, tcpListen);
    EXPECT_TRUE(backend->sent.empty());
    peerIss = 0x7000;
    // Makes the acknowledgment in the next frame the plain number 1.
    cb.iss = 0;
    backend->inject(frameOf(Seg{tcpAck, 1, 1, 8000}));
    networkPoll();
    ASSERT_EQ(sentSegments().size(), 1u) << "an ACK in listen is answered by a reset";
    EXPECT_EQ(cb.state, tcpListen);

    backend->inject(frameOf(Seg{tcpSyn, 0, 0, 8000, "", 536}));
    networkPoll();
    EXPECT_EQ(cb.state, tcpSynReceived);
    EXPECT_EQ(cb.remoteAddress, parseDotted(peerAddress)) << "the listener took the caller's address";
    EXPECT_EQ(cb.remotePort, peerPort);
    // The smaller of the two sizes wins, and the SYN-ACK already announces the lowered 536.
    EXPECT_EQ(cb.mss, 536);
    EXPECT_EQ(sentSegments(), (std::vector<Seg>{{tcpSyn | tcpAck, 0, 1, 4096, "", 536}}));
    // One millisecond short of 300 seconds, so the two polls pin the limit exactly.
    clock.now += 299999;
    networkPoll();
    EXPECT_EQ(cb.state, tcpSynReceived);
    clock.now += 1;
    networkPoll();
    EXPECT_EQ(cb.state, tcpListen) << "300 seconds without the ACK: back to the fallback state";
}

TEST_F(TcpPeerTest, ResetDuringTheOpenEndsItsWait)
{
    // The peer refuses as soon as the SYN is on the wire. The open's ISS comes from the clock,
    // which stands still, so the refusal can be built before.
    cb.iss = newIss();
    // Static, so that the lambda can use it without a capture.
    static Bytes refusal;
    refusal = frameOf(Seg{tcpRst | tcpAck, 0, 1, 0});
    // Runs while the open is still sending, so the refusal is already waiting when the open starts
    // to wait. It answers only a segment with SYN set.
    backend->onSend = [](TestBackend &b, const std::vector<uint8_t> &frame) {
        const Ipv4Header<const uint8_t> ip{EthernetHeader<const uint8_t>{std::span(frame)}.payload()};
        const TcpHeader<const uint8_t> h{ip.payload()};
        if (h.valid() && (h.flags() & tcpSyn))
            b.inject(refusal);
    };
    // The clock stands still, so the time-out of 30 cannot end this wait; only the reset can.
    EXPECT_TRUE(tcpOpen(cb, parseDotted(peerAddress), localPort, peerPort, false, 30))
        << "the open returns true; the state tells the refusal";
    EXPECT_EQ(cb.state, tcpClosed);
    // A refused connection stays in the caller's hands until tcpClose, which TearDown calls.
    EXPECT_EQ(cb.inUse, 1);
    backend->onSend = nullptr;
}

} // namespace

TEST_F(TcpPeerTest, LocalPortsCountOnFromAPlaceTheClockPicksPerRun)
{
    // Two runs of the program a few seconds apart start at different ports; within a run each
    // open of port 0 takes the next one.
    struct Case {
        // The first port is 1024 plus the tick count modulo 16384: 5000 gives 6024, and 16391
        // leaves 7 and so gives 1031.
        uint32_t ticks;
        uint16_t first;
    } cases[] = {{0, 1024}, {5000, 1024 + 5000}, {16384 + 7, 1024 + 7}};
    for (const Case &c : cases) {
        clock.now = c.ticks;
        // Zero marks that no starting place has been picked, so the next call takes one from the
        // clock.
        tcpPortCounter = 0;  // a new run
        EXPECT_EQ(nextLocalPort(), c.first) << c.ticks;
        EXPECT_EQ(nextLocalPort(), c.first + 1) << c.ticks;
    }
    // 65535 is itself still handed out; the range is left only by the call after it.
    tcpPortCounter = 65535;
    EXPECT_EQ(nextLocalPort(), 65535);
    EXPECT_GE(nextLocalPort(), 1024) << "past the last port the count starts over above 1023";
}
