#pragma once
// IPv4 header: version and header length in words, type of service, total length,
// identification, flags and fragment offset, time to live, protocol, header checksum, source and
// destination address, then options up to the header length. A view refuses a span shorter than
// 20 bytes, a header length below 5 words and one that reaches beyond the span.

#include "net/wire/header_view.h"

enum IpProtocol : uint8_t {
    ipProtocolIcmp = 1,
    ipProtocolTcp = 6,
    ipProtocolUdp = 17,
};

template <class Byte = uint8_t>
class Ipv4Header : public HeaderView<Byte, 20> {
    using Base = HeaderView<Byte, 20>;

    static bool lengthFits(std::span<Byte> s)
    {
        if (s.size() < 20)
            return false;
        const std::size_t words = s[0] & 0x0F;
        return words >= 5 && words * 4 <= s.size();
    }

public:
    static constexpr uint16_t dontFragment = 0x4000;
    static constexpr uint16_t moreFragments = 0x2000;
    static constexpr uint16_t offsetMask = 0x1FFF;

    explicit Ipv4Header(std::span<Byte> datagram) : Base(datagram, lengthFits(datagram)) {}

    // A fresh header without options in `datagram` (which may hold anything yet): its first byte
    // is set to version 4, 5 words. Not valid when the span is shorter than 20 bytes.
    static Ipv4Header fresh(std::span<Byte> datagram) requires Base::writable
    {
        if (datagram.size() >= 20)
            datagram[0] = 0x45;
        return Ipv4Header(datagram);
    }

    uint8_t version() const { return this->field8(0) >> 4; }
    // In bytes: the length field times 4.
    std::size_t headerLength() const { return (this->field8(0) & 0x0Fu) * 4u; }
    uint8_t typeOfService() const { return this->field8(1); }
    uint16_t totalLength() const { return this->field16(2); }
    uint16_t identification() const { return this->field16(4); }
    uint16_t flagsAndOffset() const { return this->field16(6); }
    bool hasMoreFragments() const { return flagsAndOffset() & moreFragments; }
    // In 8-byte units.
    uint16_t fragmentOffset() const { return flagsAndOffset() & offsetMask; }
    bool isFragment() const { return hasMoreFragments() || fragmentOffset() != 0; }
    uint8_t timeToLive() const { return this->field8(8); }
    uint8_t protocol() const { return this->field8(9); }
    uint16_t headerChecksum() const { return this->field16(10); }
    IpAddress source() const { return this->fieldAddress(12); }
    IpAddress destination() const { return this->fieldAddress(16); }

    // The header with its options, as the header length says.
    std::span<Byte> header() const { return this->range(0, headerLength()); }
    // Header and data as the total length says (clipped to the span).
    std::span<Byte> datagram() const { return this->range(0, totalLength()); }
    // The data as the total length says (clipped to the span).
    std::span<Byte> payload() const { return this->range(headerLength(), totalLength()); }
    // Everything after the header up to the end of the span: room to build the data in.
    std::span<Byte> afterHeader() const { return this->range(headerLength(), this->bytes().size()); }

    // Header length in bytes, a multiple of 4 from 20 to 60; the version stays 4.
    void setHeaderLength(std::size_t bytes) const requires Base::writable
    {
        this->setField8(0, static_cast<uint8_t>(0x40 | ((bytes / 4) & 0x0F)));
    }
    void setTypeOfService(uint8_t v) const requires Base::writable { this->setField8(1, v); }
    void setTotalLength(uint16_t v) const requires Base::writable { this->setField16(2, v); }
    void setIdentification(uint16_t v) const requires Base::writable { this->setField16(4, v); }
    void setFlagsAndOffset(uint16_t v) const requires Base::writable { this->setField16(6, v); }
    void setTimeToLive(uint8_t v) const requires Base::writable { this->setField8(8, v); }
    void setProtocol(uint8_t v) const requires Base::writable { this->setField8(9, v); }
    void setHeaderChecksum(uint16_t v) const requires Base::writable { this->setField16(10, v); }
    void setSource(IpAddress a) const requires Base::writable { this->setFieldAddress(12, a); }
    void setDestination(IpAddress a) const requires Base::writable { this->setFieldAddress(16, a); }
};
