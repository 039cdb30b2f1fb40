#include "net/link/rarp.h"

#include <cstring>

#include "net/driver/packet_driver.h"
#include "net/hooks.h"
#include "net/packet_trace.h"
#include "platform/win/base/tick_count.h"

namespace {
void traceRarpFrame(const uint8_t *f)
{
    if (!traceOn(traceRarp))
        return;
    traceLine(traceEthernet, etherLine(f));
    logHook("RARP " + decimalText(get16(f + 20)) + " " + hex4(get16(f + 14)) + " " + hex4(get16(f + 16)) + " " +
            hardwareText(f + 22) + "-" + dottedPadded(getAddress(f + 28)) + "->" + hardwareText(f + 32) + "-" +
            dottedPadded(getAddress(f + 38)));
}

DriverQueue rarpQueue;
} // namespace

bool rarpRequest(IpAddress &localAddress)
{
    if (packetDriver.slip || !packetDriver.vector)
        return false;
    rarpQueue.create(&packetDriver, 2, 64);
    int h = packetDriver.bindType(rarpQueue, 0x8035);
    rarpQueue.handle = h;
    bool got = false;
    if (h == -1) {
        logHook("Error - Unable to bind protocol " + hex4(0x8035));
        rarpQueue.destroy();
        return false;
    }
    PacketBuffer *b = rarpQueue.takeFree();
    bool sent = false;
    if (b) {
        uint8_t *f = b->frame;
        std::memset(f, 0, 60);
        std::memset(f, 0xFF, 6);
        std::memcpy(f + 6, localEthernet, 6);
        put16(f + 12, 0x8035);
        put16(f + 14, 1);
        put16(f + 16, 0x0800);
        f[18] = 6;
        f[19] = 4;
        put16(f + 20, 3);
        std::memcpy(f + 22, localEthernet, 6);
        std::memcpy(f + 32, localEthernet, 6);
        b->frameLength = 60;
        sent = !packetDriver.transmit(f, 60);
        if (sent)
            traceRarpFrame(f);
        rarpQueue.giveBack(b);
    }
    if (sent) {
        uint32_t deadline = getTickCount() + rarpWaitMs;
        while (!got && !deadlinePassed(deadline)) {
            PacketBuffer *r = rarpQueue.takeFrame();
            if (!r) {
                rarpQueue.waitFrame(deadline);
                continue;
            }
            const uint8_t *f = r->frame;
            if (r->frameLength >= 42) {
                traceRarpFrame(f);
                if (get16(f + 20) == 4 && std::memcmp(f + 32, localEthernet, 6) == 0) {
                    localAddress = getAddress(f + 38);
                    got = true;
                }
            }
            rarpQueue.giveBack(r);
        }
    }
    packetDriver.releaseType(rarpQueue);
    rarpQueue.destroy();
    return got;
}
