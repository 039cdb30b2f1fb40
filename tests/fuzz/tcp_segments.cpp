// Input: a control byte (the state the connection is put in, whether checksums are made good,
// whether the reader takes lines, the trace), then segments as a 16-bit big-endian length and
// that many bytes of TCP header and data. Each segment goes to the connection in an IP frame
// from its peer; the network poll runs after each one, and the reader takes what has arrived.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/settings.h"
#include "net/driver/packet_driver.h"
#include "net/driver/packet_pool.h"
#include "net/hooks.h"
#include "net/ip/checksum.h"
#include "net/ip/ip.h"
#include "net/ip/ip_reassembly.h"
#include "net/link/arp.h"
#include "net/network_config.h"
#include "net/network_poll.h"
#include "net/tcp/tcp.h"
#include "net/tcp/tcp_input.h"
#include "net/wire/ethernet_header.h"
#include "net/wire/ipv4_header.h"
#include "net/wire/network_order.h"
#include "platform/dos/interrupt_table.h"
#include "platform/pktdrv/test_backend.h"
#include "platform/win/base/tick_count.h"

namespace {
uint32_t clockNow = 0;
const IpAddress stackIp = makeAddress(192, 168, 77, 2);
const IpAddress peerIp = makeAddress(192, 168, 77, 1);
const uint8_t stackMac[6] = {0x02, 0, 0, 0x77, 0, 2};
const uint8_t peerMac[6] = {0x02, 0, 0, 0x77, 0, 1};

std::vector<uint8_t> frameOf(const uint8_t *segment, size_t n, bool goodChecksum)
{
    std::vector<uint8_t> f(34 + n, 0);
    const EthernetHeader eth{std::span(f)};
    eth.setDestination(stackMac);
    eth.setSource(peerMac);
    eth.setType(etherTypeIp);
    const Ipv4Header ip = Ipv4Header<>::fresh(eth.payload());
    ip.setTotalLength(static_cast<uint16_t>(20 + n));
    ip.setTimeToLive(64);
    ip.setProtocol(ipProtocolTcp);
    ip.setSource(peerIp);
    ip.setDestination(stackIp);
    ip.setHeaderChecksum(inetChecksum(0, ip.header().data(), 20));
    std::memcpy(f.data() + 34, segment, n);
    if (goodChecksum && n >= 18) {
        uint8_t *t = f.data() + 34;
        put16(t + 16, 0);
        const uint16_t length = static_cast<uint16_t>(n);
        put16(t + 16, inetChecksum(pseudoHeaderSum(peerIp, stackIp, ipProtocolTcp, length), t, length));
    }
    return f;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    // Each read of the clock moves it on, so that retransmission and the syn_received limit run.
    setTickSource([] { return clockNow += 700; });
    logHook = [](const std::string &) {};
    settings.protocolLogOn = control & 0x80;
    netSettings = NetworkSettings{};
    netConfig = NetworkConfig{};
    netSettings.traceFlags = 0xFF;
    netConfig.localAddress = stackIp;
    mtuInUse = 1500;

    TestBackend backend(1);
    uint8_t code[32];
    installHandler(0x60, code, winpktEntry(code), &backend);
    arpCache.clear();
    arpCache.address[0] = peerIp;
    std::memcpy(arpCache.hardware[0], peerMac, 6);
    packetPool.fill(16, 1544);
    tcpInputHook = tcpInput;
    tcpInit();
    networkUp = true;
    const uint32_t freeAtStart = packetPool.freeList.count;
    {
        TcpControlBlock cb;
        if (packetDriver.openDriver()) {
            initControlBlock(cb, configuredMss());
            const uint8_t state = (control & 0x0F) % 11;
            const bool passive = state == tcpListen;
            tcpOpen(cb, passive ? 0 : peerIp, 5000, 119, passive, 0);
            if (state != tcpListen && state != tcpSynSent) {
                // As if the peer's SYN of sequence 0 had been taken.
                cb.irs = 0;
                cb.rcvNxt = 1;
                cb.state = state;
            }
            size_t at = 1;
            while (at + 2 <= size) {
                size_t n = (static_cast<size_t>(data[at]) << 8) | data[at + 1];
                at += 2;
                if (n > size - at)
                    n = size - at;
                if (n > 1400)
                    n = 1400;
                backend.inject(frameOf(data + at, n, control & 0x10));
                at += n;
                networkPoll();
                if (control & 0x20) {
                    char line[256];
                    TcpReceiveStatus status;
                    tcpReceive(cb, line, 255, true, 0, status);
                }
                backend.sent.clear();
            }
            tcpClose(cb, 0);
        }
        if (packetPool.freeList.count != freeAtStart)
            __builtin_trap();  // a buffer was lost
    }
    networkUp = false;
    resetReassembly();
    packetDriver.closeDriver();
    packetPool.release();
    removeHandler(0x60);
    tcpInputHook = nullptr;
    setTickSource({});
    return 0;
}
