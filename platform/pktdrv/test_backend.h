#pragma once
// A frame driver that unit tests drive frame by frame: `inject` delivers a frame through the
// receiver upcalls on the caller's thread, and every frame sent is kept for inspection.

#include <cstdint>
#include <vector>

#include "platform/pktdrv/frame_backend.h"

class TestBackend : public FrameBackend {
public:
    explicit TestBackend(uint8_t ifClass = 1);

    bool driverInfo(DriverInfo &info) override;
    int accessType(uint8_t ifClass, uint16_t ifType, uint8_t ifNumber, const uint8_t *type,
                   uint16_t typeLength, const RealModeCallback *receiver) override;
    bool sendPkt(const uint8_t *frame, uint16_t length) override;

    void inject(const std::vector<uint8_t> &frame) { deliver(frame.data(), static_cast<uint16_t>(frame.size())); }

    std::vector<std::vector<uint8_t>> sent;
    // Faults to reproduce: driver_info with carry, access_type refusing a type, send_pkt failing.
    bool failInfo = false;
    uint16_t refuseType = 0xFFFF;   // Ethernet type to refuse; 0xFFFF: none
    bool failSend = false;
    // Runs after each frame is sent (a test peer that answers, e.g. an ARP reply).
    void (*onSend)(TestBackend &backend, const std::vector<uint8_t> &frame) = nullptr;
    // What onSend starts as in every backend made from now on: the peer of a backend that the
    // network start loads itself.
    static inline void (*peerOfNewBackends)(TestBackend &backend, const std::vector<uint8_t> &frame) = nullptr;
};
