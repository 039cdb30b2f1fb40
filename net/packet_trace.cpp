#include "net/packet_trace.h"

#include "core/settings.h"
#include "core/text.h"
#include "net/hooks.h"

bool traceOn(uint16_t flag) { return settings.protocolLogOn && (netSettings.traceFlags & flag); }

void traceLine(uint16_t flag, const std::string &line)
{
    if (traceOn(flag))
        logHook(line);
}

std::string hardwareText(const uint8_t *mac)
{
    std::string s;
    for (int i = 0; i < 6; ++i) {
        if (i)
            s += ':';
        s += hexByte(mac[i]);
    }
    return s;
}

std::string etherLine(const uint8_t *frame) { return "Ether " + hardwareText(frame + 6) + "->" + hardwareText(frame); }

std::string hex4(uint16_t v) { return hexByte(static_cast<uint8_t>(v >> 8)) + hexByte(static_cast<uint8_t>(v)); }

std::string widthText(long value, int width)
{
    std::string s = decimalText(value);
    if (s.size() < static_cast<size_t>(width))
        s.insert(0, width - s.size(), ' ');
    return s;
}
