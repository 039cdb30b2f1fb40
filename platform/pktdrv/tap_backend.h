#pragma once
// Linux TAP (class 1, Ethernet frames) and TUN (class 6, bare IPv4 datagrams: our SLIP) devices.
// The device must exist in the process's network namespace. No thread of its own: the device is
// watched by the waits of the thread that runs the stack (activity_wait.h), which take each frame
// to the receiver as soon as the device is readable, so a frame costs that thread's one wake-up.

#include <string>

#include "platform/pktdrv/frame_backend.h"

class TapBackend : public FrameBackend {
public:
    // pointToPoint: a TUN device (class 6) instead of a TAP (class 1).
    TapBackend(std::string device, bool pointToPoint);
    ~TapBackend() override;

    bool start(std::string &error) override;
    void stop() override;
    bool sendPkt(const uint8_t *frame, uint16_t length) override;

    // Takes over `descriptor`, on which each read gives one frame (the opened device, or a
    // packet socket standing in for it), and watches it. False when it cannot be made non-blocking.
    bool attach(int descriptor, std::string &error);

    // Frames taken in one service at most: the rest stay in the device's own queue until the
    // stack has had a turn, so a burst longer than the receive queue is not cut short.
    static constexpr int framesPerService = 8;

private:
    static void service(void *self);
    void takeFrames();

    std::string device;
    int fd = -1;
};
