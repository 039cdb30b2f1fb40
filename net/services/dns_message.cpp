/*
 * Encodes one-question queries and decodes replies without sending or keeping anything itself.
 * Reading an answer checks the header, steps over the questions, then walks the answer records
 * until one has the asked type. Names are read by a single routine, used both to skip a name and
 * to extract one, which moves the caller's position past it.
 */
#include "net/services/dns_message.h"

#include <algorithm>

#include "net/wire/network_order.h"

namespace {
constexpr size_t headerLength = 12;
constexpr size_t nameMax = 255;
constexpr size_t recordFixed = 10;  // type, class, time to live, data length

// A name that is only checked and skipped.
bool skipName(std::span<const uint8_t> reply, size_t &at)
{
    std::string ignored;
    return readDnsName(reply, at, ignored);
}
} // namespace

uint16_t buildDnsQuery(std::span<uint8_t, dnsMessageMax> m, uint16_t identification, const std::string &name,
                       uint16_t type)
{
    if (name.empty())
        return 0;
    // Only the header is cleared; the bytes after it are written one by one, and those past the
    // returned length are left untouched.
    std::fill(m.begin(), m.begin() + headerLength, 0);
    put16(&m[0], identification);
    put16(&m[2], 0x0100);
    put16(&m[4], 1);
    size_t at = headerLength;
    size_t start = 0;
    for (;;) {
        size_t dot = std::min(name.find('.', start), name.size());
        size_t length = dot - start;
        // The room test counts the length byte, the label, the closing zero and four bytes of type
        // and class. A trailing "." leaves an empty label and is refused.
        if (length == 0 || length > 63 || at + 1 + length + 1 + 4 > m.size())
            return 0;
        m[at++] = static_cast<uint8_t>(length);
        std::copy(name.begin() + static_cast<long>(start), name.begin() + static_cast<long>(dot), m.begin() + static_cast<long>(at));
        at += length;
        if (dot == name.size())
            break;
        start = dot + 1;
    }
    m[at++] = 0;
    put16(&m[at], type);
    put16(&m[at + 2], 1);
    // For "a.b" the name takes 5 bytes (1, a, 1, b, 0), so the result is 12 + 5 + 4 = 21.
    return static_cast<uint16_t>(at + 4);
}

int dnsIdentification(std::span<const uint8_t> reply) { return reply.size() >= 2 ? get16(reply.data()) : -1; }

bool readDnsName(std::span<const uint8_t> reply, size_t &at, std::string &name)
{
    name.clear();
    size_t p = at;
    // Each pointer must lead before everything read so far; that also rules out every loop.
    size_t lowest = at;
    bool jumped = false;
    for (;;) {
        if (p >= reply.size())
            return false;
        const uint8_t length = reply[p];
        // Two set top bits mark a pointer whose other 14 bits are an offset from the message
        // start: 0xC00C leads to byte 12.
        if (length >= 192) {
            if (p + 2 > reply.size())
                return false;
            const size_t target = static_cast<size_t>(get16(&reply[p]) & 0x3FFF);
            // Targets must fall strictly: after a jump to 20, the next pointer has to lead below
            // 20.
            if (target >= lowest)
                return false;
            // In place, the name ends with its first pointer, so later jumps must not move `at`.
            if (!jumped)
                at = p + 2;
            jumped = true;
            lowest = p = target;
            continue;
        }
        if (length == 0) {
            if (!jumped)
                at = p + 1;
            return true;
        }
        // 64..191 are not label lengths.
        if (length > 63 || p + 1 + length > reply.size())
            return false;
        // Text beyond the limit is dropped but the walk continues, so `at` still ends up right and
        // a broken tail is still refused.
        if (name.size() < nameMax) {
            if (!name.empty())
                name += '.';
            name.append(reinterpret_cast<const char *>(&reply[p + 1]), length);
            if (name.size() > nameMax)
                name.resize(nameMax);
        }
        p += 1 + length;
    }
}

bool readDnsAnswer(std::span<const uint8_t> reply, uint16_t type, DnsAnswer &answer)
{
    answer = DnsAnswer{};
    // The mask keeps the response bit and the four error bits: 0x8180 passes, while 0x8183 carries
    // error 3 and fails.
    if (reply.size() < headerLength || (get16(&reply[2]) & 0x800F) != 0x8000)
        return false;
    const uint16_t questions = get16(&reply[4]);
    const uint16_t answers = get16(&reply[6]);
    size_t at = headerLength;
    for (uint16_t i = 0; i < questions; ++i) {
        if (!skipName(reply, at) || at + 4 > reply.size())
            return false;
        // Steps over the question's type and class.
        at += 4;
    }
    for (uint16_t i = 0; i < answers; ++i) {
        if (!skipName(reply, at) || at + recordFixed > reply.size())
            return false;
        const uint16_t recordType = get16(&reply[at]);
        // The data length follows type (2), class (2) and time to live (4).
        const uint16_t dataLength = get16(&reply[at + 8]);
        at += recordFixed;
        if (at + dataLength > reply.size())
            return false;
        if (recordType == type && type == dnsTypeAddress && dataLength >= 4) {
            answer.address = getAddress(&reply[at]);
            return true;
        }
        // The shortened span still begins at the message's first byte, because pointers count from
        // there.
        if (recordType == type && type == dnsTypePointer) {
            size_t nameAt = at;
            // The name must lie inside the record's data, whatever its pointers lead to.
            if (readDnsName(reply.first(at + dataLength), nameAt, answer.name))
                return true;
            return false;
        }
        at += dataLength;
    }
    return false;
}
