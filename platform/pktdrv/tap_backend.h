#pragma once
// Linux TAP (class 1, Ethernet frames) and TUN (class 6, bare IPv4 datagrams: our SLIP) devices.
// The device must exist in the process's network namespace; one reader thread per device hands
// each frame to the receiver.

#include <atomic>
#include <string>
#include <thread>

#include "platform/pktdrv/frame_backend.h"

class TapBackend : public FrameBackend {
public:
    // pointToPoint: a TUN device (class 6) instead of a TAP (class 1).
    TapBackend(std::string device, bool pointToPoint);
    ~TapBackend() override;

    bool start(std::string &error) override;
    void stop() override;
    bool sendPkt(const uint8_t *frame, uint16_t length) override;

private:
    void readLoop();

    std::string device;
    int fd = -1;
    int stopFd = -1;
    std::thread reader;
};
