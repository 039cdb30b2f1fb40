/*
 * Keeps the fixed pool of packet buffers between a packet driver and the code that consumes its
 * frames. A buffer moves from freeList to frames in beginReceive, becomes visible in the count
 * with completeReceive, and returns through giveBack after takeFrame. The lock guards both lists,
 * while an event descriptor wakes a consumer blocked in waitFrame.
 */
#include "net/driver/driver_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include "core/text.h"
#include "net/hooks.h"
#include "platform/win/base/activity_wait.h"
#include "platform/win/base/tick_count.h"

bool DriverQueue::create(PacketDriver *driver, uint16_t count, uint16_t payload)
{
    destroy();
    owner = driver;
    maxFrame = static_cast<uint16_t>(payload + 14);
    // A payload of 1500 gives 1530 bytes per buffer: 16 in front, then room for a frame of 1514,
    // which equals maxFrame.
    const uint32_t size = payload + 30u;
    const uint16_t requested = count;
    uint32_t n = count;
    if (n * size + queueScratchSize > dosBlockLimit) {
        logHook("Error - Too many packet buffers allocated");
        // The count is cut to what fits one block, for example 65420 / 1530 = 42 buffers.
        n = 65420 / size;
    }
    DosBlock b;
    for (;;) {
        b = globalDosAlloc(n * size + queueScratchSize);
        // Each failed allocation is retried with one buffer less, down to 4; a request for 4 or
        // fewer is tried just once.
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
    // The lists hold pointers into this vector, so it must not be resized while the queue is in
    // use.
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
    // The lists are emptied before the descriptors they point to go away. Buffers still held by a
    // caller become invalid here.
    frames.clear();
    freeList.clear();
    descriptors.clear();
    globalDosFree(block);
    buffers = 0;
    handle = -1;
    if (int fd = arrivalFd.exchange(-1); fd >= 0)
        ::close(fd);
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
    if (arrivalFd < 0)
        arrivalFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Raised before the count is read: a frame completed after that check then finds the flag and
    // writes to the descriptor, so the wait below cannot miss it.
    waiter = true;
    bool empty;
    {
        std::lock_guard<std::mutex> g(lock);
        empty = frames.count == 0;
    }
    // The stack's wake-up descriptor is left out: a frame of another queue keeps it readable
    // until the next input step, and this wait would spin.
    if (empty && msUntil(deadline) > 0)
        waitForActivity(deadline, arrivalFd, sliceMs, false);
    waiter = false;
    if (arrivalFd >= 0) {
        uint64_t v;
        // One read resets the counter however many frames were signalled, and being non-blocking
        // it returns at once when there were none.
        [[maybe_unused]] auto n = ::read(arrivalFd, &v, sizeof v);
    }
}

// First half of a reception: the caller copies the frame into the returned buffer and then calls
// completeReceive. Null means that the frame is too long or no buffer is free, and it is counted
// as a refusal.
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
    // The descriptor is written only while someone waits, which spares a system call per frame
    // otherwise.
    if (waiter) {
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(arrivalFd, &one, sizeof one);
    }
}
