#include "net/link/arp.h"

#include <cstring>

#include "net/driver/packet_driver.h"
#include "net/hooks.h"
#include "net/network_config.h"
#include "net/packet_trace.h"
#include "platform/win/base/tick_count.h"

ArpCache arpCache;

namespace {
const bool cacheCleared = [] {
    arpCache.clear();
    return true;
}();

constexpr IpAddress broadcastAddress = 0xFFFFFFFFu;

// Offsets in the frame.
constexpr int arpStart = 14, arpHwType = 14, arpProto = 16, arpHwLen = 18, arpProtoLen = 19, arpOp = 20,
              arpSha = 22, arpSpa = 28, arpTha = 32, arpTpa = 38, arpEnd = 42;

void traceArpFrame(const uint8_t *f)
{
    if (!traceOn(traceArp))
        return;
    traceLine(traceEthernet, etherLine(f));
    logHook("ARP " + decimalText(get16(f + arpOp)) + " " + hex4(get16(f + arpHwType)) + " " + hex4(get16(f + arpProto)) +
            " " + hardwareText(f + arpSha) + ":" + dottedPadded(getAddress(f + arpSpa)) + "->" + hardwareText(f + arpTha) +
            ":" + dottedPadded(getAddress(f + arpTpa)));
}
} // namespace

void ArpCache::clear()
{
    for (int i = 0; i < size; ++i) {
        address[i] = broadcastAddress;
        std::memset(hardware[i], 0xFF, 6);
    }
    replacementIndex = 0;
}

int ArpCache::find(IpAddress a) const
{
    for (int i = 0; i < size; ++i)
        if (address[i] == a)
            return i + 1;
    return 0;
}

bool arpResolve(IpAddress address, uint8_t *hardware, uint32_t timeoutMs)
{
    (void)cacheCleared;
    if (packetDriver.slip)
        return true;
    if (address == broadcastAddress) {
        std::memset(hardware, 0xFF, 6);
        return true;
    }
    IpAddress hop = address;
    if ((address & netConfig.netmask) != (netConfig.localAddress & netConfig.netmask))
        hop = netConfig.gateway;
    if (int e = arpCache.find(hop)) {
        std::memcpy(hardware, arpCache.hardware[e - 1], 6);
        return true;
    }
    uint8_t *f = packetDriver.arpQueue.scratchFrame();
    if (!f)
        return false;
    std::memset(f, 0, 60);
    std::memset(f, 0xFF, 6);
    std::memcpy(f + 6, localEthernet, 6);
    put16(f + 12, 0x0806);
    put16(f + arpHwType, 1);
    put16(f + arpProto, 0x0800);
    f[arpHwLen] = 6;
    f[arpProtoLen] = 4;
    put16(f + arpOp, 1);
    std::memcpy(f + arpSha, localEthernet, 6);
    putAddress(f + arpSpa, netConfig.localAddress);
    putAddress(f + arpTpa, hop);
    if (packetDriver.transmit(f, 60))
        return false;
    uint32_t deadline = getTickCount() + timeoutMs;
    for (;;) {
        arpInput();
        if (int e = arpCache.find(hop)) {
            std::memcpy(hardware, arpCache.hardware[e - 1], 6);
            return true;
        }
        if (deadlinePassed(deadline))
            break;
        packetDriver.arpQueue.waitFrame(deadline);
    }
    logHook("ARP timed out");
    return false;
}

void arpInput()
{
    if (packetDriver.slip)
        return;
    DriverQueue &q = packetDriver.arpQueue;
    PacketBuffer *b = q.takeFrame();
    if (!b)
        return;
    uint8_t *f = b->frame;
    // A truncated message is dropped before any field is read.
    if (b->frameLength < arpEnd) {
        q.giveBack(b);
        return;
    }
    traceArpFrame(f);
    if (get16(f + arpProto) == 0x0800 && f[arpHwLen] == 6 && f[arpProtoLen] == 4) {
        IpAddress sender = getAddress(f + arpSpa);
        IpAddress target = getAddress(f + arpTpa);
        int e = sender == broadcastAddress ? 0 : arpCache.find(sender);
        if (e)
            std::memcpy(arpCache.hardware[e - 1], f + arpSha, 6);
        // Without an address of our own there is nothing to answer for.
        if (netConfig.localAddress != 0 && target == netConfig.localAddress) {
            if (!e && sender != broadcastAddress) {
                int slot = (arpCache.replacementIndex % ArpCache::size) + 1;
                arpCache.address[slot - 1] = sender;
                std::memcpy(arpCache.hardware[slot - 1], f + arpSha, 6);
                arpCache.replacementIndex = slot;
            }
            if (get16(f + arpOp) == 1) {
                // The reply goes out as 60 bytes: what lies past a short request is an earlier frame's.
                if (b->frameLength < 60)
                    std::memset(f + b->frameLength, 0, 60 - b->frameLength);
                uint8_t sha[6];
                std::memcpy(sha, f + arpSha, 6);
                put16(f + arpOp, 2);
                putAddress(f + arpTpa, sender);
                putAddress(f + arpSpa, netConfig.localAddress);
                std::memcpy(f + arpTha, sha, 6);
                std::memcpy(f + arpSha, localEthernet, 6);
                std::memcpy(f, f + 6, 6);
                std::memcpy(f + 6, localEthernet, 6);
                b->frameLength = 60;
                packetDriver.transmit(f, 60);
                traceArpFrame(f);
            }
        }
    }
    q.giveBack(b);
}

bool arpWaiting() { return !packetDriver.slip && packetDriver.arpQueue.waiting() > 0; }
