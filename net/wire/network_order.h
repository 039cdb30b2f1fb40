#pragma once
// Multi-byte fields on the wire are in network order (most significant byte first).

#include <cstdint>
#include <cstring>

#include "core/text.h"

inline uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline void put16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
// Addresses stay in network order: the bytes are copied as they are.
inline IpAddress getAddress(const uint8_t *p)
{
    IpAddress a;
    std::memcpy(&a, p, 4);
    return a;
}
inline void putAddress(uint8_t *p, IpAddress a) { std::memcpy(p, &a, 4); }
