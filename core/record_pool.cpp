#include "core/record_pool.h"

#include <cstdlib>
#include <new>

void RecordPool::unlink(Slab *s)
{
    if (s->prev)
        s->prev->next = s->next;
    else if (open == s)
        open = s->next;
    if (s->next)
        s->next->prev = s->prev;
    s->prev = s->next = nullptr;
}

void RecordPool::link(Slab *s)
{
    s->prev = nullptr;
    s->next = open;
    if (open)
        open->prev = s;
    open = s;
}

void *RecordPool::allocate()
{
    Slab *s = open;
    if (!s) {
        s = static_cast<Slab *>(std::malloc(slabSize));
        if (!s)
            throw std::bad_alloc();
        *s = Slab{this, nullptr, nullptr, nullptr, 0, 0};
        link(s);
    }
    char *at;
    if (s->freed) {
        at = s->freed;
        s->freed = *reinterpret_cast<char **>(at);
    } else {
        at = reinterpret_cast<char *>(s) + firstSlot + s->used * slot;
        ++s->used;
        // A loader fills the slab slot after slot: ask for the lines of the next ones now, so
        // that writing the record after next does not wait for its memory.
        if (s->used + prefetchAhead <= perSlab)
            __builtin_prefetch(at + prefetchAhead * slot, 1);
    }
    ++s->live;
    if (!s->freed && s->used == perSlab)
        unlink(s);  // full
    *reinterpret_cast<Slab **>(at + header - sizeof(Slab *)) = s;
    return at + header;
}

void RecordPool::release(void *record)
{
    if (!record)
        return;
    // The slab's address stands right before the record.
    Slab *s = *reinterpret_cast<Slab **>(static_cast<char *>(record) - sizeof(Slab *));
    RecordPool *pool = s->pool;
    char *at = static_cast<char *>(record) - pool->header;
    bool wasFull = !s->freed && s->used == pool->perSlab;
    *reinterpret_cast<char **>(at) = s->freed;
    s->freed = at;
    if (--s->live == 0) {
        if (!wasFull)
            pool->unlink(s);
        std::free(s);
        return;
    }
    if (wasFull)
        pool->link(s);
}
