#include "net/driver/driver_queue.h"

#include <chrono>

#include "core/text.h"
#include "net/hooks.h"
#include "platform/win/base/tick_count.h"

bool DriverQueue::create(PacketDriver *driver, uint16_t count, uint16_t payload)
{
    destroy();
    owner = driver;
    maxFrame = static_cast<uint16_t>(payload + 14);
    const uint32_t size = payload + 30u;
    const uint16_t requested = count;
    uint32_t n = count;
    if (n * size + queueScratchSize > dosBlockLimit) {
        logHook("Error - Too many packet buffers allocated");
        n = 65420 / size;
    }
    DosBlock b;
    for (;;) {
        b = globalDosAlloc(n * size + queueScratchSize);
        if (b.pointer || n <= 4)
            break;
        --n;
    }
    if (!b.pointer) {
        logHook("Error - unable to allocate network buffers");
        return false;
    }
    if (n < requested) {
        logHook("Warning - running with less than recommended ");
        logHook("number of network buffers (" + decimalText(n) + " of " + decimalText(requested) + ")");
    }
    std::lock_guard<std::mutex> g(lock);
    block = b;
    buffers = static_cast<uint16_t>(n);
    descriptors.assign(n, PacketBuffer{});
    for (uint32_t i = 0; i < n; ++i) {
        PacketBuffer &d = descriptors[i];
        // Each buffer: 16 bytes of links and lengths, then the frame.
        d.frame = block.pointer + queueScratchSize + i * size + 16;
        d.capacity = static_cast<uint16_t>(size - 16);
        freeList.push(&d);
    }
    return true;
}

void DriverQueue::destroy()
{
    std::lock_guard<std::mutex> g(lock);
    frames.clear();
    freeList.clear();
    descriptors.clear();
    globalDosFree(block);
    buffers = 0;
    handle = -1;
}

PacketBuffer *DriverQueue::takeFrame()
{
    std::lock_guard<std::mutex> g(lock);
    return frames.takeFirst();
}

void DriverQueue::giveBack(PacketBuffer *b)
{
    std::lock_guard<std::mutex> g(lock);
    freeList.push(b);
}

PacketBuffer *DriverQueue::takeFree()
{
    std::lock_guard<std::mutex> g(lock);
    return freeList.pop(0);
}

uint32_t DriverQueue::waiting()
{
    std::lock_guard<std::mutex> g(lock);
    return frames.count;
}

void DriverQueue::waitFrame(uint32_t deadline, int sliceMs)
{
    uint32_t ms = msUntil(deadline);
    if (ms > static_cast<uint32_t>(sliceMs))
        ms = static_cast<uint32_t>(sliceMs);
    std::unique_lock<std::mutex> g(lock);
    if (frames.count == 0 && ms > 0)
        arrived.wait_for(g, std::chrono::milliseconds(ms));
}

PacketBuffer *DriverQueue::beginReceive(uint16_t length)
{
    std::lock_guard<std::mutex> g(lock);
    if (!freeList.head || length > maxFrame) {
        ++refusals;
        return nullptr;
    }
    PacketBuffer *b = freeList.pop(0);
    b->frameLength = length;
    frames.append(b);  // not counted until the copy is complete
    return b;
}

void DriverQueue::completeReceive()
{
    {
        std::lock_guard<std::mutex> g(lock);
        ++frames.count;
    }
    arrived.notify_one();
}
