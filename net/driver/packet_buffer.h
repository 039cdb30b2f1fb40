#pragma once
// One frame and the links of whichever list holds it. The frame always starts at the same
// place, so the IP header is 14 bytes in, the transport header 20 bytes after that.

#include <cstdint>
#include <span>

constexpr int etherHeaderLength = 14;
constexpr int ipOffset = 14;
constexpr int transportOffset = 34;

struct PacketBuffer {
    PacketBuffer *next = nullptr;
    PacketBuffer *prev = nullptr;
    uint16_t payloadLength = 0;   // TCP: data bytes of the segment
    uint32_t rto = 0;             // TCP: retransmission time-out when first sent
    uint16_t frameLength = 0;     // bytes from the Ethernet header on
    uint8_t *frame = nullptr;     // Ethernet header, then the IP datagram
    uint16_t capacity = 0;        // bytes available at frame

    uint8_t *ip() { return frame + ipOffset; }
    uint8_t *transport() { return frame + transportOffset; }
    // The frame as long as frameLength says, for reading what arrived.
    std::span<uint8_t> bytes() { return {frame, frameLength}; }
    // All the room the buffer has, for building a frame whose length is not known yet.
    std::span<uint8_t> room() { return {frame, capacity}; }
};

// A list of buffers (count, first, last). For a driver queue, count is the number of complete
// frames; a frame still being copied is linked behind them but not counted.
struct BufferList {
    uint32_t count = 0;
    PacketBuffer *first = nullptr;
    PacketBuffer *last = nullptr;

    void append(PacketBuffer *b);
    PacketBuffer *takeFirst();   // the first buffer, or null when count is 0
    void clear() { *this = BufferList{}; }
};

// A free list (count, head).
struct FreeList {
    uint32_t count = 0;
    PacketBuffer *head = nullptr;

    void push(PacketBuffer *b);
    // Takes a buffer unless `reserve` or fewer are free.
    PacketBuffer *pop(uint32_t reserve = 0);
    void clear() { *this = FreeList{}; }
};
