#pragma once
// BOOTP (with the vendor extensions in the RFC 1048 layout): the local address, netmask, gateway
// and the name and time servers from a BOOTP server, asked by broadcast.

#include <cstdint>
#include <span>

#include "core/text.h"

constexpr uint16_t bootpServerPort = 67;
constexpr uint16_t bootpClientPort = 68;
constexpr uint16_t bootpMessageLength = 300;
constexpr int bootpAttempts = 10;

// Builds the 300-byte request of one attempt into `message`.
void buildBootpRequest(std::span<uint8_t, bootpMessageLength> message, uint32_t transactionTicks,
                       uint16_t secondsWaited, const uint8_t *hardware);

// Takes a received reply into netConfig when it answers this attempt (op 2, the same transaction
// bytes, hardware length 6, our hardware address). Nothing beyond `reply` is read; a reply shorter
// than the fixed part of the message is not accepted.
bool acceptBootpReply(std::span<const uint8_t> reply, uint32_t transactionTicks, const uint8_t *hardware);

// Up to 10 attempts of about 4 to 4.5 seconds each; the wait dispatches window messages.
bool bootpRequest();
