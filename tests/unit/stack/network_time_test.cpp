// The time query against scripted time servers on the test wire.
#include "net/services/network_time.h"

#include "net/udp/udp.h"
#include "udp_peer.h"

namespace {
// Runs networkTime against a peer that answers time requests from one chosen address with a chosen
// reply and stays silent for the others. The peer notes the servers asked, so the tests can check
// the order of the tries as well as the result. Reading the clock moves it on by 250, which lets a
// wait for a silent server end without real delay.
class NetworkTimeTest : public UdpStackTest {
protected:
    void SetUp() override
    {
        UdpStackTest::SetUp();
        // The count starts at 1, so the first query goes to timeServers[0], as the rotation test
        // expects.
        timeServerIndex = 1;
        setTickSource([this] { return clockNow += 250; });
        peer.server = [this](const Datagram &d, std::vector<Bytes> &out) {
            if (d.destinationPort != timePort)
                return;
            asked.push_back(d.destination);
            EXPECT_EQ(d.data, (Bytes{0, 0, 0, 0}));
            if (d.destination == answering)
                out.push_back(udpFrame(answerTo(d, reply)));
        };
    }
    uint32_t clockNow = 1000;
    std::vector<IpAddress> asked;
    IpAddress answering = makeAddress(192, 168, 77, 1);
    Bytes reply;
};

// Most significant byte first, as the reply carries it: 0x01020304 becomes 1, 2, 3, 4.
Bytes bigEndian(uint32_t v)
{
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}
} // namespace

TEST_F(NetworkTimeTest, SecondsFrom1900BecomeSecondsFrom1970)
{
    netConfig.timeServers[0] = makeAddress(192, 168, 77, 1);
    struct Case {
        Bytes reply;
        uint32_t seconds;
    } cases[] = {
        {bigEndian(3913056000u), 1704067200u},              // 1 January 2024 00:00 GMT
        {bigEndian(0), 0u - 2208988800u},                   // before 1970: wraps modulo 2^32
        {bigEndian(2208988800u + 1), 1u},
    };
    // The result is the reply less 2208988800: 3913056000 gives 1704067200, and 0 wraps to
    // 2085978496.
    for (const Case &c : cases) {
        reply = c.reply;
        // The cast compares modulo 2^32, so the wrapped case matches even if the result is signed
        // or wider.
        EXPECT_EQ(static_cast<uint32_t>(networkTime()), c.seconds);
    }
    EXPECT_EQ(asked.size(), 3u);
}

TEST_F(NetworkTimeTest, TimeServersRotateAndWithoutAnAnswerTheTimeIsZero)
{
    netConfig.timeServers[0] = makeAddress(192, 168, 77, 1);
    netConfig.timeServers[1] = makeAddress(192, 168, 77, 37);
    answering = netConfig.timeServers[1];
    reply = bigEndian(3913056000u);
    EXPECT_EQ(networkTime(), 1704067200);
    EXPECT_EQ(asked, (std::vector<IpAddress>{netConfig.timeServers[0], netConfig.timeServers[1]}));
    EXPECT_EQ(netConfig.timeServer, netConfig.timeServers[1]);
    asked.clear();
    EXPECT_EQ(networkTime(), 1704067200);
    EXPECT_EQ(asked.size(), 1u) << "the server that answered is asked first";

    // A short reply is no answer; four tries, the empty entries failing at once.
    reply = {1, 2};
    // The round begins at the second entry, which sends the short reply, and later reaches the
    // silent first one, hence two requests.
    asked.clear();
    EXPECT_EQ(networkTime(), 0);
    EXPECT_EQ(asked.size(), 2u);

    // No time server at all: nothing is sent.
    netConfig.timeServers[0] = netConfig.timeServers[1] = 0;
    asked.clear();
    EXPECT_EQ(networkTime(), 0);
    EXPECT_TRUE(asked.empty());
}
