/*
 * Links buffers through their own next and prev pointers, so no operation allocates. Neither list
 * takes a lock of its own.
 */
#include "net/driver/packet_buffer.h"

// Leaves count alone: until the caller raises it, takeFirst returns null although the buffer is
// linked.
void BufferList::append(PacketBuffer *b)
{
    b->next = nullptr;
    b->prev = last;
    if (last)
        last->next = b;
    else
        first = b;
    last = b;
}

PacketBuffer *BufferList::takeFirst()
{
    if (count == 0 || !first)
        return nullptr;
    PacketBuffer *b = first;
    first = b->next;
    if (first)
        first->prev = nullptr;
    else
        last = nullptr;
    --count;
    b->next = b->prev = nullptr;
    return b;
}

void FreeList::push(PacketBuffer *b)
{
    b->prev = nullptr;
    b->next = head;
    head = b;
    ++count;
}

PacketBuffer *FreeList::pop(uint32_t reserve)
{
    // With reserve 2, three free buffers give one and two give null.
    if (count <= reserve || !head)
        return nullptr;
    PacketBuffer *b = head;
    head = b->next;
    --count;
    b->next = b->prev = nullptr;
    return b;
}
