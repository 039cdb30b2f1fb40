/*
 * Finds a virtual packet driver by its signature, registers one receiver callback with it and
 * moves frames both ways through buffers in DOS memory. openDriver sets up the callback, the
 * wake-up descriptor and the queues in that order; closeDriver takes them down and resets the
 * state. An incoming frame reaches receiverUpcall twice, first for a buffer and again once copied;
 * an IP frame then waits in ipQueue until receiveFrame copies it into the pool. The slots table
 * leads from a driver handle to its queue, and eventPosted folds several arrivals into one wake-up
 * until acknowledgeEvent clears it.
 */
#include "net/driver/packet_driver.h"

#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

#include "core/settings.h"
#include "net/hooks.h"
#include "net/network_config.h"
#include "net/packet_trace.h"
#include "net/wire/ethernet_header.h"
#include "platform/dos/interrupt_table.h"
#include "platform/win/base/activity_wait.h"

PacketDriver packetDriver;
uint8_t localEthernet[6] = {0, 0, 0, 0, 0, 0};
std::atomic<bool> eventPosted{false};
std::function<void()> netEventHook;

namespace {
// A free slot names this queue, which matches no handle.
DriverQueue placeholderQueue;


bool signatureAt(const uint8_t *code, const char *tail, size_t tailLength)
{
    // The nine bytes compared include the terminating zero, so the tail starts at 3 + 9 = 12.
    return std::memcmp(code + 3, "PKT DRVR", 9) == 0 && std::memcmp(code + 12, tail, tailLength) == 0;
}
} // namespace

PacketDriver::PacketDriver()
{
    // findQueue and closeDriver follow these pointers without a null check, so an unused slot must
    // hold the placeholder.
    for (auto &s : slots)
        s = &placeholderQueue;
}

bool PacketDriver::openDriver()
{
    unsigned first = 0x60, last = 0x7F;
    // A configured vector narrows the scan to that one, moved to the nearest end of the range:
    // 0x50 becomes 0x60. Zero scans them all.
    if (netSettings.vector) {
        unsigned v = netSettings.vector < 0x60 ? 0x60 : netSettings.vector > 0x7F ? 0x7F : netSettings.vector;
        first = last = v;
    }
    vector = 0;
    api = nullptr;
    for (unsigned v = first; v <= last && !vector; ++v) {
        const InterruptHandler *h = readVector(static_cast<uint8_t>(v));
        if (!h || !h->driver)
            continue;
        bool winpkt = signatureAt(h->code, "WINPKT", 7);
        bool pktmux = signatureAt(h->code, "GWR", 4);
        if (!winpkt && !pktmux)
            continue;
        DriverInfo info;
        if (!h->driver->driverInfo(info))
            continue;
        if (info.ifClass != 1 && info.ifClass != 6) {
            logHook("Error - Packet driver must be class 1 (Blue book) or class 6 (SLIP)");
            continue;
        }
        interfaceClass = info.ifClass;
        slip = info.ifClass == 6;
        vector = static_cast<uint8_t>(v);
        api = h->driver;
    }
    if (!vector) {
        logHook("Error - Unable to locate WINPKT or PKTDRV virtual packet driver");
        return false;
    }
    // Must come before the binds, since bindType hands this callback to accessType.
    receiver = allocRealModeCallback(&PacketDriver::receiverUpcall, this);
    if (!receiver) {
        logHook("Error - Unable to allocate DPMI callback");
        return false;
    }
    if (wakeFd < 0) {
        wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd >= 0)
            registerWakeFd(wakeFd);
    }
    eventPosted = false;
    // SLIP carries bare IP datagrams without Ethernet addresses, so it needs neither ARP nor a
    // local address.
    if (!slip) {
        arpQueue.create(this, 4, 128);
        int h = bindType(arpQueue, etherTypeArp);
        arpQueue.handle = h;
        if (h == -1) {
            logHook("Error - Unable to bind protocol " + hex4(etherTypeArp));
            return false;
        }
        // Fills the address that transmit writes as the source of each Ethernet frame.
        api->getAddress(h, localEthernet, 6);
    }
    ipQueue.create(this, 16, 1500);
    int h = bindType(ipQueue, etherTypeIp);
    ipQueue.handle = h;
    if (h == -1) {
        logHook("Error - Unable to bind protocol " + hex4(etherTypeIp));
        return false;  // a driver that cannot carry IP is no use to the stack
    }
    return true;
}

