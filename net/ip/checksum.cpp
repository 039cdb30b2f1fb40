/*
 * Adds big-endian 16-bit words into a 32-bit sum, folds the carries in at the end, and builds the
 * pseudo-header sum on the same routine.
 */
#include "net/ip/checksum.h"

#include "net/wire/network_order.h"

uint16_t inetChecksum(uint16_t initial, const uint8_t *bytes, uint32_t count)
{
    uint32_t sum = initial;
    uint32_t i = 0;
    for (; i + 1 < count; i += 2)
        sum += static_cast<uint32_t>((bytes[i] << 8) | bytes[i + 1]);
    if (i < count)
        sum += static_cast<uint32_t>(bytes[i] << 8);
    // One fold can carry again: 0x1FFFF becomes 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

uint16_t pseudoHeaderSum(IpAddress source, IpAddress destination, uint8_t protocol, uint16_t length)
{
    uint8_t p[12];
    putAddress(p, source);
    putAddress(p + 4, destination);
    p[8] = 0;
    p[9] = protocol;
    put16(p + 10, length);
    // Undoes the complement, because a seed must be a plain sum.
    return static_cast<uint16_t>(~inetChecksum(0, p, sizeof p));
}
