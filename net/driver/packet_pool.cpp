/*
 * Carves one heap block into equal buffers and hands them out through a free list, with a small
 * spare kept apart.
 */
#include "net/driver/packet_pool.h"

#include <new>

PacketPool packetPool;

bool PacketPool::fill(uint16_t count, uint16_t size)
{
    // The lists point into the descriptors, so they are emptied before the vectors are refilled.
    release();
    constexpr uint16_t spareSize = 130;
    try {
        storage.assign(static_cast<size_t>(count) * size + spareSize, 0);
        descriptors.assign(count, PacketBuffer{});
    } catch (const std::bad_alloc &) {
        release();
        return false;
    }
    bufferSize = size;
    for (uint16_t i = 0; i < count; ++i) {
        PacketBuffer &d = descriptors[i];
        // Each frame starts 16 bytes into its slot, so size must exceed 16; the spare's 130 bytes
        // leave 114 usable.
        d.frame = storage.data() + static_cast<size_t>(i) * size + 16;
        d.capacity = static_cast<uint16_t>(size - 16);
        freeList.push(&d);
    }
    spare = PacketBuffer{};
    spare.frame = storage.data() + static_cast<size_t>(count) * size + 16;
    spare.capacity = spareSize - 16;
    return true;
}

void PacketPool::release()
{
    frames.clear();
    freeList.clear();
    spare = PacketBuffer{};
    descriptors.clear();
    descriptors.shrink_to_fit();
    storage.clear();
    storage.shrink_to_fit();
    bufferSize = 0;
}

PacketBuffer *PacketPool::take(uint32_t reserve) { return freeList.pop(reserve); }

void PacketPool::giveBack(PacketBuffer *b)
{
    // The spare never enters the free list, so take cannot hand it out.
    if (b && b != &spare)
        freeList.push(b);
}
