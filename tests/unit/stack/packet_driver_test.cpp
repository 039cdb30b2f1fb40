// The frame driver interface: finding the driver, queues and refusals, the wake-up, sending.
#include "stack_fixture.h"

#include <cstring>
#include <poll.h>

#include "platform/win/base/activity_wait.h"

// Tests the global packetDriver with its ARP and IP queues and the packetPool on top of a scripted
// backend. Injected frames wait in a driver queue until receiveFrame or ipInputStep moves them
// into a pool buffer; sent frames end up in backend->sent. The fixture has the driver open when a
// test begins, so tests of the search or the open close it first. A failed open is also followed
// by closeDriver, which gives back what the attempt had taken.
TEST_F(StackTest, OpensTheWinpktDriverAndBindsArpAndIp)
{
    ASSERT_TRUE(opened);
    EXPECT_EQ(packetDriver.vector, 0x60);
    EXPECT_FALSE(packetDriver.slip);
    EXPECT_NE(packetDriver.arpQueue.handle.load(), -1);
    EXPECT_NE(packetDriver.ipQueue.handle.load(), -1);
    EXPECT_EQ(0, std::memcmp(localEthernet, stackMac, 6));
    EXPECT_EQ(packetDriver.ipQueue.buffers, 16);
    EXPECT_EQ(packetDriver.arpQueue.buffers, 4);
    EXPECT_TRUE(log.empty());
}

// The search has to pass 0x60 (plain signature), 0x61 (its information call fails) and 0x62 (class
// 3) before it settles on 0x64. Refusing a candidate must not end the search.
TEST_F(StackTest, DriverSearchSkipsPlainSignaturesWrongClassesAndHonoursTheVectorSetting)
{
    close();
    log.clear();
    logHook = [this](const std::string &line) { log.push_back(line); };
    TestBackend plain(1), wrongClass(3), good(1), broken(1);
    broken.failInfo = true;
    uint8_t code[32];
    installHandler(0x60, code, plainPacketDriverEntry(code), &plain);
    installHandler(0x61, code, winpktEntry(code), &broken);
    installHandler(0x62, code, winpktEntry(code), &wrongClass);
    installHandler(0x64, code, winpktEntry(code), &good);
    // Default settings name no vector, so openDriver searches instead of trying a single one.
    netSettings = NetworkSettings{};
    ASSERT_TRUE(packetDriver.openDriver());
    EXPECT_EQ(packetDriver.vector, 0x64);
    EXPECT_TRUE(logged("Error - Packet driver must be class 1 (Blue book) or class 6 (SLIP)"));
    packetDriver.closeDriver();

    // A PKTMUX entry ("PKT DRVR\0GWR\0") is accepted like WINPKT.
    TestBackend mux(1);
    const uint8_t gwr[] = {0xEB, 0x1E, 0x90, 'P', 'K', 'T', ' ', 'D', 'R', 'V', 'R', 0, 'G', 'W', 'R', 0};
    // The good driver stays installed at 0x64; the search finds 0x63 first, which shows that this
    // signature was accepted.
    installHandler(0x63, gwr, sizeof gwr, &mux);
    ASSERT_TRUE(packetDriver.openDriver());
    EXPECT_EQ(packetDriver.vector, 0x63);
    packetDriver.closeDriver();

    // With `vector` set only that vector is tried, even when a usable driver sits elsewhere.
    log.clear();
    // The handler at 0x60 has the plain signature, so naming its vector does not make it
    // acceptable.
    netSettings.vector = 0x60;
    EXPECT_FALSE(packetDriver.openDriver());
    EXPECT_EQ(packetDriver.vector, 0);
    EXPECT_EQ(log, std::vector<std::string>{"Error - Unable to locate WINPKT or PKTDRV virtual packet driver"});
    packetDriver.closeDriver();
    netSettings.vector = 0x64;
    EXPECT_TRUE(packetDriver.openDriver());
    packetDriver.closeDriver();
    // The backends are locals of this test, so their handlers must be gone before it returns.
    for (unsigned v = 0x60; v <= 0x64; ++v)
        removeHandler(static_cast<uint8_t>(v));
}