void PacketDriver::closeDriver()
{
    // Release comes before destroy: it puts the slot back to the placeholder, so findQueue no
    // longer leads the upcall to buffers about to go.
    if (ipQueue.handle != -1)
        releaseType(ipQueue);
    ipQueue.destroy();
    if (arpQueue.handle != -1)
        releaseType(arpQueue);
    arpQueue.destroy();
    // Queues that other layers bound are released here but not destroyed; their memory stays with
    // them.
    for (auto &s : slots) {
        DriverQueue *q = s.load();
        if (q != &placeholderQueue && q->handle != -1)
            releaseType(*q);
        s = &placeholderQueue;
    }
    freeRealModeCallback(receiver);
    receiver = nullptr;
    if (wakeFd >= 0) {
        unregisterWakeFd(wakeFd);
        ::close(wakeFd);
        wakeFd = -1;
    }
    vector = 0;
    api = nullptr;
    slip = false;
    interfaceClass = 1;
    eventPosted = false;
}

// Borrows a free buffer of the receive queue to get the frame into DOS memory, so it fails when
// reception holds them all. The caller's buffer stays unchanged: padding and source address go
// into the copy.
bool PacketDriver::sendFrame(PacketBuffer *buffer)
{
    PacketBuffer *d = ipQueue.takeFree();
    if (!d)
        return false;
    uint16_t n = buffer->frameLength;
    if (n > d->capacity)
        n = d->capacity;
    std::memcpy(d->frame, buffer->frame, n);
    d->frameLength = n;
    bool error = transmit(d->frame, n);
    ipQueue.giveBack(d);
    return !error;
}

PacketBuffer *PacketDriver::receiveFrame(PacketPool &pool, bool *taken)
{
    if (taken)
        *taken = false;
    PacketBuffer *d = ipQueue.takeFrame();
    if (!d)
        return nullptr;
    if (taken)
        *taken = true;
    PacketBuffer *b = pool.take(0);
    if (b) {
        uint16_t n = d->frameLength < b->capacity ? d->frameLength : b->capacity;
        std::memcpy(b->frame, d->frame, n);
        b->frameLength = n;
    } else {
        ++framesDropped;
    }
    // Goes back even when the pool was empty, so a shortage there costs this frame but does not
    // use up the upcall's buffers.
    ipQueue.giveBack(d);
    return b;
}

void PacketDriver::acknowledgeEvent()
{
    // Every poll of the stack comes here: the descriptor is read only when a wake-up was posted.
    if (!eventPosted.exchange(false) || wakeFd < 0)
        return;
    uint64_t v;
    // Nothing to read yet: the upcall has set the flag but not yet written. Its write is still to
    // come, so the flag stays up and the next poll takes it (else the descriptor would stay
    // readable with the flag down, and every wait would return at once).
    if (::read(wakeFd, &v, sizeof v) != sizeof v)
        eventPosted = true;
}

DosBlock PacketDriver::allocDosMemory(uint32_t size) { return globalDosAlloc(size); }

void PacketDriver::freeDosMemory(DosBlock &block) { globalDosFree(block); }

// The caller must store the result in queue.handle; until then findQueue cannot match the queue
// and its frames are refused.
int PacketDriver::bindType(DriverQueue &queue, uint16_t type)
{
    if (!vector || !api)
        return -1;
    int slot = -1;
    for (int i = 0; i < slotCount && slot < 0; ++i)
        if (slots[i].load() == &placeholderQueue)
            slot = i;
    if (slot < 0) {
        logHook("Error - No packet queue slots left");
        return -1;
    }
    slots[slot] = &queue;
    // Network byte order: 0x0806 becomes 08 06.
    uint8_t typeBytes[2] = {static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type)};
    // Length 0 asks the driver for every type; SLIP frames have no type field to compare.
    uint16_t typeLength = (slip || type == 0) ? 0 : 2;
    int h = api->accessType(interfaceClass, 0xFFFF, 0, typeBytes, typeLength, receiver);
    if (h < 0) {
        slots[slot] = &placeholderQueue;
        return -1;
    }
    return h;
}

