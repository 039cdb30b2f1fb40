#include "net/packet_trace.h"

#include "core/settings.h"
#include "core/text.h"
#include "net/hooks.h"
#include "net/wire/ethernet_header.h"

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
    if (s.size() < static_cast<size_t>(width))
        s.insert(0, width - s.size(), ' ');
    return s;
}
