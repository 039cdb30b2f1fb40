/*
 * Builds DNS questions, sends them over UDP to the configured name servers and turns the replies
 * into addresses or host names. Forward and reverse lookups both end in dnsQuery, which walks the
 * server table and lets askServer hold one exchange on a fresh endpoint. The identification
 * counter and the table position are shared by all queries and change as they run, so one lookup
 * affects where the next one starts.
 */
#include "net/services/resolver.h"

#include <algorithm>

#include "core/settings.h"
#include "net/driver/packet_driver.h"
#include "net/hooks.h"
#include "net/network_config.h"
#include "net/services/dns_message.h"
#include "net/udp/udp.h"
#include "platform/win/base/tick_count.h"

uint16_t dnsQueryIdentification = 1;
int nameServerIndex = 1;

namespace {
// Waits for this query's reply from one server; replies to other queries are dropped and the
// wait goes on.
bool askServer(IpAddress server, const uint8_t *query, uint16_t length, uint8_t *reply, uint16_t &replyLength,
               uint32_t deadline)
{
    UdpEndpoint e;
    udpOpen(e, server, 0, dnsPort);
    bool got = false;
    // A failed send still waits its time, so that servers that cannot be reached are not
    // asked again and again in a tight loop.
    udpSend(e, query, length, 0);
    const int wanted = dnsIdentification({query, length});
    while (!got && udpAwait(e, deadline)) {
        uint16_t n = 0;
        // A reply with another identification may overwrite the buffer, but replyLength is set
        // only on a match.
        if (udpReceive(e, reply, dnsMessageMax, 0, n) && dnsIdentification({reply, n}) == wanted) {
            replyLength = n;
            got = true;
        }
    }
    udpClose(e);
    return got;
}

IpAddress addressQuery(const std::string &name)
{
    uint8_t message[dnsMessageMax], reply[dnsMessageMax];
    // Each query takes a new identification, so a late reply to the previous suffix does not pass
    // for this one's.
    const uint16_t length = buildDnsQuery(message, dnsQueryIdentification++, name, dnsTypeAddress);
    uint16_t replyLength = 0;
    DnsAnswer answer;
    if (length && dnsQuery(message, length, reply, replyLength) &&
        readDnsAnswer({reply, replyLength}, dnsTypeAddress, answer))
        return answer.address;
    return 0;
}

// A name ending in "." is asked alone; otherwise each domain suffix in turn, then the bare name.
IpAddress resolveName(const std::string &name)
{
    if (!name.empty() && name.back() == '.')
        return addressQuery(name.substr(0, name.size() - 1));
    std::string suffixes = netSettings.domain;
    // Commas become spaces, and runs of spaces are skipped below: "a.org, b.org" gives two
    // suffixes and no empty one.
    std::replace(suffixes.begin(), suffixes.end(), ',', ' ');
    size_t at = 0;
    while ((at = suffixes.find_first_not_of(' ', at)) != std::string::npos) {
        size_t end = std::min(suffixes.find(' ', at), suffixes.size());
        if (IpAddress a = addressQuery(name + "." + suffixes.substr(at, end - at)))
            return a;
        // A cancelled query also returns 0; without this test the remaining suffixes would still
        // be asked.
        if (abortHook())
            return 0;
        at = end;
    }
    return addressQuery(name);
}
} // namespace

bool dnsQuery(const uint8_t *query, uint16_t length, uint8_t *reply, uint16_t &replyLength)
{
    // Without a driver nothing can be sent: no point waiting for the servers.
    if (!packetDriver.vector)
        return false;
    const uint32_t deadline = getTickCount() + dnsQueryLimitMs;
    int empty = 0;
    for (;;) {
        const IpAddress server = netConfig.nameServers[nameServerIndex - 1];
        if (server == 0) {
            // The count is never reset between rounds. With only entry 1 filled and silent, a
            // query starting there asks it, passes three empty entries, asks it again and stops at
            // entry 2, after about 8 seconds.
            ++empty;
        } else {
            netConfig.nameServer = server;
            uint32_t serverDeadline = getTickCount() + dnsServerWaitMs;
            // The last wait is cut to the overall limit: a server asked 28 seconds in gets 2
            // seconds, not 4.
            if (deadlinePassed(deadline, serverDeadline))
                serverDeadline = deadline;
            // Returning before the index moves on makes the server that replied the first one
            // asked next time.
            if (askServer(server, query, length, reply, replyLength, serverDeadline))
                return true;
        }
        nameServerIndex = nameServerIndex % 4 + 1;
        if (empty >= 4 || deadlinePassed(deadline) || abortHook())
            return false;
    }
}

void resolveHost(const std::string &hostText, IpAddress &address, uint16_t &port)
{
    size_t at = 0;
    if (!hostText.empty() && hostText[0] >= '0' && hostText[0] <= '9') {
        address = parseDotted(hostText, &at);
    } else {
        at = std::min(hostText.find(':'), hostText.size());
        address = resolveName(hostText.substr(0, at));
    }
    if (at < hostText.size() && hostText[at] == ':') {
        unsigned long value = 0;
        size_t i = at + 1;
        // Stopping above 65535 keeps the value from overflowing. "host:70000" ends at 70000 and,
        // like "host:" or "host:0", leaves the caller's port unchanged.
        while (i < hostText.size() && hostText[i] >= '0' && hostText[i] <= '9' && value <= 65535)
            value = value * 10 + unsigned(hostText[i++] - '0');
        if (i > at + 1 && value >= 1 && value <= 65535)
            port = static_cast<uint16_t>(value);
    }
}

bool reverseLookup(IpAddress address, std::string &name, bool *answered)
{
    name.clear();
    if (answered)
        *answered = false;
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&address);
    const std::string query = decimalText(b[3]) + "." + decimalText(b[2]) + "." + decimalText(b[1]) + "." +
                              decimalText(b[0]) + ".IN-ADDR.ARPA";
    uint8_t message[dnsMessageMax], reply[dnsMessageMax];
    const uint16_t length = buildDnsQuery(message, dnsQueryIdentification++, query, dnsTypePointer);
    uint16_t replyLength = 0;
    DnsAnswer answer;
    if (!length || !dnsQuery(message, length, reply, replyLength))
        return false;
    if (answered)
        *answered = true;
    if (readDnsAnswer({reply, replyLength}, dnsTypePointer, answer)) {
        name = answer.name;
        return !name.empty();
    }
    return false;
}
