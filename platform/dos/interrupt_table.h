#pragma once
// The software-interrupt vectors at which frame drivers are installed, with the code bytes at
// each handler's entry (where a packet driver carries its signature), and the pool of real-mode
// callbacks that receivers are reached through.

#include <cstddef>
#include <cstdint>

#include "platform/dos/packet_driver_api.h"

struct InterruptHandler {
    uint8_t code[32] = {};           // the bytes at the handler's entry
    PacketDriverApi *driver = nullptr;
};

// Installs a driver at the vector with the given entry bytes (at most 32). Replaces what was there.
void installHandler(uint8_t vector, const uint8_t *code, size_t length, PacketDriverApi *driver);
void removeHandler(uint8_t vector);
// The handler at the vector, or null when the vector is 0:0.
const InterruptHandler *readVector(uint8_t vector);

// Entry bytes of a virtual packet driver reachable from Windows: a short jump, then
// "PKT DRVR\0WINPKT\0" from offset 3.
size_t winpktEntry(uint8_t *code);
// A plain DOS packet driver: only "PKT DRVR\0" from offset 3.
size_t plainPacketDriverEntry(uint8_t *code);

// Real-mode callbacks are a scarce resource (16 here); null when none is left.
const RealModeCallback *allocRealModeCallback(ReceiverProcedure procedure, void *context);
void freeRealModeCallback(const RealModeCallback *callback);
// How many callbacks may still be allocated (tests lower it to reach the failure path).
void setRealModeCallbacksAvailable(int count);
