#pragma once
// The system's own resolver: DNS queries over the stack's UDP to the name servers of the network
// configuration, rotating through its four entries.

#include <cstdint>
#include <string>

#include "core/text.h"

constexpr uint32_t dnsQueryLimitMs = 30000;     // one query, over every name server tried
constexpr uint32_t dnsServerWaitMs = 4000;      // per name server

// Kept for the whole program: the identification of the next query (from 1) and the entry of the
// name-server table (1 to 4) asked first.
extern uint16_t dnsQueryIdentification;
extern int nameServerIndex;

// A dotted-decimal address (any text that starts with a digit; never looked up) or a host name,
// optionally followed by ":" and a decimal port. The address is written (0 when nothing was
// found); the port only when the text has a port part. The wait polls the network and ends early
// when abortHook says Cancel.
void resolveHost(const std::string &hostText, IpAddress &address, uint16_t &port);

// The host name of an address by its IN-ADDR.ARPA pointer record; false (and an empty name)
// when there is none. `answered`, when given, says whether a name server replied at all (a
// reply without a name is an answer too).
bool reverseLookup(IpAddress address, std::string &name, bool *answered = nullptr);

// Sends the query to the current name server, then the next ones, until a reply with the query's
// identification comes back (copied into reply, at most 512 bytes), 30 seconds have passed, or
// four empty table entries were met.
bool dnsQuery(const uint8_t *query, uint16_t length, uint8_t *reply, uint16_t &replyLength);
