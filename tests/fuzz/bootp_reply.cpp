// Input: a BOOTP reply as it would arrive (at most the 300 bytes the request takes). The
// transaction and hardware address the reader expects are taken from the input itself, so most
// inputs reach the walk of the vendor options.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "core/settings.h"
#include "net/hooks.h"
#include "net/network_config.h"
#include "net/services/bootp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > bootpMessageLength)
        size = bootpMessageLength;
    logHook = [](const std::string &) {};
    settings.protocolLogOn = size & 1;
    netSettings.traceFlags = 0xFF;
    netConfig = NetworkConfig{};
    uint32_t ticks = 0;
    uint8_t hardware[6] = {};
    if (size >= 34) {
        ticks = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;
        std::memcpy(hardware, data + 28, 6);
    }
    acceptBootpReply(std::span<const uint8_t>(data, size), ticks, hardware);
    return 0;
}