// Three rounds, one fault each: no real mode callback, the ARP type refused, the IP type refused.
// In every round the memory must return to its level from before the open, and a second open must
// work.
TEST_F(StackTest, FailuresOfTheOpenAreLoggedAndCloseUndoesThePartialOpen)
{
    close();
    for (int fault = 0; fault < 3; ++fault) {
        // Opening and closing again gives the round a fresh backend with the driver closed, ready
        // for a fault to be set.
        open(1);
        packetDriver.closeDriver();
        log.clear();
        // Taken with the driver closed, so any difference later comes from the failed open.
        const uint32_t freeBefore = dosMemoryFree();
        std::string expected;
        if (fault == 0) {
            setRealModeCallbacksAvailable(0);
            expected = "Error - Unable to allocate DPMI callback";
        } else if (fault == 1) {
            backend->refuseType = 0x0806;
            expected = "Error - Unable to bind protocol 0806";
        } else {
            backend->refuseType = 0x0800;
            expected = "Error - Unable to bind protocol 0800";
        }
        EXPECT_FALSE(packetDriver.openDriver()) << fault;
        EXPECT_TRUE(logged(expected)) << fault;
        packetDriver.closeDriver();
        EXPECT_EQ(dosMemoryFree(), freeBefore) << "DOS memory left allocated, fault " << fault;
        // Both kinds of fault are lifted whatever the round was; the type 0xFFFF set next is
        // neither of the two that the open binds.
        setRealModeCallbacksAvailable(16);
        // Nothing stays bound: a fresh open works.
        backend->refuseType = 0xFFFF;
        EXPECT_TRUE(packetDriver.openDriver()) << fault;
        close();
    }
}

TEST_F(StackTest, BurstOfSeventeenFramesRefusesTheExcessWithoutOverwriting)
{
    for (int i = 0; i < 17; ++i) {
        // The number goes into both the payload and the IP identification, so a lost, swapped or
        // overwritten frame shows up below.
        Bytes f = ipFrame("192.168.77.1", "192.168.77.2", 17, Bytes(8, static_cast<uint8_t>(i)), static_cast<uint16_t>(i));
        backend->inject(f);
    }
    EXPECT_EQ(packetDriver.ipQueue.refusals.load(), 1u);
    EXPECT_EQ(packetDriver.framesDropped.load(), 1u);
    EXPECT_EQ(packetDriver.framesReceived.load(), 16u);
    for (int i = 0; i < 16; ++i) {
        bool taken = false;
        PacketBuffer *b = packetDriver.receiveFrame(packetPool, &taken);
        ASSERT_NE(b, nullptr) << i;
        const Ipv4Header ip = ipHeader(b);
        EXPECT_EQ(ip.identification(), i) << "frames keep their order and contents";
        EXPECT_EQ(ip.payload()[0], i);
        // receiveFrame hands the buffer over to the caller, who has to give it back.
        packetPool.giveBack(b);
    }
    // The seventeenth frame was refused on arrival and not kept for later, so the queue is now
    // empty.
    EXPECT_EQ(packetDriver.receiveFrame(packetPool), nullptr);
}

TEST_F(StackTest, FrameLongerThanFifteenHundredFourteenIsRefused)
{
    // All zeros, so the type field is 0 and matches neither queue; the length is never judged.
    backend->inject(Bytes(1515, 0));
    EXPECT_EQ(packetDriver.ipQueue.refusals.load(), 0u) << "no IP type: not delivered at all";
    // 14 bytes of Ethernet header, 20 of IP header and 1481 of payload make 1515, one too many.
    // With 1480 the frame is exactly 1514 and is accepted.
    Bytes big = ipFrame("192.168.77.1", "192.168.77.2", 17, Bytes(1481, 0));
    ASSERT_EQ(big.size(), 1515u);
    backend->inject(big);
    EXPECT_EQ(packetDriver.ipQueue.refusals.load(), 1u);
    Bytes max = ipFrame("192.168.77.1", "192.168.77.2", 17, Bytes(1480, 0));
    backend->inject(max);
    EXPECT_EQ(packetDriver.ipQueue.waiting(), 1u);
}

