/*
 * Reads and writes the 8-byte ICMP header in place over a message's bytes. The checksum is only
 * stored here; whoever builds a message computes it once the other fields and the data are set.
 */
#pragma once
// ICMP header: type, code, checksum, and for echo messages identifier and sequence number.

#include "net/wire/header_view.h"

enum IcmpType : uint8_t {
    icmpTypeEchoReply = 0,
    icmpTypeEchoRequest = 8,
};

template <class Byte = uint8_t>
class IcmpHeader : public HeaderView<Byte, 8> {
    using Base = HeaderView<Byte, 8>;

public:
    explicit IcmpHeader(std::span<Byte> message) : Base(message) {}

    // Gives 0 for a view that is not valid, the same as icmpTypeEchoReply, so valid() has to be
    // tested first.
    uint8_t type() const { return this->field8(0); }
    uint8_t code() const { return this->field8(1); }
    uint16_t checksum() const { return this->field16(2); }
    uint16_t identifier() const { return this->field16(4); }
    uint16_t sequence() const { return this->field16(6); }
    // Runs to the end of the span, so the view must be made from exactly the ICMP message.
    std::span<Byte> payload() const { return this->range(8, this->bytes().size()); }

    void setType(uint8_t v) const requires Base::writable { this->setField8(0, v); }
    void setCode(uint8_t v) const requires Base::writable { this->setField8(1, v); }
    void setChecksum(uint16_t v) const requires Base::writable { this->setField16(2, v); }
    void setIdentifier(uint16_t v) const requires Base::writable { this->setField16(4, v); }
    void setSequence(uint16_t v) const requires Base::writable { this->setField16(6, v); }
};
