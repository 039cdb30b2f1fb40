#pragma once
// The embedded virtual Ethernet (libslirp, in-process): gateway 10.0.2.2 reaches the host, BOOTP
// gives 10.0.2.15, DNS at 10.0.2.3. libslirp is not thread-safe, so every call into it runs on
// this backend's own thread; frames from the stack reach that thread through a queue of
// preallocated slots. The backend also answers RARP and RFC 868 time requests to 10.0.2.3 on
// UDP 37, which libslirp does not.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/pktdrv/frame_backend.h"

struct Slirp;

class SlirpBackend : public FrameBackend {
public:
    SlirpBackend();
    ~SlirpBackend() override;

    bool start(std::string &error) override;
    void stop() override;
    bool sendPkt(const uint8_t *frame, uint16_t length) override;

    // Called on the backend's thread by libslirp.
    void frameToGuest(const uint8_t *frame, size_t length);

    struct Timer {
        void (*callback)(void *) = nullptr;
        void *opaque = nullptr;
        int64_t expireMs = -1;  // -1: not armed
    };
    std::vector<Timer *> timers;
    std::vector<struct pollfd> *pollSet = nullptr;

private:
    void run();
    // Our own answers; true when the frame was one of them and must not reach libslirp.
    bool answerLocally(const uint8_t *frame, uint16_t length);

    static constexpr int slotCount = 128;
    struct Slot {
        uint16_t length = 0;
        uint8_t frame[1514];
    };
    std::vector<Slot> slots;
    std::mutex outLock;
    size_t head = 0, tail = 0;   // tail - head frames waiting for the backend's thread
    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    std::thread worker;
    Slirp *slirp = nullptr;
    std::mutex startLock;
    std::condition_variable started;
    int startState = 0;          // 0 pending, 1 running, -1 failed
};
