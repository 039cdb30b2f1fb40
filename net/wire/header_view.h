#pragma once
// The common form of the header views. A view is made from a byte span and is valid only when the
// span holds the whole header; an invalid view reads every field as 0 and writes nothing, so a
// short buffer can never be read past its end. Fields are read and written by name in network
// order. A view over const bytes only reads (its setters do not exist).
//
// A new header is a class template over the byte type, derived from HeaderView<Byte, length>,
// whose named accessors call the field helpers below with the field's offset.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "core/text.h"
#include "net/wire/network_order.h"

using HardwareAddress = std::array<uint8_t, 6>;

template <class Byte, std::size_t HeaderLength>
class HeaderView {
    static_assert(std::is_same_v<std::remove_const_t<Byte>, uint8_t>, "a view is over bytes");

public:
    static constexpr std::size_t headerLength = HeaderLength;
    static constexpr bool writable = !std::is_const_v<Byte>;

    bool valid() const { return first != nullptr; }
    // All the bytes the view was made from (empty when it is not valid).
    std::span<Byte> bytes() const { return {first, count}; }

protected:
    // `fits` lets a header of variable length refuse a span its own length field overruns.
    explicit HeaderView(std::span<Byte> s, bool fits = true)
        : first(fits && s.size() >= HeaderLength ? s.data() : nullptr), count(first ? s.size() : 0)
    {
    }

    // The bytes from `at` to `end` (clipped to the span); empty when the view is not valid.
    std::span<Byte> range(std::size_t at, std::size_t end) const
    {
        if (end > count)
            end = count;
        if (!first || at >= end)
            return {};
        return {first + at, end - at};
    }

    uint8_t field8(std::size_t at) const { return first ? first[at] : 0; }
    uint16_t field16(std::size_t at) const { return first ? get16(first + at) : 0; }
    IpAddress fieldAddress(std::size_t at) const { return first ? getAddress(first + at) : 0; }
    HardwareAddress fieldHardware(std::size_t at) const
    {
        HardwareAddress a{};
        if (first)
            std::memcpy(a.data(), first + at, a.size());
        return a;
    }

    void setField8(std::size_t at, uint8_t v) const
        requires writable
    {
        if (first)
            first[at] = v;
    }
    void setField16(std::size_t at, uint16_t v) const
        requires writable
    {
        if (first)
            put16(first + at, v);
    }
    void setFieldAddress(std::size_t at, IpAddress v) const
        requires writable
    {
        if (first)
            putAddress(first + at, v);
    }
    void setFieldHardware(std::size_t at, std::span<const uint8_t, 6> v) const
        requires writable
    {
        if (first)
            std::memcpy(first + at, v.data(), v.size());
    }

private:
    Byte *first;
    std::size_t count;
};