// Does nothing harmful when repeated: with the handle at -1 the driver is not called again.
void PacketDriver::releaseType(DriverQueue &queue)
{
    if (api && queue.handle != -1)
        api->releaseType(queue.handle);
    for (auto &s : slots)
        if (s.load() == &queue)
            s = &placeholderQueue;
    queue.handle = -1;
}

bool PacketDriver::transmit(uint8_t *frame, uint16_t length)
{
    if (!api)
        return true;
    bool ok;
    if (slip) {
        // The stack builds an Ethernet header even for SLIP; it is skipped here, and a frame too
        // short to hold one is an error.
        if (length < etherHeaderLength)
            return true;
        length = static_cast<uint16_t>(length - etherHeaderLength);
        ok = api->sendPkt(frame + etherHeaderLength, length);
    } else {
        // Pads to the Ethernet minimum without checksum: a 42-byte ARP request gets 18 zero bytes.
        // The buffer must therefore have room for 60 bytes, whatever the length passed.
        if (length < 60) {
            std::memset(frame + length, 0, 60 - length);
            length = 60;
        }
        EthernetHeader{std::span(frame, length)}.setSource(localEthernet);
        ok = api->sendPkt(frame, length);
    }
    if (!ok) {
        ++sendErrors;
        return true;
    }
    ++framesSent;
    bytesSent += length;
    return false;
}

DriverQueue *PacketDriver::findQueue(uint16_t handle)
{
    for (auto &s : slots) {
        DriverQueue *q = s.load();
        // The handle is compared as an int, so an unbound queue's -1 does not match even 0xFFFF.
        if (q != &placeholderQueue && q->handle == handle)
            return q;
    }
    return nullptr;
}

// Without a descriptor this still reports success, and the hook alone carries the wake-up.
bool PacketDriver::postNetEvent()
{
    bool posted = true;
    if (wakeFd >= 0) {
        uint64_t one = 1;
        posted = ::write(wakeFd, &one, sizeof one) == sizeof one;
    }
    if (netEventHook)
        netEventHook();
    return posted;
}

// The driver's context: only queue operations and the wake-up; no allocation, no log.
void PacketDriver::receiverUpcall(void *context, ReceiverCall &regs)
{
    auto *self = static_cast<PacketDriver *>(context);
    DriverQueue *q = self->findQueue(regs.bx);
    if (!q) {
        // A null address tells the driver to discard the frame.
        regs.esdi = nullptr;
        return;
    }
    if (regs.ax == 0) {
        // Counts the missing Ethernet header for SLIP, so queue lengths mean the same on both
        // links. The sum is kept in 32 bits: 65530 + 14 = 65544 would wrap to 8 in 16 bits and
        // pass as a tiny frame.
        uint32_t length = regs.cx + (self->slip ? etherHeaderLength : 0u);
        PacketBuffer *b = nullptr;
        if (length <= 0xFFFF)
            b = q->beginReceive(static_cast<uint16_t>(length));
        else
            ++q->refusals;
        if (!b) {
            ++self->framesDropped;
            regs.esdi = nullptr;
            return;
        }
        // A SLIP datagram lands 14 bytes in, so ip() and transport() hold for both links.
        regs.esdi = self->slip ? b->frame + etherHeaderLength : b->frame;
        ++self->framesReceived;
        self->bytesReceived += length;
        return;
    }
    // Completed before the wake-up is posted, so a poll that it wakes finds the frame.
    q->completeReceive();
    // The flag is set before posting: storing the post's result afterwards could set it again
    // after the poll had already acknowledged this very wake-up, and the next frame would sleep.
    if (!eventPosted.exchange(true) && !self->postNetEvent())
        eventPosted = false;
}
