#pragma once
// Four datagrams in reassembly at once, each rebuilt in the buffer of its first fragment to
// arrive. A slot expires 5 seconds after its last fragment.

#include <cstdint>

#include "core/text.h"
#include "net/driver/packet_buffer.h"

constexpr int reassemblySlotCount = 4;
constexpr uint32_t reassemblyTimeoutMs = 5000;

struct ReassemblySlot {
    IpAddress source = 0;
    IpAddress destination = 0;
    uint8_t protocol = 0;
    uint16_t identification = 0;
    uint8_t bitmap[192 / 8] = {};  // one bit per 8-byte block
    uint16_t total = 0;            // data length; 0 until the last fragment is seen
    uint32_t deadline = 0;
    PacketBuffer *buffer = nullptr;
    bool active = false;
};

extern ReassemblySlot reassemblySlots[reassemblySlotCount];

// Takes one fragment. Gives the completed datagram (total length set, no fragment fields) or
// null. `kept` is true when the fragment's own buffer now belongs to a slot.
PacketBuffer *reassembleFragment(PacketBuffer *fragment, bool &kept);
// Frees every active slot whose deadline has passed, returning its buffer to the pool.
void expireReassembly();
// Empties every slot (network start and stop).
void resetReassembly();
int activeReassemblies();
