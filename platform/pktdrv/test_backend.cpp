/*
 * Puts switchable faults in front of the base driver's calls and keeps a copy of what is sent, so
 * a test can make one call fail while FrameBackend handles the others.
 */
#include "platform/pktdrv/test_backend.h"

TestBackend::TestBackend(uint8_t cls) : FrameBackend(cls, "test"), onSend(peerOfNewBackends) {}

bool TestBackend::driverInfo(DriverInfo &info)
{
    if (failInfo)
        return false;
    return FrameBackend::driverInfo(info);
}

int TestBackend::accessType(uint8_t cls, uint16_t ifType, uint8_t ifNumber, const uint8_t *type,
                            uint16_t typeLength, const RealModeCallback *receiver)
{
    // The type is read high byte first: bytes 08 06 compare as 0x0806. A type of another length is
    // passed on.
    if (typeLength == 2 && ((type[0] << 8) | type[1]) == refuseType)
        return -1;
    return FrameBackend::accessType(cls, ifType, ifNumber, type, typeLength, receiver);
}

bool TestBackend::sendPkt(const uint8_t *frame, uint16_t length)
{
    if (failSend)
        return false;
    sent.emplace_back(frame, frame + length);
    if (onSend) {
        std::vector<uint8_t> copy = sent.back();  // the peer may send again
        onSend(*this, copy);
    }
    return true;
}
