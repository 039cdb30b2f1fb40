#pragma once
// DNS messages (RFC 1035) as the resolver sends and reads them: one question per query, and the
// first answer record of the asked type from a reply. Every length and compression pointer of a
// reply is checked against the bytes that arrived.

#include <cstdint>
#include <span>
#include <string>

#include "core/text.h"

constexpr uint16_t dnsPort = 53;
constexpr uint16_t dnsMessageMax = 512;
constexpr uint16_t dnsTypeAddress = 1;
constexpr uint16_t dnsTypePointer = 12;

// The query for `name` (labels split at "."), recursion desired, class 1, into `message`. Gives
// its length, or 0 when the name cannot be asked (empty, an empty label, a label longer than 63
// bytes, or longer than the message holds).
uint16_t buildDnsQuery(std::span<uint8_t, dnsMessageMax> message, uint16_t identification, const std::string &name,
                       uint16_t type);

// The identification of a received message, or -1 when it is too short to have one.
int dnsIdentification(std::span<const uint8_t> reply);

// Reads the name at `at` (labels, ended by a zero byte or a compression pointer whose target
// lies before every position read so far), joined with "." and cut to 255 characters; `at`
// moves past the name's bytes where it started. False when the name runs past the reply or a
// pointer does not lead back.
bool readDnsName(std::span<const uint8_t> reply, size_t &at, std::string &name);

// The answer of a reply: a response without error (flags AND 0x800F = 0x8000) whose first record
// of `type` lies wholly inside the reply. An address record gives `address`; a pointer record
// gives `name`. Records after a broken one are not read.
struct DnsAnswer {
    IpAddress address = 0;
    std::string name;
};
bool readDnsAnswer(std::span<const uint8_t> reply, uint16_t type, DnsAnswer &answer);
