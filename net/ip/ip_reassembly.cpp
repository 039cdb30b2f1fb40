/*
 * Rebuilds a datagram by copying each fragment to its offset in a slot's buffer and marking the
 * 8-byte blocks it covers. The datagram is complete once the total length is known and every block
 * below it is marked; the slot is then freed and the buffer passes to the caller. Until then the
 * slot owns that buffer, and expiry or reset gives it back to the pool.
 */
#include "net/ip/ip_reassembly.h"

#include <cstring>

#include "net/driver/packet_pool.h"
#include "net/ip/ip.h"
#include "net/network_config.h"
#include "net/packet_trace.h"
#include "net/wire/ethernet_header.h"
#include "platform/win/base/tick_count.h"

ReassemblySlot reassemblySlots[reassemblySlotCount];

namespace {
bool marked(const ReassemblySlot &s, unsigned block) { return s.bitmap[block / 8] & (1u << (block % 8)); }

void freeSlot(ReassemblySlot &s, bool returnBuffer)
{
    if (returnBuffer && s.buffer)
        packetPool.giveBack(s.buffer);
    s = ReassemblySlot{};
}
} // namespace

PacketBuffer *reassembleFragment(PacketBuffer *f, bool &kept)
{
    kept = false;
    const Ipv4Header ip = ipHeader(f);
    const bool last = !ip.hasMoreFragments();
    const unsigned offset = ip.fragmentOffset();
    unsigned length = ip.payload().size();
    traceLine(traceIp, "Recv fragment Len=" + widthText(length, 4) + " Ofs=" + widthText(offset, 4));

    const IpAddress src = ip.source(), dst = ip.destination();
    const uint16_t id = ip.identification();
    ReassemblySlot *slot = nullptr;
    for (auto &s : reassemblySlots)
        if (s.active && s.source == src && s.destination == dst && s.protocol == ip.protocol() && s.identification == id)
            slot = &s;

    unsigned total = slot ? slot->total : 0;
    // Offsets count 8-byte blocks: a last fragment of 200 bytes at offset 100 makes the total
    // 1000. Other fragments are cut to whole blocks, as one bit cannot stand for part of a block.
    if (last)
        total = length + offset * 8;
    else
        length &= ~7u;
    // Checked before a slot is taken, so a bad fragment never holds one.
    if (total > maxDatagramData || offset * 8 + length > maxDatagramData)
        return nullptr;

    if (!slot) {
        for (auto &s : reassemblySlots)
            if (!s.active && !slot)
                slot = &s;
        if (!slot)
            return nullptr;  // four datagrams in reassembly already
        *slot = ReassemblySlot{};
        slot->active = true;
        slot->source = src;
        slot->destination = dst;
        slot->protocol = ip.protocol();
        slot->identification = id;
        slot->buffer = f;
        kept = true;
    }
    // A pool buffer has room for 1480 data bytes, which the checks above keep to.
    const Ipv4Header rebuilt{EthernetHeader{slot->buffer->room()}.payload()};
    if (offset * 8 + length > rebuilt.afterHeader().size())
        return nullptr;
    slot->total = static_cast<uint16_t>(total);
    // 20 bytes at offset 2 mark blocks 2, 3 and 4. The 1480-byte limit gives at most 185 blocks,
    // within the bitmap's 192 bits.
    for (unsigned blk = offset; blk < offset + (length + 7) / 8; ++blk)
        slot->bitmap[blk / 8] |= static_cast<uint8_t>(1u << (blk % 8));
    // The fragment that opened the slot is moved within its own buffer, so the two ranges can
    // overlap.
    if (length)
        std::memmove(rebuilt.afterHeader().data() + offset * 8, ip.payload().data(), length);
    slot->deadline = getTickCount() + reassemblyTimeoutMs;

    // Without the last fragment the length is unknown, so gaps cannot be judged yet.
    if (slot->total == 0)
        return nullptr;
    for (unsigned blk = 0; blk < (slot->total + 7u) / 8; ++blk)
        if (!marked(*slot, blk))
            return nullptr;
    PacketBuffer *d = slot->buffer;
    rebuilt.setTotalLength(static_cast<uint16_t>(slot->total + 20));
    rebuilt.setFlagsAndOffset(0);
    d->frameLength = static_cast<uint16_t>(slot->total + 20 + ipOffset);
    if (d == f)
        kept = false;  // completed at once: the caller owns it again
    // The buffer now goes to the caller, so only the slot is cleared, not the buffer returned.
    freeSlot(*slot, false);
    return d;
}

void expireReassembly()
{
    for (auto &s : reassemblySlots)
        if (s.active && deadlinePassed(s.deadline))
            freeSlot(s, true);
}

void resetReassembly()
{
    for (auto &s : reassemblySlots)
        if (s.active)
            freeSlot(s, true);
}

int activeReassemblies()
{
    int n = 0;
    for (auto &s : reassemblySlots)
        n += s.active ? 1 : 0;
    return n;
}
