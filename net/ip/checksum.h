#pragma once
// The Internet checksum that IP, ICMP, UDP and TCP all use.

#include <cstdint>

#include "core/text.h"

// RFC 1071 ones'-complement sum of the bytes as 16-bit network-order words, from `initial`,
// returned complemented. An odd last byte counts as followed by a zero byte.
uint16_t inetChecksum(uint16_t initial, const uint8_t *bytes, uint32_t count);

// The folded sum of the pseudo-header of UDP and TCP (source, destination, a zero byte, the
// protocol, the transport length), ready to be the initial value of the transport's checksum.
uint16_t pseudoHeaderSum(IpAddress source, IpAddress destination, uint8_t protocol, uint16_t length);
