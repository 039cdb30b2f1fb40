/*
 * Keeps a simulated vector table and a fixed pool of callbacks, both under one mutex. An entry
 * builder fills the code bytes, installHandler copies them to a vector, and readVector lets a
 * caller examine them and reach the driver.
 */
#include "platform/dos/interrupt_table.h"

#include <cstring>
#include <mutex>

namespace {
std::mutex lock;
InterruptHandler handlers[256];
bool installed[256];
constexpr int callbackCount = 16;
RealModeCallback callbacks[callbackCount];
int callbacksAvailable = callbackCount;

size_t entryWith(uint8_t *code, const char *tail, size_t tailLength)
{
    // The displacement counts from offset 2, so 0x1E leads to offset 32, just past the bytes a
    // handler keeps.
    code[0] = 0xEB;  // jmp short over the signature
    code[1] = 0x1E;
    code[2] = 0x90;
    std::memcpy(code + 3, "PKT DRVR", 9);  // with its zero byte
    std::memcpy(code + 12, tail, tailLength);
    return 12 + tailLength;
}
} // namespace

void installHandler(uint8_t vector, const uint8_t *code, size_t length, PacketDriverApi *driver)
{
    std::lock_guard<std::mutex> g(lock);
    InterruptHandler &h = handlers[vector];
    // Cleared first so that shorter code is followed by zeros, not by the previous handler's
    // bytes.
    h = InterruptHandler{};
    std::memcpy(h.code, code, length < sizeof h.code ? length : sizeof h.code);
    h.driver = driver;
    installed[vector] = true;
}

void removeHandler(uint8_t vector)
{
    std::lock_guard<std::mutex> g(lock);
    handlers[vector] = InterruptHandler{};
    installed[vector] = false;
}

const InterruptHandler *readVector(uint8_t vector)
{
    std::lock_guard<std::mutex> g(lock);
    return installed[vector] ? &handlers[vector] : nullptr;
}

// The 7 takes in the zero after WINPKT; the buffer needs room for 19 bytes.
size_t winpktEntry(uint8_t *code) { return entryWith(code, "WINPKT", 7); }

size_t plainPacketDriverEntry(uint8_t *code) { return entryWith(code, "", 0); }

const RealModeCallback *allocRealModeCallback(ReceiverProcedure procedure, void *context)
{
    std::lock_guard<std::mutex> g(lock);
    if (callbacksAvailable <= 0)
        return nullptr;
    for (auto &c : callbacks) {
        if (!c.inUse) {
            c.inUse = true;
            c.procedure = procedure;
            c.context = context;
            --callbacksAvailable;
            return &c;
        }
    }
    return nullptr;
}

void freeRealModeCallback(const RealModeCallback *callback)
{
    if (!callback)
        return;
    std::lock_guard<std::mutex> g(lock);
    for (auto &c : callbacks) {
        // Testing inUse as well keeps a second free of the same callback from raising the count.
        if (&c == callback && c.inUse) {
            c = RealModeCallback{};
            ++callbacksAvailable;
        }
    }
}

void setRealModeCallbacksAvailable(int count)
{
    std::lock_guard<std::mutex> g(lock);
    int used = 0;
    for (auto &c : callbacks)
        used += c.inUse ? 1 : 0;
    // Capped at the free slots: with 3 in use, a count of 20 becomes 13.
    callbacksAvailable = count < callbackCount - used ? count : callbackCount - used;
}
