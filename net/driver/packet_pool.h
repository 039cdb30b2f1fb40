#pragma once
// The stack's working buffers in the ordinary heap, allocated at network start. A take names a
// reserve so that sending never uses the last buffers that reception needs: IP receive takes
// with reserve 0, UDP send with 1, TCP send with 2.

#include <cstdint>
#include <vector>

#include "net/driver/packet_buffer.h"

struct PacketPool {
    BufferList frames;
    FreeList freeList;
    PacketBuffer spare;           // 130 bytes: TCP's bare control segments
    uint16_t bufferSize = 0;

    bool fill(uint16_t count, uint16_t size);
    void release();
    PacketBuffer *take(uint32_t reserve);
    void giveBack(PacketBuffer *b);
    uint32_t total() const { return static_cast<uint32_t>(descriptors.size()); }

private:
    std::vector<PacketBuffer> descriptors;
    std::vector<uint8_t> storage;
};

extern PacketPool packetPool;
