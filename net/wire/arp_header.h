/*
 * Gives named access to the fields of an ARP or RARP packet lying in a buffer, with the byte order
 * and the length check left to HeaderView. Nothing is filled in or verified here: a sender sets
 * each field, and a receiver tests valid() and the type and length fields before using the
 * addresses.
 */
#pragma once
// ARP and RARP packet (after the Ethernet header), for Ethernet hardware and IPv4: hardware type
// (2), protocol type (2), hardware length (1), protocol length (1), operation (2), sender hardware
// (6) and protocol (4) address, target hardware (6) and protocol (4) address.

#include "net/wire/header_view.h"

// A view that is not valid reads operation 0, which matches none of these.
enum ArpOperation : uint16_t {
    arpOpRequest = 1,
    arpOpReply = 2,
    rarpOpRequest = 3,
    rarpOpReply = 4,
};

// The offsets are fixed for 6-byte hardware and 4-byte protocol addresses, 8 + 6 + 4 + 6 + 4 = 28
// bytes, whatever the packet's own length fields say.
template <class Byte = uint8_t>
class ArpHeader : public HeaderView<Byte, 28> {
    using Base = HeaderView<Byte, 28>;

public:
    explicit ArpHeader(std::span<Byte> packet) : Base(packet) {}

    uint16_t hardwareType() const { return this->field16(0); }
    uint16_t protocolType() const { return this->field16(2); }
    uint8_t hardwareLength() const { return this->field8(4); }
    uint8_t protocolLength() const { return this->field8(5); }
    uint16_t operation() const { return this->field16(6); }
    // Returns a copy, so it can be kept while the same packet is rewritten into a reply.
    HardwareAddress senderHardware() const { return this->fieldHardware(8); }
    IpAddress senderProtocol() const { return this->fieldAddress(14); }
    HardwareAddress targetHardware() const { return this->fieldHardware(18); }
    IpAddress targetProtocol() const { return this->fieldAddress(24); }

    void setHardwareType(uint16_t v) const requires Base::writable { this->setField16(0, v); }
    void setProtocolType(uint16_t v) const requires Base::writable { this->setField16(2, v); }
    void setHardwareLength(uint8_t v) const requires Base::writable { this->setField8(4, v); }
    void setProtocolLength(uint8_t v) const requires Base::writable { this->setField8(5, v); }
    void setOperation(uint16_t v) const requires Base::writable { this->setField16(6, v); }
    void setSenderHardware(std::span<const uint8_t, 6> a) const requires Base::writable { this->setFieldHardware(8, a); }
    void setSenderProtocol(IpAddress a) const requires Base::writable { this->setFieldAddress(14, a); }
    void setTargetHardware(std::span<const uint8_t, 6> a) const requires Base::writable { this->setFieldHardware(18, a); }
    void setTargetProtocol(IpAddress a) const requires Base::writable { this->setFieldAddress(24, a); }
};
