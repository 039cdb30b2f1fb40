#pragma once
// Sequence numbers are 32-bit and wrap: they are compared through their signed difference, so
// that a number just past the wrap is still greater than one just before it.

#include <cstdint>

inline int32_t seqDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }
inline bool seqLess(uint32_t a, uint32_t b) { return seqDiff(a, b) < 0; }
inline bool seqLessEq(uint32_t a, uint32_t b) { return seqDiff(a, b) <= 0; }
inline bool seqGreater(uint32_t a, uint32_t b) { return seqDiff(a, b) > 0; }
inline bool seqGreaterEq(uint32_t a, uint32_t b) { return seqDiff(a, b) >= 0; }
// low <= a <= high, each in the wrapping sense.
inline bool seqBetween(uint32_t low, uint32_t a, uint32_t high) { return seqLessEq(low, a) && seqLessEq(a, high); }
