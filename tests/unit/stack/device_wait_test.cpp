// A frame device read by the waiting thread itself: the TAP/TUN backend on a packet socket that
// stands in for the device, under the real packet driver and the stack's waits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/pktdrv/tap_backend.h"
#include "platform/win/base/activity_wait.h"
#include "stack_fixture.h"
#include "tests/fakes/thread_sleep.h"

namespace {
class DeviceWait : public StackTest {
protected:
    void SetUp() override
    {
        open(1);
        // The test backend gives way to a TAP backend whose device is one end of a socket pair.
        packetDriver.closeDriver();
        removeHandler(0x60);
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
        tap = new TapBackend("stand-in", false);
        std::string error;
        ASSERT_TRUE(tap->attach(sv[0], error)) << error;
        uint8_t code[32];
        installHandler(0x60, code, winpktEntry(code), tap);
        ASSERT_TRUE(packetDriver.openDriver());
    }
    void TearDown() override
    {
        packetDriver.closeDriver();
        removeHandler(0x60);
        delete tap;  // stops watching and closes its end
        if (sv[1] >= 0)
            ::close(sv[1]);
        close();
    }
    // Sends `frames` from the device's far end once the test's thread sleeps in `wait`.
    void arriveDuring(const std::function<void()> &wait, const std::vector<Bytes> &frames)
    {
        const pid_t waiter = gettid();
        std::thread peer([&] {
            awaitThreadAsleep(waiter);
            for (const Bytes &f : frames)
                ASSERT_EQ(::write(sv[1], f.data(), f.size()), static_cast<ssize_t>(f.size()));
        });
        wait();
        peer.join();
    }
    // A wait that nothing but the device can end: no deadline or slice comes within a minute.
    static uint32_t far() { return getTickCount() + 60000; }

    TapBackend *tap = nullptr;
    int sv[2] = {-1, -1};
};

Bytes udpFrame(uint16_t id)
{
    return ipFrame("192.168.77.1", "192.168.77.2", 17, Bytes(8, static_cast<uint8_t>(id)), id);
}
} // namespace

TEST_F(DeviceWait, FrameArrivingWhileTheThreadSleepsIsTakenByEachKindOfWait)
{
    const Bytes arpReply = arpFrame(2, kernelMac, "192.168.77.1", stackMac, "192.168.77.2");
    struct Case {
        const char *wait;
        std::function<void()> sleep;
        Bytes frame;
        DriverQueue *queue;
    } cases[] = {
        {"stack wait", [] { waitForActivity(far(), -1, 60000); }, udpFrame(1), &packetDriver.ipQueue},
        {"queue wait", [] { packetDriver.arpQueue.waitFrame(far(), 60000); }, arpReply, &packetDriver.arpQueue},
        // A frame for another queue still wakes a queue wait (it may be what frees a buffer).
        {"queue wait, other queue", [] { packetDriver.arpQueue.waitFrame(far(), 60000); }, udpFrame(2),
         &packetDriver.ipQueue},
    };
    for (Case &c : cases) {
        const uint32_t before = packetDriver.framesReceived;
        arriveDuring(c.sleep, {c.frame});
        EXPECT_EQ(packetDriver.framesReceived, before + 1) << c.wait;
        EXPECT_EQ(c.queue->waiting(), 1u) << c.wait;
        // The upcall posted the wake-up, as a frame driver's receiver does.
        EXPECT_TRUE(eventPosted) << c.wait;
        pollAll();
        while (PacketBuffer *b = c.queue->takeFrame())
            c.queue->giveBack(b);
    }
}

TEST_F(DeviceWait, BurstLongerThanTheReceiveQueueLosesNothing)
{
    // Forty frames at once: more than the queue's sixteen buffers, which the stack empties only
    // between waits.
    std::vector<Bytes> burst;
    for (uint16_t i = 0; i < 40; ++i)
        burst.push_back(udpFrame(i));
    std::vector<uint16_t> order;
    arriveDuring([] { waitForActivity(far(), -1, 60000); }, burst);
    for (;;) {
        while (PacketBuffer *b = packetDriver.receiveFrame(packetPool)) {
            order.push_back(ipHeader(b).identification());
            packetPool.giveBack(b);
        }
        if (order.size() >= burst.size())
            break;
        // Every frame was written before the first wait ended: the rest must still be in the
        // device, ready for the next wait to take.
        packetDriver.acknowledgeEvent();
        ASSERT_TRUE(waitForActivity(getTickCount(), -1, 0)) << order.size() << " frames taken, the rest lost";
    }
    EXPECT_EQ(packetDriver.framesDropped.load(), 0u);
    EXPECT_EQ(packetDriver.ipQueue.refusals.load(), 0u);
    for (uint16_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], i);
}

TEST_F(DeviceWait, DeviceThatGoesAwayIsNoLongerWatched)
{
    ::close(sv[1]);
    sv[1] = -1;
    // The hang-up is seen once; afterwards nothing is readable and a wait past its deadline ends.
    EXPECT_TRUE(waitForActivity(far(), -1, 60000));
    EXPECT_FALSE(waitForActivity(getTickCount() - 1));
}
