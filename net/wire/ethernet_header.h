#pragma once
// Ethernet header: destination (6), source (6), type (2). On SLIP the stack keeps these 14 bytes
// in every buffer without sending or receiving them.

#include "net/wire/header_view.h"

enum EtherType : uint16_t {
    etherTypeIp = 0x0800,
    etherTypeArp = 0x0806,
    etherTypeRarp = 0x8035,
};

inline constexpr HardwareAddress broadcastHardware = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

template <class Byte = uint8_t>
class EthernetHeader : public HeaderView<Byte, 14> {
    using Base = HeaderView<Byte, 14>;

public:
    explicit EthernetHeader(std::span<Byte> frame) : Base(frame) {}

    HardwareAddress destination() const { return this->fieldHardware(0); }
    HardwareAddress source() const { return this->fieldHardware(6); }
    uint16_t type() const { return this->field16(12); }
    // What follows the header: the IP datagram or the ARP packet.
    std::span<Byte> payload() const { return this->range(14, this->bytes().size()); }

    void setDestination(std::span<const uint8_t, 6> a) const requires Base::writable { this->setFieldHardware(0, a); }
    void setSource(std::span<const uint8_t, 6> a) const requires Base::writable { this->setFieldHardware(6, a); }
    void setType(uint16_t t) const requires Base::writable { this->setField16(12, t); }
};
