#pragma once
// UDP header: source port, destination port, length (header and data), checksum. The data is
// what the length field says, clipped to the span.

#include "net/wire/header_view.h"

template <class Byte = uint8_t>
class UdpHeader : public HeaderView<Byte, 8> {
    using Base = HeaderView<Byte, 8>;

public:
    explicit UdpHeader(std::span<Byte> datagram) : Base(datagram) {}

    uint16_t sourcePort() const { return this->field16(0); }
    uint16_t destinationPort() const { return this->field16(2); }
    uint16_t length() const { return this->field16(4); }
    uint16_t checksum() const { return this->field16(6); }
    // Header and data as the length field says (clipped to the span).
    std::span<Byte> datagram() const { return this->range(0, length()); }
    std::span<Byte> payload() const { return this->range(8, length()); }
    // Everything after the header up to the end of the span: room to build the data in.
    std::span<Byte> afterHeader() const { return this->range(8, this->bytes().size()); }

    void setSourcePort(uint16_t v) const requires Base::writable { this->setField16(0, v); }
    void setDestinationPort(uint16_t v) const requires Base::writable { this->setField16(2, v); }
    void setLength(uint16_t v) const requires Base::writable { this->setField16(4, v); }
    void setChecksum(uint16_t v) const requires Base::writable { this->setField16(6, v); }
};
