/*
 * Builds DNS messages as byte vectors. An encoded name or a pointer becomes a record's owner, and
 * finished records are appended to a copy of the query, which supplies the reply's identification
 * and question. The query must hold at least the 12-byte header.
 */
#include "dns_server.h"

Bytes dnsName(const std::string &name)
{
    Bytes b;
    size_t at = 0;
    while (at < name.size()) {
        // The end of the name stands in for a final dot: "a.bc" becomes 1 a 2 b c 0, and an empty
        // name just the 0.
        size_t dot = std::min(name.find('.', at), name.size());
        b.push_back(static_cast<uint8_t>(dot - at));
        b.insert(b.end(), name.begin() + static_cast<long>(at), name.begin() + static_cast<long>(dot));
        at = dot + 1;
    }
    b.push_back(0);
    return b;
}

Bytes dnsPointer(uint16_t offset) { return {static_cast<uint8_t>(0xC0 | (offset >> 8)), static_cast<uint8_t>(offset)}; }

Bytes dnsRecord(const Bytes &owner, uint16_t type, const Bytes &data)
{
    Bytes r = owner;
    const uint8_t fixed[10] = {static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type), 0, 1, 0, 0, 0, 60,
                               static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())};
    r.insert(r.end(), fixed, fixed + 10);
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

std::string questionName(const Bytes &q)
{
    std::string name;
    size_t at = 12;
    // A length of 64 or more is no plain label, so the walk stops there.
    while (at < q.size() && q[at] != 0 && q[at] < 64) {
        if (!name.empty())
            name += '.';
        name.append(q.begin() + static_cast<long>(at) + 1, q.begin() + static_cast<long>(at) + 1 + q[at]);
        at += 1 + q[at];
    }
    return name;
}

Bytes dnsReply(const Bytes &query, uint16_t flags, const std::vector<Bytes> &records, int answerCount)
{
    Bytes r(query);  // identification, counts and the question
    put16(&r[2], flags);
    // An explicit count may differ from the records really appended.
    put16(&r[6], static_cast<uint16_t>(answerCount < 0 ? records.size() : static_cast<size_t>(answerCount)));
    for (const Bytes &rr : records)
        r.insert(r.end(), rr.begin(), rr.end());
    return r;
}

Bytes addressReply(const Bytes &query, IpAddress address)
{
    // The address is held in network order, so its bytes are copied as they lie.
    const uint8_t *a = reinterpret_cast<const uint8_t *>(&address);
    return dnsReply(query, 0x8180, {dnsRecord(dnsPointer(12), dnsTypeAddress, Bytes(a, a + 4))});
}
