#pragma once
// A scripted name server on the test wire for what a real one will not send: replies are built
// from the query here, byte by byte.

#include <string>

#include "net/services/dns_message.h"
#include "udp_peer.h"

// A name as labels (no compression).
Bytes dnsName(const std::string &name);
// A compression pointer to `offset`.
Bytes dnsPointer(uint16_t offset);
// A resource record: owner, type, class 1, time to live 60, the data with its length.
Bytes dnsRecord(const Bytes &owner, uint16_t type, const Bytes &data);
// The question name of a query (plain labels), or "" when it has none.
std::string questionName(const Bytes &query);
// A reply to `query`: its identification and question, `flags`, the answer count (the number of
// records unless given) and the records.
Bytes dnsReply(const Bytes &query, uint16_t flags, const std::vector<Bytes> &records, int answerCount = -1);
// The reply to an address query with one address record owned by the question (pointer 12).
Bytes addressReply(const Bytes &query, IpAddress address);
