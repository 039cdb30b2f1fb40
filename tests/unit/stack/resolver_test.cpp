// The resolver against scripted name servers on the test wire.
#include "net/services/resolver.h"

#include <map>

#include "dns_server.h"
#include "net/hooks.h"
#include "net/udp/udp.h"

namespace {
// Tests resolveHost, reverseLookup and readDnsName with replies built by hand. The peer on the
// test wire passes each datagram sent to the DNS port to the answer function, which a test may
// replace, and records the server and the name in asked. Reading the clock advances it by 250, so
// time limits run out quickly and can still be measured. The rotation index, the query
// identification and the server table are globals, so SetUp puts them at known values.
const IpAddress server1 = makeAddress(192, 168, 77, 1), server2 = makeAddress(192, 168, 77, 53);
const IpAddress newsIp = makeAddress(192, 168, 77, 1);

class ResolverTest : public UdpStackTest {
protected:
    void SetUp() override
    {
        UdpStackTest::SetUp();
        // The table entry and the current server are set together, as a network start would do
        // from the settings.
        netConfig.nameServers[0] = netConfig.nameServer = server1;
        // Counted from 1, so the first query goes to nameServers[0].
        nameServerIndex = 1;
        // The first query then carries identification 1, which the byte comparison of the query
        // relies on.
        dnsQueryIdentification = 1;
        // Each read of the clock moves it on, so a silent server's wait passes quickly.
        setTickSource([this] { return clockNow += 250; });
        peer.server = [this](const Datagram &d, std::vector<Bytes> &out) {
            if (d.destinationPort != dnsPort)
                return;
            // Noted before the answer is made, so queries that get no reply are counted too.
            asked.push_back(dottedText(d.destination) + " " + questionName(d.data));
            for (const Datagram &r : answer(d))
                out.push_back(udpFrame(r));
        };
    }
    void TearDown() override
    {
        // Tests may leave hooks that refer to their own locals; neutral ones replace them before
        // the base class shuts the stack down.
        idleHook = [] {};
        abortHook = [] { return false; };
        UdpStackTest::TearDown();
    }
    IpAddress resolve(const std::string &text, uint16_t *portOut = nullptr)
    {
        // An unlikely start value: a failed look-up has to write 0 itself, or 12345 comes back and
        // the test fails.
        IpAddress a = 12345;
        // The port that stays in force when the text names none; "news.lab.test:1119" replaces it.
        uint16_t port = 119;
        resolveHost(text, a, port);
        if (portOut)
            *portOut = port;
        return a;
    }
    // Answers from server1 with the reply the script gives; names it does not know get NXDOMAIN.
    std::function<std::vector<Datagram>(const Datagram &)> answer = [this](const Datagram &d) {
        std::vector<Datagram> r;
        if (d.destination != server1)
            return r;
        auto found = names.find(questionName(d.data));
        // 0x8183 is a response with code 3, no such name. It is a real answer, so the resolver
        // goes on to the next suffix without waiting.
        r.push_back(answerTo(d, found == names.end() ? dnsReply(d.data, 0x8183, {}) : addressReply(d.data, found->second)));
        return r;
    };

    uint32_t clockNow = 1000;
    std::vector<std::string> asked;
    std::map<std::string, IpAddress> names = {{"news.lab.test", newsIp}, {"stack.lab.test", makeAddress(192, 168, 77, 2)}};
};
} // namespace

