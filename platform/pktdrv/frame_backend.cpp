/*
 * Binds receivers to frame types in a small fixed table and passes a received frame to the first
 * binding that matches. One mutex guards the table for binding, release and delivery. Delivery
 * asks the receiver for a buffer, copies the frame there and then reports it complete.
 */
#include "platform/pktdrv/frame_backend.h"

#include <cstdio>
#include <cstring>

FrameBackend::FrameBackend(uint8_t cls, std::string name) : ifClass(cls), driverName(std::move(name)) {}

bool FrameBackend::driverInfo(DriverInfo &info)
{
    info.version = 11;
    info.ifClass = ifClass;
    info.ifType = 0xFFFF;
    info.ifNumber = 0;
    info.functionality = 1;
    info.name = driverName;
    return true;
}

int FrameBackend::accessType(uint8_t cls, uint16_t, uint8_t, const uint8_t *type, uint16_t typeLength,
                             const RealModeCallback *receiver)
{
    // A binding stores two type bytes, so a longer type is refused.
    if (cls != ifClass || !receiver || typeLength > 2)
        return -1;
    std::lock_guard<std::mutex> g(bindLock);
    for (int i = 0; i < bindingCount; ++i) {
        Binding &b = bindings[i];
        // Two zero-length types compare equal, so only one catch-all binding can exist.
        if (b.used && b.typeLength == typeLength && std::memcmp(b.type, type, typeLength) == 0)
            return -1;  // type already bound
    }
    for (int i = 0; i < bindingCount; ++i) {
        Binding &b = bindings[i];
        if (!b.used) {
            b.used = true;
            b.typeLength = typeLength;
            std::memcpy(b.type, type, typeLength);
            b.receiver = receiver;
            // Handles are the slot index plus one: slot 0 is handle 1, and 0 is not valid.
            return i + 1;
        }
    }
    return -1;
}

bool FrameBackend::releaseType(int handle)
{
    std::lock_guard<std::mutex> g(bindLock);
    if (handle < 1 || handle > bindingCount || !bindings[handle - 1].used)
        return false;
    bindings[handle - 1] = Binding{};
    return true;
}

bool FrameBackend::getAddress(int handle, uint8_t *buffer, uint16_t length)
{
    if (ifClass != 1 || length < 6)
        return false;
    std::memcpy(buffer, mac, 6);
    return true;
}

void FrameBackend::setHardwareAddress(const uint8_t m[6]) { std::memcpy(mac, m, 6); }

void FrameBackend::deliver(const uint8_t *frame, uint16_t length)
{
    if (!frame || length == 0)
        return;
    // The lock stays held through both upcalls, so releaseType cannot return while its receiver is
    // in use. It is not recursive: a receiver must not call accessType or releaseType from the
    // upcall.
    std::lock_guard<std::mutex> g(bindLock);
    int match = -1;
    for (int i = 0; i < bindingCount && match < 0; ++i) {
        const Binding &b = bindings[i];
        if (!b.used)
            continue;
        // Zero length takes any frame, and the lowest matching slot wins even over a later exact
        // type. Typed bindings match only in class 1, against the bytes at offset 12; in other
        // classes only a catch-all receives.
        if (b.typeLength == 0)
            match = i;
        else if (ifClass == 1 && length >= 14 && std::memcmp(frame + 12, b.type, b.typeLength) == 0)
            match = i;
    }
    if (match < 0) {
        ++undelivered;
        return;
    }
    const RealModeCallback *r = bindings[match].receiver;
    ReceiverCall regs;
    regs.ax = 0;
    regs.bx = static_cast<uint16_t>(match + 1);
    regs.cx = length;
    r->procedure(r->context, regs);
    if (!regs.esdi)
        return;  // refused: the receiver counted it
    std::memcpy(regs.esdi, frame, length);
    // The registers are set again because the first upcall could change them. A 60-byte frame in
    // slot 0 is reported with bx 1 and cx 60.
    regs.ax = 1;
    regs.bx = static_cast<uint16_t>(match + 1);
    regs.cx = length;
    r->procedure(r->context, regs);
}

bool parseHardwareAddress(const std::string &text, uint8_t mac[6])
{
    unsigned v[6];
    char tail;
    // The extra %c catches trailing text: a seventh conversion makes the count 7 and the address
    // is refused. mac is written only after a full match.
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) != 6)
        return false;
    for (int i = 0; i < 6; ++i)
        mac[i] = static_cast<uint8_t>(v[i]);
    return true;
}
