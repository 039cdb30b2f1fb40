#pragma once
// The Internet checksum that IP, ICMP, UDP and TCP all use.

#include <cstdint>

// RFC 1071 ones'-complement sum of the bytes as 16-bit network-order words, from `initial`,
// returned complemented. An odd last byte counts as followed by a zero byte.
uint16_t inetChecksum(uint16_t initial, const uint8_t *bytes, uint32_t count);
