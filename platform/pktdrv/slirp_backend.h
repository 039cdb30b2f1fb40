#pragma once
// The embedded virtual Ethernet (libslirp, in-process): gateway 10.0.2.2 reaches the host, BOOTP
// gives 10.0.2.15, DNS at 10.0.2.3. libslirp is not thread-safe, so every call into it is made
// under one lock. The backend's own thread waits on libslirp's host sockets and runs its timers
// (which a stack thread busy elsewhere must not hold up); a frame the stack sends goes into
// libslirp at once on the sending thread, so that it reaches the host socket (and what libslirp
// answers from its buffers reaches the stack) without a thread hand-off; the backend's thread is
// woken only when what it polls or its time-out no longer serves, and a frame that finds the lock
// taken waits in a queue that thread feeds in order. Frames towards the stack cross in a queue
// of preallocated slots whose eventfd is a watched device (activity_wait.h): the thread that runs
// the stack takes them in its own waits. The backend also answers RARP and RFC 868 time requests
// to 10.0.2.3 on UDP 37, which libslirp does not.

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

    // Called by libslirp under its lock (and for our own answers): queues the frame for the stack. A frame that finds the queue full is counted as not delivered.
    void frameToGuest(const uint8_t *frame, size_t length);

    // Frames handed to the receiver in one service at most; the rest wait in the queue until the
    // stack has had a turn. The stack's pool keeps only two buffers for reception once its sends
    // hold the rest (pipelined commands that libslirp acknowledges late), and its poll takes every
    // frame handed over before a connection gives any back: a third frame of a burst finds no
    // buffer and is dropped, and libslirp sends it again only after its 1 to 1.5 s time-out.
    static constexpr int framesPerService = 2;

    struct Timer {
        void (*callback)(void *) = nullptr;
        void *opaque = nullptr;
        int64_t expireMs = -1;  // -1: not armed
    };
    std::vector<Timer *> timers;
    std::vector<struct pollfd> *pollSet = nullptr;

private:
    void run();
    // The poll set libslirp wants now (wakeFd first) and when that poll must end. Under slirpLock.
    void fillPollSet(std::vector<struct pollfd> &set, int64_t &dueMs);
    // After input on another thread: whether the backend's thread must look again, because the
    // set it polls or its time-out is no longer what libslirp wants. Under slirpLock.
    bool threadMustLook();
    // Frames that found the lock taken go into libslirp in their order. Under slirpLock.
    void feedQueued();
    static void service(void *self);
    void takeFrames();
    // Our own answers; true when the frame was one of them and must not reach libslirp.
    bool answerLocally(const uint8_t *frame, uint16_t length);

    static constexpr int slotCount = 128;
    static constexpr int guestSlotCount = 256;
    static constexpr size_t frameMax = 1514;
    // Frames in preallocated slots, taken oldest first by one thread.
    class FrameRing {
    public:
        void reset(size_t slotCount);
        // False when every slot is taken; `wasEmpty` tells whether the frame was the only one.
        bool push(const uint8_t *frame, uint16_t length, bool &wasEmpty);
        // The oldest frame into `frame` (frameMax bytes); false when there is none.
        bool pop(uint8_t *frame, uint16_t &length);
        bool empty();

    private:
        struct Slot {
            uint16_t length = 0;
            uint8_t frame[frameMax];
        };
        std::vector<Slot> slots;
        std::mutex lock;
        size_t head = 0, tail = 0;
    };
    // Held for every call into libslirp and for the timers it sets; never while waiting.
    std::mutex slirpLock;
    int wakeFd = -1;             // tells the backend's thread that libslirp's sockets or timers changed
    // The set the backend's thread polls, when that poll ends at the latest, and whether input
    // since its fill has renumbered libslirp's sockets (its results then mean nothing).
    std::vector<struct pollfd> threadSet, scratchSet;
    int64_t threadDueMs = 0;
    bool threadSetStale = false;
    FrameRing fromStack;   // frames the stack sent while the backend's thread held the lock
    FrameRing toStack;     // frames waiting for the stack
    int guestFd = -1;                     // readable while frames wait for the stack
    std::atomic<bool> stopping{false};
    std::thread worker;
    Slirp *slirp = nullptr;
    std::mutex startLock;
    std::condition_variable started;
    int startState = 0;          // 0 pending, 1 running, -1 failed
};