TEST_F(StackTest, ShortFrameIsSentAsSixtyBytesWithTheLocalSource)
{
    PacketBuffer *b = packetPool.take(0);
    // Filled beyond both 40 and 60 bytes, so old buffer contents sent in place of padding would
    // show as 0xAA at offset 40.
    std::memset(b->frame, 0xAA, 80);
    std::memcpy(b->frame, kernelMac, 6);
    b->frameLength = 40;
    ASSERT_TRUE(packetDriver.sendFrame(b));
    // sendFrame leaves the buffer with the caller, after a success and after a failure alike.
    packetPool.giveBack(b);
    ASSERT_EQ(backend->sent.size(), 1u);
    const Bytes &s = backend->sent[0];
    ASSERT_EQ(s.size(), 60u);
    EXPECT_EQ(0, std::memcmp(s.data() + 6, stackMac, 6));
    EXPECT_EQ(s[39], 0xAA);
    EXPECT_EQ(s[40], 0) << "padding is zeros";
    EXPECT_EQ(packetDriver.framesSent, 1u);
    // The counter takes the padded length, 60, not the 40 bytes of the original frame.
    EXPECT_EQ(packetDriver.bytesSent, 60u);

    backend->failSend = true;
    b = packetPool.take(0);
    b->frameLength = 60;
    EXPECT_FALSE(packetDriver.sendFrame(b));
    packetPool.giveBack(b);
    EXPECT_EQ(packetDriver.sendErrors, 1u);
}

// 732 bytes go to the ARP block and 15300 + 100 to the IP block. The remaining 500 are too few for
// an eleventh buffer of 1530, so the open succeeds with ten instead of failing.
TEST_F(StackTest, ShortDosMemoryGivesTenOfSixteenBuffersWithTheTwoWarnings)
{
    // The ARP block (4 x 158 + 100) and room for exactly ten 1530-byte IP buffers.
    open(1, 732 + 10 * 1530 + 100 + 500);
    ASSERT_TRUE(opened);
    EXPECT_EQ(packetDriver.ipQueue.buffers, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"Warning - running with less than recommended ",
                                             "number of network buffers (10 of 16)"}));
    for (int i = 0; i < 11; ++i)
        backend->inject(ipFrame("192.168.77.1", "192.168.77.2", 17, Bytes(8, 0)));
    // The limit follows the buffers really obtained: of eleven frames ten wait and one is refused.
    EXPECT_EQ(packetDriver.ipQueue.waiting(), 10u);
    EXPECT_EQ(packetDriver.ipQueue.refusals.load(), 1u);
}

TEST_F(StackTest, QueueCreationLimitsAndFailures)
{
    DriverQueue q;
    log.clear();
    ASSERT_TRUE(q.create(&packetDriver, 50, 1500));
    // 50 buffers are cut to what one block can hold: 65420 / 1530 rounds down to 42. The error is
    // logged, yet the creation succeeds.
    EXPECT_EQ(q.buffers, 65420 / 1530);
    EXPECT_LE(q.block.size, dosBlockLimit);
    EXPECT_EQ(log.front(), "Error - Too many packet buffers allocated");
    q.destroy();

    log.clear();
    // Less than one buffer of 1530 bytes, so nothing can be salvaged by asking for fewer and the
    // creation fails.
    setDosMemoryFree(1000);
    EXPECT_FALSE(q.create(&packetDriver, 16, 1500));
    EXPECT_EQ(q.buffers, 0);
    EXPECT_EQ(log, std::vector<std::string>{"Error - unable to allocate network buffers"});
    // Restores ample memory for whatever runs next.
    setDosMemoryFree(400 * 1024);
}

// The open driver already holds a slot for ARP and one for IP, so two more bindings use up the
// table and the next gets -1.
TEST_F(StackTest, QueueSlotsRunOut)
{
    DriverQueue a, b, c;
    ASSERT_TRUE(a.create(&packetDriver, 2, 64));
    ASSERT_TRUE(b.create(&packetDriver, 2, 64));
    ASSERT_TRUE(c.create(&packetDriver, 2, 64));
    a.handle = packetDriver.bindType(a, 0x8035);
    b.handle = packetDriver.bindType(b, 0x1234);
    EXPECT_NE(a.handle.load(), -1);
    EXPECT_NE(b.handle.load(), -1);
    log.clear();
    EXPECT_EQ(packetDriver.bindType(c, 0x4321), -1);
    EXPECT_EQ(log, std::vector<std::string>{"Error - No packet queue slots left"});
    packetDriver.releaseType(a);
    c.handle = packetDriver.bindType(c, 0x4321);
    EXPECT_NE(c.handle.load(), -1) << "a released slot is free again";
    // The queues are locals, so their types are released before they go out of scope and the
    // driver could still deliver into them.
    packetDriver.releaseType(b);
    packetDriver.releaseType(c);
}

