#pragma once
// The published packet driver interface as a frame driver offers it: driver_info (1), access_type (2),
// release_type (3), send_pkt (4), get_address (6), and the receiver upcall that the driver makes
// twice per frame from its own context (AX = 0: give me a buffer for CX bytes; AX = 1: the frame
// has been copied).

#include <cstdint>
#include <string>

struct DriverInfo {
    uint16_t version = 0;
    uint8_t ifClass = 0;      // 1 Ethernet (Blue book), 6 SLIP
    uint16_t ifType = 0;
    uint8_t ifNumber = 0;
    uint8_t functionality = 1;
    std::string name;
};

// The registers of one receiver call. On the first call the receiver sets esdi to where the
// frame is to be copied, or to null to refuse it.
struct ReceiverCall {
    uint16_t ax = 0;
    uint16_t bx = 0;          // handle from access_type
    uint16_t cx = 0;          // frame length
    uint8_t *esdi = nullptr;
};

using ReceiverProcedure = void (*)(void *context, ReceiverCall &regs);

// A real-mode callback: what a driver is given as its receiver.
struct RealModeCallback {
    ReceiverProcedure procedure = nullptr;
    void *context = nullptr;
    bool inUse = false;
};

class PacketDriverApi {
public:
    virtual ~PacketDriverApi() = default;
    // Carry clear gives true (AL = 0xFF is reported as false too).
    virtual bool driverInfo(DriverInfo &info) = 0;
    // Gives the handle, or -1 (carry set). typeLength 0 binds every frame.
    virtual int accessType(uint8_t ifClass, uint16_t ifType, uint8_t ifNumber, const uint8_t *type,
                           uint16_t typeLength, const RealModeCallback *receiver) = 0;
    virtual bool releaseType(int handle) = 0;
    // Returns once the driver has taken the frame; false = carry.
    virtual bool sendPkt(const uint8_t *frame, uint16_t length) = 0;
    virtual bool getAddress(int handle, uint8_t *buffer, uint16_t length) = 0;
};
