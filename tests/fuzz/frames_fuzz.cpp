// Input: a control byte (driver class, trace flags, MTU), then frames as a 16-bit big-endian
// length and that many bytes. Each frame goes through the receiver upcalls of the test driver,
// then arpInput and ipInputStep run until nothing is waiting.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/settings.h"
#include "net/driver/packet_driver.h"
#include "net/driver/packet_pool.h"
#include "net/hooks.h"
#include "net/ip/ip.h"
#include "net/ip/ip_reassembly.h"
#include "net/link/arp.h"
#include "net/network_config.h"
#include "platform/dos/interrupt_table.h"
#include "platform/pktdrv/test_backend.h"
#include "platform/win/base/tick_count.h"

namespace {
uint32_t clockNow = 0;

// Transport input that reads every byte it is given, as UDP and TCP will.
bool readTransport(PacketBuffer *b)
{
    volatile uint8_t sink = 0;
    for (uint8_t x : ipHeader(b).datagram())
        sink = sink + x;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    // Each read of the clock moves it on, so ARP waits end at once and reassembly expires.
    setTickSource([] { return clockNow += 700; });
    logHook = [](const std::string &) {};
    settings.protocolLogOn = control & 1;
    netSettings = NetworkSettings{};
    netConfig = NetworkConfig{};
    netSettings.traceFlags = 0xFF;
    netConfig.localAddress = makeAddress(192, 168, 77, 2);
    netConfig.netmask = makeAddress(255, 255, 255, 0);
    netConfig.gateway = makeAddress(192, 168, 77, 1);
    mtuInUse = static_cast<uint16_t>(60 + (control >> 2) * 23);
    if (mtuInUse > 1500)
        mtuInUse = 1500;

    TestBackend backend((control & 2) ? 6 : 1);
    uint8_t code[32];
    installHandler(0x60, code, winpktEntry(code), &backend);
    arpCache.clear();
    packetPool.fill(16, 1544);
    udpInputHook = readTransport;
    tcpInputHook = readTransport;
    if (packetDriver.openDriver()) {
        size_t at = 1;
        while (at + 2 <= size) {
            size_t n = (static_cast<size_t>(data[at]) << 8) | data[at + 1];
            at += 2;
            if (n > size - at)
                n = size - at;
            backend.inject(std::vector<uint8_t>(data + at, data + at + n));
            at += n;
            arpInput();
            while (ipInputStep()) {
            }
        }
    }
    resetReassembly();
    packetDriver.closeDriver();
    packetPool.release();
    removeHandler(0x60);
    udpInputHook = nullptr;
    tcpInputHook = nullptr;
    setTickSource({});
    return 0;
}