// Posting is guarded by the eventPosted flag: the first frame sets it and wakes the loop, later
// frames find it set and stay quiet, and an input step clears it. Without the clearing no further
// frame would wake the loop.
TEST_F(StackTest, WakeUpIsPostedOnceUntilAnInputStepTakesAFrame)
{
    int posts = 0;
    netEventHook = [&posts] { ++posts; };
    ASSERT_GE(packetDriver.eventFd(), 0);
    for (int i = 0; i < 3; ++i)
        backend->inject(ipFrame("192.168.77.1", "192.168.77.2", 17, Bytes(8, 0)));
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(eventPosted.load());
    // Polled with a timeout of 0, so the test reads the present state and never blocks.
    pollfd p{packetDriver.eventFd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 1) << "the message loop's wait is woken";
    // Takes one of the three frames. The flag is cleared although two still wait, so the next
    // arrival posts again.
    EXPECT_TRUE(ipInputStep());
    EXPECT_FALSE(eventPosted.load());
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "acknowledged: the wait sleeps again";
    backend->inject(ipFrame("192.168.77.1", "192.168.77.2", 17, Bytes(8, 0)));
    EXPECT_EQ(posts, 2);
    // Empties the queues, so that the step after the ARP frame really finds no IP frame.
    pollAll();
    // An ARP frame alone wakes the loop too; the step that finds no IP frame re-arms the post.
    backend->inject(arpFrame(2, kernelMac, "192.168.77.9", stackMac, "192.168.77.2", stackMac));
    EXPECT_EQ(posts, 3);
    EXPECT_FALSE(ipInputStep());
    backend->inject(ipFrame("192.168.77.1", "192.168.77.2", 17, Bytes(8, 0)));
    EXPECT_EQ(posts, 4) << "a frame after an ARP-only step must wake the loop again";
    // The hook refers to the local counter and must not outlive it.
    netEventHook = nullptr;
}

TEST_F(StackTest, PoolReserveKeepsTheLastBuffersForReception)
{
    std::vector<PacketBuffer *> held;
    // The argument is the number of buffers to leave untouched: from 16, take(2) succeeds 14
    // times. After that take(1) gets one more and take(0) the last.
    while (PacketBuffer *b = packetPool.take(2))
        held.push_back(b);
    EXPECT_EQ(held.size(), 14u);
    EXPECT_EQ(packetPool.take(1)->capacity >= 1514, true);
    PacketBuffer *last = packetPool.take(0);
    EXPECT_NE(last, nullptr);
    EXPECT_EQ(packetPool.take(0), nullptr);
    // A frame that finds the pool empty is dropped and counted, and the step still reports it.
    backend->inject(ipFrame("192.168.77.1", "192.168.77.2", 17, Bytes(8, 0)));
    const uint32_t dropped = packetDriver.framesDropped;
    // The frame leaves the queue even though there is no buffer to copy it to; otherwise it would
    // block its slot until the pool recovered.
    EXPECT_TRUE(ipInputStep());
    EXPECT_EQ(packetDriver.framesDropped, dropped + 1);
    EXPECT_EQ(packetDriver.ipQueue.waiting(), 0u);
}

TEST(StackPool, SpareBufferHoldsAControlSegment)
{
    PacketPool pool;
    ASSERT_TRUE(pool.fill(16, 1544));
    EXPECT_EQ(pool.total(), 16u);
    EXPECT_GE(pool.spare.capacity, 54 + 60);
    // giveBack has to recognise the spare, which is not one of the 16 and would otherwise raise
    // the count to 17.
    pool.giveBack(&pool.spare);
    EXPECT_EQ(pool.freeList.count, 16u) << "the spare never joins the free list";
}
