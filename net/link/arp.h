#pragma once
// ARP: next hops to Ethernet addresses, and answers for the local address. On SLIP there is no
// link addressing and every resolution succeeds at once.

#include <cstdint>
#include <span>
#include <string>

#include "core/text.h"
#include "net/wire/arp_header.h"

struct ArpCache {
    static constexpr int size = 64;
    IpAddress address[size];     // entries 1..64 are [0..63]; empty: 255.255.255.255
    uint8_t hardware[size][6];   // empty: FF:FF:FF:FF:FF:FF
    int replacementIndex = 0;

    void clear();
    // Entry number 1..64 of the first match, or 0.
    int find(IpAddress a) const;
};

extern ArpCache arpCache;

constexpr uint32_t arpTimeoutMs = 1000;

bool arpResolve(IpAddress address, uint8_t *hardware, uint32_t timeoutMs);
// Serves at most one received ARP frame (answers requests for the local address, learns senders).
void arpInput();
// True while ARP frames are queued. They post no wake-up of their own once one is pending, so
// the input step asks for another turn while any is left.
bool arpWaiting();

// ARP and RARP frames are sent as 60 bytes; what lies past the packet is zeros.
constexpr uint16_t arpFrameLength = 60;

// Fills the first 60 bytes of `frame` as a broadcast from the local Ethernet address: zeros, the
// Ethernet header with `etherType`, and an Ethernet/IPv4 packet with `operation` whose sender
// hardware address is the local one. Gives the packet's view (not valid when the frame is short).
ArpHeader<> startArpFrame(std::span<uint8_t> frame, uint16_t etherType, uint16_t operation);

// The trace line of an ARP or RARP frame: name, operation, hardware and protocol types, then
// sender and target, each hardware address joined to its protocol address by `separator`.
std::string arpPacketLine(const std::string &name, const std::string &separator, std::span<const uint8_t> frame);
