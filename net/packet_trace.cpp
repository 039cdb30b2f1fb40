/*
 * Turns frames, segments and numbers into the text of trace lines and passes lines on to logHook
 * when tracing allows it. The formatting functions build on one another, from byte pairs up to the
 * whole segment line, and keep no state.
 */
#include "net/packet_trace.h"

#include "core/settings.h"
#include "core/text.h"
#include "net/hooks.h"
#include "net/wire/ethernet_header.h"
#include "net/wire/tcp_header.h"
#include "platform/win/base/tick_count.h"

// Both the overall log switch and the flag's own bit must be set.
bool traceOn(uint16_t flag) { return settings.protocolLogOn && (netSettings.traceFlags & flag); }

void traceLine(uint16_t flag, const std::string &line)
{
    if (traceOn(flag))
        logHook(line);
}

std::string hardwareText(std::span<const uint8_t, 6> mac)
{
    std::string s;
    for (int i = 0; i < 6; ++i) {
        if (i)
            s += ':';
        s += hexByte(mac[i]);
    }
    return s;
}

std::string etherLine(std::span<const uint8_t> frame)
{
    const EthernetHeader eth{frame};
    return "Ether " + hardwareText(eth.source()) + "->" + hardwareText(eth.destination());
}

std::string hex4(uint16_t v) { return hexByte(static_cast<uint8_t>(v >> 8)) + hexByte(static_cast<uint8_t>(v)); }

std::string widthText(long value, int width)
{
    std::string s = decimalText(value);
    // Pads but never cuts: 7 in width 4 gets three blanks, while 12345 stays five digits.
    if (s.size() < static_cast<size_t>(width))
        s.insert(0, width - s.size(), ' ');
    return s;
}

std::string segmentLine(std::span<const uint8_t> segment, uint32_t sequenceBase, uint32_t acknowledgmentBase,
                        uint32_t origin)
{
    const TcpHeader<const uint8_t> h{segment};
    // Unsigned subtraction stays right when the tick counter wraps between `origin` and now.
    const uint32_t ms = getTickCount() - origin;
    // Tenths are truncated, not rounded: 12345 ms gives 12345 / 1000 = 12 and 123 % 10 = 3, so "
    // 12.3".
    std::string s = widthText(ms / 1000, 4) + "." + decimalText(ms / 100 % 10) + " ";
    s += decimalText(h.sourcePort()) + "->" + decimalText(h.destinationPort());
    // The difference is taken modulo 2^32, so sequence 5 with base FFFFFFFE shows as 00000007.
    s += " seq " + hex8(h.sequence() - sequenceBase) + " ";
    if (h.flags() & tcpAck)
        s += "ack " + hex8(h.acknowledgment() - acknowledgmentBase) + " ";
    static const char *const names[] = {"FIN", "SYN", "RST", "PSH", "ACK", "URG"};
    // The names stand in bit order from bit 0, so flags 0x12 print "SYN ACK ".
    for (int i = 0; i < 6; ++i)
        if (h.flags() & (1 << i))
            s += std::string(names[i]) + " ";
    s += " wind " + decimalText(h.window());
    if (h.headerLength() > 20) {
        s += " opt ";
        for (uint8_t b : h.options())
            s += hexByte(b);
    }
    const size_t data = h.payload().size();
    if (data > 0)
        s += " data " + decimalText(static_cast<long>(data));
    return s;
}

std::string hex8(uint32_t v) { return hex4(static_cast<uint16_t>(v >> 16)) + hex4(static_cast<uint16_t>(v)); }
