/*
 * Gives out zeroed heap blocks against a simulated budget of free bytes and numbers them with
 * made-up segments. One mutex guards the budget and the segment counter.
 */
#include "platform/dos/dos_memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
std::mutex lock;
uint32_t freeBytes = [] {
    const char *v = std::getenv("NORVANE_DOSMEM");
    return v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : 400u * 1024u;
}();
uint16_t nextSegment = 0x1000;
} // namespace

DosBlock globalDosAlloc(uint32_t size)
{
    DosBlock b;
    std::lock_guard<std::mutex> g(lock);
    if (size == 0 || size > dosBlockLimit || size > freeBytes)
        return b;
    b.pointer = static_cast<uint8_t *>(std::calloc(1, size));
    if (!b.pointer)
        return b;
    b.size = size;
    b.segment = nextSegment;
    // Counts 16-byte paragraphs, rounded up: 100 bytes advance it by 115 / 16 = 7.
    nextSegment = static_cast<uint16_t>(nextSegment + (size + 15) / 16);
    freeBytes -= size;
    return b;
}

void globalDosFree(DosBlock &block)
{
    if (!block.pointer)
        return;
    std::lock_guard<std::mutex> g(lock);
    std::free(block.pointer);
    freeBytes += block.size;
    // Emptying the caller's block makes a second free of it stop at the null test, so its size is
    // credited once.
    block = DosBlock{};
}

uint32_t dosMemoryFree()
{
    std::lock_guard<std::mutex> g(lock);
    return freeBytes;
}

void setDosMemoryFree(uint32_t bytes)
{
    std::lock_guard<std::mutex> g(lock);
    freeBytes = bytes;
}
