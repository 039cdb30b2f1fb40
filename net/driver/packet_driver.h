#pragma once
// The bottom of the stack: finds a virtual packet driver at vectors 0x60..0x7F, binds the types
// the stack needs, receives frames through the receiver upcall into DOS-memory queues and sends
// frames synchronously. It knows no protocol: the layers above take frames from its queues and
// hand it frames to send (IP input serves ARP's queue, IP output asks ARP for next hops).

#include <atomic>
#include <cstdint>
#include <functional>

#include "core/text.h"
#include "net/driver/driver_queue.h"
#include "net/driver/packet_pool.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/packet_driver_api.h"

class PacketDriver {
public:
    PacketDriver();
    virtual ~PacketDriver() = default;

    uint8_t vector = 0;  // driver in use; 0 = none
    std::atomic<uint32_t> framesReceived{0};
    std::atomic<uint32_t> framesDropped{0};
    uint32_t framesSent = 0;
    uint32_t sendErrors = 0;
    std::atomic<uint32_t> bytesReceived{0};
    uint32_t bytesSent = 0;
    DriverQueue ipQueue;
    bool slip = false;
    uint8_t interfaceClass = 1;
    const RealModeCallback *receiver = nullptr;

    virtual bool openDriver();
    virtual void closeDriver();
    virtual bool sendFrame(PacketBuffer *buffer);
    // The oldest IP frame copied into a pool buffer, or null. `taken` tells whether a frame was
    // taken from the queue (it is dropped when the pool has no buffer).
    virtual PacketBuffer *receiveFrame(PacketPool &pool, bool *taken = nullptr);
    virtual void acknowledgeEvent();
    virtual DosBlock allocDosMemory(uint32_t size);
    virtual void freeDosMemory(DosBlock &block);
    virtual int bindType(DriverQueue &queue, uint16_t type);
    virtual void releaseType(DriverQueue &queue);
    // Gives true on error (carry from send_pkt).
    virtual bool transmit(uint8_t *frame, uint16_t length);

    // Bound to type 0x0806 at open on Ethernet (get_address needs a handle); ARP reads it.
    DriverQueue arpQueue;
    PacketDriverApi *api = nullptr;

    // The descriptor the message loop waits on; readable while a wake-up is posted.
    int eventFd() const { return wakeFd; }

    static void receiverUpcall(void *context, ReceiverCall &regs);

private:
    DriverQueue *findQueue(uint16_t handle);
    bool postNetEvent();

    static constexpr int slotCount = 4;
    std::atomic<DriverQueue *> slots[slotCount];
    int wakeFd = -1;
};

extern PacketDriver packetDriver;
extern uint8_t localEthernet[6];
extern std::atomic<bool> eventPosted;
// Called in the driver's context when a wake-up is posted ("norvane_netevent"): the thread whose
// wait took the frame, or a backend's own thread. The application connects it to a thread-safe
// posted event. May be empty.
extern std::function<void()> netEventHook;
