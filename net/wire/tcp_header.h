#pragma once
// TCP header: source port, destination port, sequence number, acknowledgment number, data offset
// in words, flags, window, checksum, urgent pointer, then options up to the data offset. A view
// refuses a span shorter than 20 bytes, a data offset below 5 words and one beyond the span.

#include "net/wire/header_view.h"

enum TcpFlag : uint8_t {
    tcpFin = 0x01,
    tcpSyn = 0x02,
    tcpRst = 0x04,
    tcpPsh = 0x08,
    tcpAck = 0x10,
    tcpUrg = 0x20,
};

template <class Byte = uint8_t>
class TcpHeader : public HeaderView<Byte, 20> {
    using Base = HeaderView<Byte, 20>;

    static bool lengthFits(std::span<Byte> s)
    {
        if (s.size() < 20)
            return false;
        const std::size_t words = s[12] >> 4;
        return words >= 5 && words * 4 <= s.size();
    }

public:
    explicit TcpHeader(std::span<Byte> segment) : Base(segment, lengthFits(segment)) {}

    uint16_t sourcePort() const { return this->field16(0); }
    uint16_t destinationPort() const { return this->field16(2); }
    uint32_t sequence() const { return field32(4); }
    uint32_t acknowledgment() const { return field32(8); }
    std::size_t headerLength() const { return (this->field8(12) >> 4) * 4u; }
    uint8_t flags() const { return this->field8(13) & 0x3F; }
    uint16_t window() const { return this->field16(14); }
    uint16_t checksum() const { return this->field16(16); }
    uint16_t urgentPointer() const { return this->field16(18); }
    std::span<Byte> options() const { return this->range(20, headerLength()); }
    // Everything after the header up to the end of the span.
    std::span<Byte> payload() const { return this->range(headerLength(), this->bytes().size()); }

    void setSourcePort(uint16_t v) const requires Base::writable { this->setField16(0, v); }
    void setDestinationPort(uint16_t v) const requires Base::writable { this->setField16(2, v); }
    void setSequence(uint32_t v) const requires Base::writable { setField32(4, v); }
    void setAcknowledgment(uint32_t v) const requires Base::writable { setField32(8, v); }
    void setHeaderLength(std::size_t bytes) const requires Base::writable
    {
        this->setField8(12, static_cast<uint8_t>((bytes / 4) << 4));
    }
    void setFlags(uint8_t v) const requires Base::writable { this->setField8(13, v); }
    void setWindow(uint16_t v) const requires Base::writable { this->setField16(14, v); }
    void setChecksum(uint16_t v) const requires Base::writable { this->setField16(16, v); }
    void setUrgentPointer(uint16_t v) const requires Base::writable { this->setField16(18, v); }

private:
    uint32_t field32(std::size_t at) const
    {
        return static_cast<uint32_t>(this->field16(at)) << 16 | this->field16(at + 2);
    }
    void setField32(std::size_t at, uint32_t v) const requires Base::writable
    {
        this->setField16(at, static_cast<uint16_t>(v >> 16));
        this->setField16(at + 2, static_cast<uint16_t>(v));
    }
};
