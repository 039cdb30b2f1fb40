#pragma once
// Records of one size kept in slabs of 32 KB: a loader that makes a hundred thousand small
// records pays for one heap allocation per slab, not one per record. Each record is preceded by
// its slab's address; a slab goes back to the heap with its last record, and stays below the size
// whose free makes the heap sweep itself. The GUI thread's only, like the records it holds.

#include <cstddef>
#include <cstdint>

class RecordPool {
public:
    // Constant, so that a pool at namespace scope is ready before any code runs and costs no
    // guard on each use.
    constexpr RecordPool(size_t recordSize, size_t recordAlign)
    {
        if (recordAlign < alignof(Slab *))
            recordAlign = alignof(Slab *);
        header = (sizeof(Slab *) + recordAlign - 1) / recordAlign * recordAlign;
        slot = (header + recordSize + recordAlign - 1) / recordAlign * recordAlign;
        firstSlot = (sizeof(Slab) + recordAlign - 1) / recordAlign * recordAlign;
        perSlab = (slabSize - firstSlot) / slot;
    }
    RecordPool(const RecordPool &) = delete;
    RecordPool &operator=(const RecordPool &) = delete;

    // Throws std::bad_alloc when no slab can be had, as operator new does.
    void *allocate();
    static void release(void *record);

private:
    struct Slab {
        RecordPool *pool;
        Slab *prev, *next;  // in the pool's list of slabs with a free slot
        char *freed;        // slots given back, each holding the next
        uint32_t live;      // records handed out
        uint32_t used;      // slots ever handed out, from the start
    };
    static constexpr size_t slabSize = 32 * 1024;
    static constexpr uint32_t prefetchAhead = 4;
    void unlink(Slab *s);
    void link(Slab *s);

    size_t slot = 0;       // the slab's address, then the record, rounded up for alignment
    size_t perSlab = 0;    // records a slab holds
    size_t firstSlot = 0;  // offset of the first slot in a slab
    size_t header = 0;     // offset of the record in its slot
    Slab *open = nullptr;  // slabs with a free slot
};
