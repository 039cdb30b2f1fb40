#pragma once
// The stack's trace lines: written through logHook only while the protocol log is on and the
// trace letter is set in the debug setting.

#include <cstdint>
#include <span>
#include <string>

#include "net/network_config.h"

bool traceOn(uint16_t flag);
void traceLine(uint16_t flag, const std::string &line);

// Six pairs of upper-case hexadecimal digits separated by ":".
std::string hardwareText(std::span<const uint8_t, 6> mac);
// "Ether " + source + "->" + destination, from the frame's Ethernet header.
std::string etherLine(std::span<const uint8_t> frame);
// Four and eight upper-case hexadecimal digits.
std::string hex4(uint16_t value);
std::string hex8(uint32_t value);
// The number right-aligned in `width` columns, blanks in front.
std::string widthText(long value, int width);

// The trace line of a TCP segment (header and data): seconds since `origin`, ports, sequence and
// acknowledgment relative to their bases, flags, window, options and data length.
std::string segmentLine(std::span<const uint8_t> segment, uint32_t sequenceBase, uint32_t acknowledgmentBase,
                        uint32_t origin);
