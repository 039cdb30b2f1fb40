#pragma once
// The part every frame driver shares: the handle table of access_type, the local hardware
// address, and delivery of a received frame to its receiver with the two upcalls. Delivery runs
// in the backend's context: the thread whose wait found the device readable, or the caller for
// the test backend.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/dos/packet_driver_api.h"

class FrameBackend : public PacketDriverApi {
public:
    FrameBackend(uint8_t ifClass, std::string name);

    bool driverInfo(DriverInfo &info) override;
    int accessType(uint8_t ifClass, uint16_t ifType, uint8_t ifNumber, const uint8_t *type,
                   uint16_t typeLength, const RealModeCallback *receiver) override;
    bool releaseType(int handle) override;
    bool getAddress(int handle, uint8_t *buffer, uint16_t length) override;

    // Attach to the device and start receiving; false with `error` set when that fails.
    virtual bool start(std::string &error) { return true; }
    virtual void stop() {}

    uint8_t interfaceClass() const { return ifClass; }
    void setHardwareAddress(const uint8_t mac[6]);
    const uint8_t *hardwareAddress() const { return mac; }
    uint32_t framesNotDelivered() const { return undelivered; }

protected:
    // Hands one received frame to the receiver bound to its type. Frames no one takes are counted.
    void deliver(const uint8_t *frame, uint16_t length);
    // A received frame that never reached the receivers (a backend's own queue was full).
    void countUndelivered() { ++undelivered; }

    uint8_t ifClass;
    std::string driverName;
    uint8_t mac[6] = {0x02, 0x00, 0x00, 0x77, 0x00, 0x02};

private:
    struct Binding {
        bool used = false;
        uint8_t type[2] = {0, 0};
        uint16_t typeLength = 0;
        const RealModeCallback *receiver = nullptr;
    };
    static constexpr int bindingCount = 8;
    std::mutex bindLock;
    Binding bindings[bindingCount];
    std::atomic<uint32_t> undelivered{0};  // written by the driver thread, read by the stack
};

// "02:00:00:77:00:02" into six bytes; false when the text is not that shape.
bool parseHardwareAddress(const std::string &text, uint8_t mac[6]);