TEST_F(ResolverTest, QueryAsksForTheAddressWithRecursionAndTheIdentificationCounts)
{
    uint16_t port = 0;
    EXPECT_EQ(resolve("news.lab.test:1119", &port), newsIp);
    EXPECT_EQ(port, 1119);
    EXPECT_EQ(resolve("stack.lab.test"), makeAddress(192, 168, 77, 2));
    ASSERT_EQ(peer.asked.size(), 2u);
    // Header of 12 bytes: identification 1, flags 0x0100 for recursion desired, one question and
    // no records of the other three kinds.
    Bytes expected = {0, 1, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
    const Bytes name = dnsName("news.lab.test");
    expected.insert(expected.end(), name.begin(), name.end());
    // Type 1, an address, and class 1, Internet, close the question.
    expected.insert(expected.end(), {0, 1, 0, 1});
    EXPECT_EQ(peer.asked[0].data, expected);
    EXPECT_EQ(peer.asked[0].destinationPort, 53);
    EXPECT_EQ(get16(peer.asked[1].data.data()), 2) << "the next query, the next identification";
    EXPECT_NE(peer.asked[0].sourcePort, peer.asked[1].sourcePort) << "each query on a port of its own";
}

TEST_F(ResolverTest, DomainSuffixesAreTriedInOrderThenTheBareName)
{
    // Suffixes are split at commas and blanks, and two blanks in a row do not make an empty
    // suffix. "nosuch" with "a.test,b.test" is asked three times, the bare name last, while "news"
    // stops at the first name that has an address.
    struct Case {
        const char *text;
        const char *domain;
        std::vector<std::string> asked;
        IpAddress address;
    } cases[] = {
        {"news", "nosuch.test,lab.test", {"news.nosuch.test", "news.lab.test"}, newsIp},  // found with the second
        {"news", "lab.test  nosuch.test", {"news.lab.test"}, newsIp},
        {"news.lab.test.", "nosuch.test", {"news.lab.test"}, newsIp},      // a final dot: the name alone, once
        {"nosuch", "a.test,b.test", {"nosuch.a.test", "nosuch.b.test", "nosuch"}, 0},
        {"news.lab.test", "", {"news.lab.test"}, newsIp},
        {"10.1.2.3:119", "lab.test", {}, makeAddress(10, 1, 2, 3)},        // dotted: never looked up
        {"", "lab.test", {}, 0},
    };
    for (const Case &c : cases) {
        asked.clear();
        netSettings.domain = c.domain;
        EXPECT_EQ(resolve(c.text), c.address) << c.text;
        std::vector<std::string> expected;
        // With a single name server configured and an answer to every query, each name appears
        // once, at 192.168.77.1.
        for (const std::string &n : c.asked)
            expected.push_back("192.168.77.1 " + n);
        EXPECT_EQ(asked, expected) << c.text;
    }
}

// Each case replies to a query for "x.lab.test" with one particular message. Broken names or
// lengths must yield 0 and not a wrong address, while harmless oddities, such as a count that is
// too high, must not hide an address already read.
TEST_F(ResolverTest, RepliesAreReadWithEveryLengthAndPointerChecked)
{
    const Bytes a77 = {192, 168, 77, 1};
    const Bytes aliasData = dnsName("news.lab.test");
    // Offsets: the question name starts at 12 and, for "x.lab.test", ends at 23; records at 28.
    struct Case {
        const char *what;
        std::function<Bytes(const Bytes &)> reply;
        IpAddress address;
    } cases[] = {
        {"an alias, then the address of its target",
         [&](const Bytes &q) {
             // The alias record starts at 28 and has 12 bytes before its data, a 2-byte name
             // pointer and 10 bytes of fixed fields. Its target name is therefore at 40, where the
             // second record's name points.
             return dnsReply(q, 0x8180, {dnsRecord(dnsPointer(12), 5, aliasData), dnsRecord(dnsPointer(40), 1, a77)});
         },
         newsIp},
        {"a record of another type first, the address second",
         [&](const Bytes &q) {
             // The type 16 record must be stepped over by its stated length to reach the address.
             return dnsReply(q, 0x8180, {dnsRecord(dnsPointer(12), 16, {3, 'a', 'b', 'c'}), dnsRecord(dnsPointer(12), 1, a77)});
         },
         newsIp},
        {"name error", [&](const Bytes &q) { return dnsReply(q, 0x8183, {dnsRecord(dnsPointer(12), 1, a77)}); }, 0},
        {"not a response", [&](const Bytes &q) { return dnsReply(q, 0x0180, {dnsRecord(dnsPointer(12), 1, a77)}); }, 0},
        {"a compression pointer to itself",
         [&](const Bytes &q) { return dnsReply(q, 0x8180, {dnsRecord(dnsPointer(28), 1, a77)}); }, 0},
        {"a pointer loop through an earlier name",
         [&](const Bytes &q) {
             // The label "y" is at 28 and the pointer behind it at 30 leads back to 28. The
             // pointer does go backwards, so a check for that alone would circle for ever.
             Bytes r = dnsReply(q, 0x8180, {dnsRecord({1, 'y', 0xC0, 28}, 1, a77)});
             return r;
         },
         0},
        {"a pointer past the end", [&](const Bytes &q) { return dnsReply(q, 0x8180, {dnsRecord(dnsPointer(900), 1, a77)}); }, 0},
        {"a pointer forward",
         [&](const Bytes &q) {
             // Offset 40 is the data of the very record whose name is being read, so it lies
             // ahead. The sound second record does not rescue the reply.
             return dnsReply(q, 0x8180, {dnsRecord(dnsPointer(40), 1, a77), dnsRecord(dnsPointer(12), 1, a77)});
         },
         0},
        {"cut in the middle of the address record",
         [&](const Bytes &q) {
             Bytes r = dnsReply(q, 0x8180, {dnsRecord(dnsPointer(12), 1, a77)});
             // The record still states 4 bytes of data, but 2 are left.
             r.resize(r.size() - 2);
             return r;
         },
         0},
        {"truncated, with the address record whole",
         [&](const Bytes &q) { return dnsReply(q, 0x8380, {dnsRecord(dnsPointer(12), 1, a77)}); }, newsIp},
        {"more answers counted than present, the address among them",
         [&](const Bytes &q) { return dnsReply(q, 0x8180, {dnsRecord(dnsPointer(12), 1, a77)}, 5); }, newsIp},
        {"more answers counted than present, none an address",
         [&](const Bytes &q) { return dnsReply(q, 0x8180, {dnsRecord(dnsPointer(12), 5, aliasData)}, 3); }, 0},
        {"an address record of 2 bytes", [&](const Bytes &q) { return dnsReply(q, 0x8180, {dnsRecord(dnsPointer(12), 1, {1, 2})}); }, 0},
        {"only a header", [&](const Bytes &q) { return Bytes(q.begin(), q.begin() + 12); }, 0},
        {"two bytes", [&](const Bytes &q) { return Bytes(q.begin(), q.begin() + 2); }, 0},
    };
    for (const Case &c : cases) {
        asked.clear();
        // The script is rebuilt for each case and refers to the array element, which outlives the
        // look-up.
        answer = [&c](const Datagram &d) { return std::vector<Datagram>{answerTo(d, c.reply(d.data))}; };
        EXPECT_EQ(resolve("x.lab.test"), c.address) << c.what;
        EXPECT_EQ(asked.size(), 1u) << c.what << ": a reply, good or not, ends the query";
    }
}

TEST_F(ResolverTest, RepliesThatAreNotForThisQueryAreIgnoredAndTheWaitGoesOn)
{
    // A silent query first, whose reply comes late, during the next query.
    Bytes firstQuery;
    uint16_t firstPort = 0;
    answer = [&](const Datagram &d) {
        std::vector<Datagram> r;
        if (questionName(d.data) == "slow.lab.test") {
            firstQuery = d.data;
            firstPort = d.sourcePort;
            // No reply, so the query runs into its limit and its identification and port become
            // stale.
            return r;
        }
        Datagram late = answerTo(d, addressReply(firstQuery, makeAddress(10, 0, 0, 1)));
        late.destinationPort = firstPort;
        r.push_back(late);                                                       // to the old port
        r.push_back(answerTo(d, addressReply(firstQuery, makeAddress(10, 0, 0, 2))));  // old identification
        Datagram stranger = answerTo(d, addressReply(d.data, makeAddress(10, 0, 0, 3)));
        stranger.source = makeAddress(192, 168, 77, 66);
        r.push_back(stranger);                                                   // from another host
        Datagram otherPort = answerTo(d, addressReply(d.data, makeAddress(10, 0, 0, 4)));
        otherPort.sourcePort = 5353;
        r.push_back(otherPort);                                                  // from another port
        r.push_back(answerTo(d, addressReply(d.data, newsIp)));
        return r;
    };
    EXPECT_EQ(resolve("slow.lab.test"), 0u);
    const size_t silentAsks = asked.size();
    asked.clear();
    EXPECT_EQ(resolve("news.lab.test"), newsIp);
    // The wrong datagrams neither end the wait nor cause the question to be sent again.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(silentAsks, 2u) << "one server: asked twice";
}

TEST_F(ResolverTest, NameServersRotateAndTheOneThatAnsweredIsAskedFirstNextTime)
{
    // The first entry is dead, the second answers.
    netConfig.nameServers[1] = server2;
    answer = [](const Datagram &d) {
        std::vector<Datagram> r;
        if (d.destination == server2)
            r.push_back(answerTo(d, addressReply(d.data, newsIp)));
        return r;
    };
    EXPECT_EQ(resolve("news.lab.test"), newsIp);
    EXPECT_EQ(asked, (std::vector<std::string>{"192.168.77.1 news.lab.test", "192.168.77.53 news.lab.test"}));
    // The server that answered becomes the current one, and the next look-up starts with it
    // instead of waiting for the dead first entry again.
    EXPECT_EQ(netConfig.nameServer, server2);
    asked.clear();
    EXPECT_EQ(resolve("news.lab.test"), newsIp);
    EXPECT_EQ(asked, std::vector<std::string>{"192.168.77.53 news.lab.test"});

    // Four servers, all silent: only the 30-second limit ends the query.
    for (int i = 0; i < 4; ++i)
        netConfig.nameServers[i] = makeAddress(192, 168, 77, static_cast<uint8_t>(60 + i));
    asked.clear();
    const uint32_t start = clockNow;
    // The final dot keeps suffixes out, so the time measured is that of one query.
    EXPECT_EQ(resolve("news.lab.test."), 0u);
    EXPECT_GE(clockNow - start, dnsQueryLimitMs);
    // The last wait may begin just before the limit and still run to its end, so the total can
    // exceed the limit by less than one wait.
    EXPECT_LT(clockNow - start, dnsQueryLimitMs + dnsServerWaitMs);
    EXPECT_GE(asked.size(), 7u);
    EXPECT_LE(asked.size(), 8u);

    // Servers that cannot even be sent to are each given their wait too: the limit ends the
    // query after as many tries as before, not after a tight loop of them.
    backend->failSend = true;
    // With no cached hardware addresses the resolver's tries must go through ARP again, whose
    // frames fail to be sent as well.
    arpCache.clear();
    // Set to zero so that the counter measures the tries, as the asked list cannot: nothing
    // reaches the peer.
    packetDriver.sendErrors = 0;
    const uint32_t failStart = clockNow;
    EXPECT_EQ(resolve("news.lab.test."), 0u);
    backend->failSend = false;
    EXPECT_GE(clockNow - failStart, dnsQueryLimitMs);
    EXPECT_GE(packetDriver.sendErrors, 7u);
    EXPECT_LE(packetDriver.sendErrors, 8u);

    // No server at all: nothing is sent and the query fails at once.
    for (IpAddress &s : netConfig.nameServers)
        s = 0;
    asked.clear();
    EXPECT_EQ(resolve("news.lab.test."), 0u);
    EXPECT_TRUE(asked.empty());
}

// The two hooks share one counter: the idle hook raises it and the abort hook reports Cancel from
// the fifth call on. The look-up can be cancelled only if its wait really runs the idle hook.
TEST_F(ResolverTest, TheWaitPumpsMessagesAndCancelEndsIt)
{
    answer = [](const Datagram &) { return std::vector<Datagram>{}; };
    int polls = 0;
    idleHook = [&polls] { ++polls; };
    abortHook = [&polls] { return polls >= 5; };
    netSettings.domain = "a.test,b.test";
    EXPECT_EQ(resolve("news"), 0u);
    EXPECT_GE(polls, 5);
    // The second suffix and the bare name are not tried after Cancel; each would otherwise cost
    // another full wait.
    EXPECT_EQ(asked, std::vector<std::string>{"192.168.77.1 news.a.test"}) << "Cancel ends the whole look-up";
}

TEST_F(ResolverTest, LongNamesFitTheQueryUpTo255Characters)
{
    const std::string label(63, 'a');
    // Four labels of 63 characters and three dots make 4 x 63 + 3 = 255.
    const std::string longName = label + "." + label + "." + label + "." + std::string(63, 'b');  // 255
    ASSERT_EQ(longName.size(), 255u);
    names[longName] = newsIp;
    // The text passed is 256 characters long, but the closing dot is not part of the name asked
    // for.
    EXPECT_EQ(resolve(longName + "."), newsIp);
    asked.clear();
    // 63 is the longest label DNS can encode, so the name is rejected before a query is sent.
    EXPECT_EQ(resolve(std::string(64, 'c') + ".lab.test."), 0u) << "a label of 64 is not asked";
    EXPECT_TRUE(asked.empty());
}

TEST_F(ResolverTest, ReverseLookupAsksForThePointerRecordAndCutsTheNameTo255)
{
    std::string ptrName;
    answer = [&ptrName](const Datagram &d) {
        // The name is compressed: its last labels point at "lab.test" written in an earlier record.
        Bytes earlier = dnsRecord(dnsPointer(12), 5, dnsName("gw.lab.test"));
        // The encoded "lab.test" takes 1 + 3 + 1 + 4 + 1 = 10 bytes and ends the earlier record,
        // which follows directly after the header and question. Counting back 10 from that
        // record's end gives its offset.
        const uint16_t labAt = static_cast<uint16_t>(d.data.size() + earlier.size() - 10);
        Bytes target = dnsName(ptrName);
        // Drops the closing zero byte, so that the pointer appended next continues the name.
        target.pop_back();
        Bytes tail = dnsPointer(labAt);
        target.insert(target.end(), tail.begin(), tail.end());
        std::vector<Bytes> records = {earlier, dnsRecord(dnsPointer(12), dnsTypePointer, target)};
        // An empty label stands for a server without a pointer record: the alias alone remains,
        // and the look-up must report failure.
        if (ptrName.empty())
            records.pop_back();
        return std::vector<Datagram>{answerTo(d, dnsReply(d.data, 0x8180, records))};
    };
    struct Case {
        std::string label;
        std::string name;
        bool found;
    } cases[] = {
        {"gw", "gw.lab.test", true},
        {std::string(63, 'n') + "." + std::string(63, 'n') + "." + std::string(63, 'n') + "." + std::string(63, 'n'),
         (std::string(63, 'n') + "." + std::string(63, 'n') + "." + std::string(63, 'n') + "." + std::string(63, 'n'))
             .substr(0, 255),
         true},
        {"", "", false},
    };
    for (const Case &c : cases) {
        asked.clear();
        ptrName = c.label;
        // Shows that a failed look-up empties the name instead of leaving the caller's old text in
        // place.
        std::string name = "stale";
        EXPECT_EQ(reverseLookup(makeAddress(10, 1, 2, 3), name), c.found);
        EXPECT_EQ(name, c.name);
        ASSERT_EQ(peer.asked.size() > 0, true);
        EXPECT_EQ(asked, std::vector<std::string>{"192.168.77.1 3.2.1.10.IN-ADDR.ARPA"});
        const Bytes &q = peer.asked.back().data;
        // The question ends with two bytes of type and two of class, so the type is 4 bytes from
        // the end.
        EXPECT_EQ(get16(&q[q.size() - 4]), dnsTypePointer);
    }
}

// Reads names straight from byte arrays, without a server. Lengths from 64 to 191 are neither a
// label nor a pointer and are refused, as is a pointer that leads forward: from offset 8 the name
// goes to 6, then to 0, and there meets a pointer to 5.
TEST(DnsName, DecodingStopsAtEveryBrokenName)
{
    struct Case {
        const char *what;
        Bytes message;
        size_t at;
        bool ok;
        std::string name;
        // The offset just behind the name where it was first met, not where a pointer led. In "a
        // pointer back" the name begins at 3 and its pointer ends at 7, so reading goes on at 8.
        size_t after;
    } cases[] = {
        {"labels", {3, 'a', 'b', 'c', 1, 'd', 0, 9}, 0, true, "abc.d", 7},
        {"the root", {0}, 0, true, "", 1},
        {"a pointer back", {1, 'x', 0, 2, 'y', 'z', 0xC0, 0}, 3, true, "yz.x", 8},
        {"a pointer to itself", {0xC0, 0}, 0, false, "", 0},
        {"a pointer loop", {1, 'a', 0xC0, 0}, 0, false, "", 0},
        {"two pointers leading forward again", {1, 'a', 0xC0, 5, 1, 'b', 0xC0, 0, 1, 'c', 0xC0, 6}, 8, false, "", 8},
        {"a pointer cut in half", {1, 'a', 0xC0}, 0, false, "", 0},
        {"a label past the end", {5, 'a', 'b'}, 0, false, "", 0},
        {"no end", {1, 'a'}, 0, false, "", 0},
        {"a length of 64 to 191", {64, 'a'}, 0, false, "", 0},
    };
    for (const Case &c : cases) {
        size_t at = c.at;
        std::string name;
        EXPECT_EQ(readDnsName(c.message, at, name), c.ok) << c.what;
        // After a failure neither the name nor the offset is checked, so callers should not count
        // on them.
        if (c.ok) {
            EXPECT_EQ(name, c.name) << c.what;
            EXPECT_EQ(at, c.after) << c.what;
        }
    }
}
