/*
 * Learns the local address by broadcasting one RARP request that carries the local Ethernet
 * address as its target, then reading frames until a matching reply or the deadline. The driver
 * queue exists only for the length of one call: it is created, bound to the RARP type, drained,
 * unbound and destroyed.
 */
#include "net/link/rarp.h"

#include <cstring>

#include "net/driver/packet_driver.h"
#include "net/hooks.h"
#include "net/link/arp.h"
#include "net/packet_trace.h"
#include "net/wire/arp_header.h"
#include "net/wire/ethernet_header.h"
#include "platform/win/base/tick_count.h"

namespace {
void traceRarpFrame(std::span<const uint8_t> frame)
{
    if (!traceOn(traceRarp))
        return;
    traceLine(traceEthernet, etherLine(frame));
    logHook(arpPacketLine("RARP ", "-", frame));
}

DriverQueue rarpQueue;
} // namespace

bool rarpRequest(IpAddress &localAddress)
{
    if (packetDriver.slip || !packetDriver.vector)
        return false;
    rarpQueue.create(&packetDriver, 2, 64);
    int h = packetDriver.bindType(rarpQueue, etherTypeRarp);
    rarpQueue.handle = h;
    bool got = false;
    if (h == -1) {
        logHook("Error - Unable to bind protocol " + hex4(etherTypeRarp));
        rarpQueue.destroy();
        return false;
    }
    PacketBuffer *b = rarpQueue.takeFree();
    bool sent = false;
    // With no free buffer, or one too small, nothing is sent and control falls through to the
    // common clean-up with `got` still false.
    if (b && b->capacity >= arpFrameLength) {
        b->frameLength = arpFrameLength;
        startArpFrame(b->bytes(), etherTypeRarp, rarpOpRequest).setTargetHardware(localEthernet);
        sent = !packetDriver.transmit(b->frame, arpFrameLength);
        if (sent)
            traceRarpFrame(b->bytes());
    }
    if (b)
        rarpQueue.giveBack(b);
    if (sent) {
        uint32_t deadline = getTickCount() + rarpWaitMs;
        while (!got && !deadlinePassed(deadline)) {
            PacketBuffer *r = rarpQueue.takeFrame();
            if (!r) {
                rarpQueue.waitFrame(deadline);
                continue;
            }
            // The header is a view into the buffer's bytes, so the buffer goes back only after the
            // last read.
            const ArpHeader reply{EthernetHeader{r->bytes()}.payload()};
            if (reply.valid()) {
                traceRarpFrame(r->bytes());
                // A reply meant for another station is dropped, and the wait goes on under the
                // same deadline.
                if (reply.operation() == rarpOpReply &&
                    std::memcmp(reply.targetHardware().data(), localEthernet, 6) == 0) {
                    localAddress = reply.targetProtocol();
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
