#pragma once
// Conventional ("DOS") memory: blocks that a frame driver can copy into directly. Each block must
// fit one real-mode segment, so no block exceeds 65520 bytes. The amount left free is platform
// configuration (NORVANE_DOSMEM, default 400 KB) so a shortage can be reproduced.

#include <cstdint>

constexpr uint32_t dosBlockLimit = 65520;

struct DosBlock {
    uint8_t *pointer = nullptr;  // protected-mode view; null when nothing is allocated
    uint32_t size = 0;
    uint16_t segment = 0;        // real-mode segment of the block
};

// Gives a zeroed block, or a block with a null pointer when the size is above the limit or more
// than the free memory.
DosBlock globalDosAlloc(uint32_t size);
void globalDosFree(DosBlock &block);

uint32_t dosMemoryFree();
void setDosMemoryFree(uint32_t bytes);
