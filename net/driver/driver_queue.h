#pragma once
// The received frames of one bound packet type, in buffers of one block of DOS memory. The
// receiver upcall (the driver's context) and the poll share the lists; every list operation
// runs under the queue's lock, and nothing is allocated after creation.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "net/driver/packet_buffer.h"
#include "platform/dos/dos_memory.h"

class PacketDriver;

constexpr uint32_t queueScratchSize = 100;

struct DriverQueue {
    BufferList frames;
    FreeList freeList;
    DosBlock block;
    PacketDriver *owner = nullptr;
    uint16_t maxFrame = 0;              // payload size + 14
    std::atomic<int> handle{-1};        // from access_type; -1 when not bound
    std::atomic<uint32_t> refusals{0};  // frames refused for want of a free buffer
    uint16_t buffers = 0;               // how many buffers the block holds

    // Sets up N buffers of S payload bytes in one DOS block; writes the warnings of a shortage.
    // False when no buffers could be had.
    bool create(PacketDriver *driver, uint16_t count, uint16_t payload);
    void destroy();

    // The oldest complete frame, or null.
    PacketBuffer *takeFrame();
    void giveBack(PacketBuffer *b);
    PacketBuffer *takeFree();
    uint32_t waiting();
    // Sleeps until a frame completes or the tick-count deadline passes (at most sliceMs). The
    // frame devices are watched meanwhile, so a frame a device holds is taken in this wait.
    void waitFrame(uint32_t deadline, int sliceMs = 20);

    // The frame of the scratch area at the block's start, laid out like a buffer; ARP builds
    // requests there. Empty while the queue has no block.
    std::span<uint8_t> scratchFrame()
    {
        if (!block.pointer)
            return {};
        return {block.pointer + 16, queueScratchSize - 16};
    }

    // Upcall side. First call: a buffer for `length` bytes, or null (refused and counted).
    PacketBuffer *beginReceive(uint16_t length);
    // Second call: the frame is complete and visible to readers.
    void completeReceive();

private:
    std::mutex lock;
    // Written by completeReceive while a waitFrame sleeps: a frame delivered by another thread
    // (a backend's own) wakes it. Made at the first wait.
    std::atomic<int> arrivalFd{-1};
    std::atomic<bool> waiter{false};
    std::vector<PacketBuffer> descriptors;
};
