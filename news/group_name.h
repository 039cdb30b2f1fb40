#pragma once
// A group's name. A database holds names by the hundred thousand and most are short: a name of up
// to 31 characters lives inside the entry itself, so loading one costs no allocation; a longer one
// has a block of its own. It takes the size a std::string takes, so an entry costs what it did.

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

class GroupName {
public:
    GroupName() { std::memset(bytes, 0, sizeof bytes); }
    GroupName(std::string_view text) { set(text); }
    GroupName(const std::string &text) : GroupName(std::string_view(text)) {}
    GroupName(const char *text) : GroupName(std::string_view(text)) {}
    GroupName(const GroupName &other) : GroupName(other.view()) {}
    GroupName(GroupName &&other) noexcept
    {
        std::memcpy(bytes, other.bytes, sizeof bytes);
        other.bytes[tagAt] = 0;
    }
    ~GroupName() { drop(); }

    GroupName &operator=(std::string_view text);
    GroupName &operator=(const std::string &text) { return *this = std::string_view(text); }
    GroupName &operator=(const char *text) { return *this = std::string_view(text); }
    GroupName &operator=(const GroupName &other) { return *this = other.view(); }
    GroupName &operator=(GroupName &&other) noexcept
    {
        if (this != &other) {
            drop();
            std::memcpy(bytes, other.bytes, sizeof bytes);
            other.bytes[tagAt] = 0;
        }
        return *this;
    }

    const char *data() const { return outside() ? far().text : bytes; }
    size_t size() const { return outside() ? far().size : uint8_t(bytes[tagAt]); }
    bool empty() const { return size() == 0; }
    std::string_view view() const { return {data(), size()}; }
    operator std::string_view() const { return view(); }
    operator std::string() const { return std::string(view()); }

    int compare(std::string_view other) const { return view().compare(other); }
    // As the other, without a call for two names kept inside: the neighbours of a sorted file are
    // compared at each line it loads.
    int compare(const GroupName &other) const
    {
#ifdef __SSE2__
        if (!outside() && !other.outside()) {
            // The first byte that differs decides when it lies within the shorter name; what
            // follows a name in its room does not count.
            __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
            __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 16));
            __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(other.bytes));
            __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(other.bytes + 16));
            uint32_t same = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a0, b0))) |
                            uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a1, b1))) << 16;
            size_t n = size(), m = other.size(), shorter = n < m ? n : m;
            size_t at = size_t(std::countr_zero(~same));
            if (at < shorter)
                return int(uint8_t(bytes[at])) - int(uint8_t(other.bytes[at]));
            return n < m ? -1 : n > m ? 1 : 0;
        }
#endif
        return view().compare(other.view());
    }
    bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }
    size_t find(std::string_view s, size_t from = 0) const { return view().find(s, from); }
    size_t find(char c, size_t from = 0) const { return view().find(c, from); }

    friend bool operator==(const GroupName &a, std::string_view b) { return a.view() == b; }
    friend std::strong_ordering operator<=>(const GroupName &a, std::string_view b) { return a.view() <=> b; }
    friend std::string operator+(const GroupName &a, std::string_view b)
    {
        std::string s;
        s.reserve(a.size() + b.size());
        s.append(a.view()).append(b);
        return s;
    }
    friend std::string operator+(std::string_view a, const GroupName &b)
    {
        std::string s;
        s.reserve(a.size() + b.size());
        s.append(a).append(b.view());
        return s;
    }

private:
    static constexpr size_t inside = 31;           // the longest name kept in the entry
    static constexpr size_t tagAt = inside;        // the inside length, or farTag
    static constexpr uint8_t farTag = 0xFF;
    struct Far {
        char *text;
        size_t size;
    };

    bool outside() const { return uint8_t(bytes[tagAt]) == farTag; }
    Far far() const
    {
        Far f;
        std::memcpy(&f, bytes, sizeof f);
        return f;
    }
    void set(std::string_view text)
    {
        if (text.size() > inside)
            return setFar(text);
        std::memset(bytes, 0, sizeof bytes);
        std::memcpy(bytes, text.data(), text.size());
        bytes[tagAt] = char(text.size());
    }
    void setFar(std::string_view text);
    void drop();

    alignas(char *) char bytes[32];
};

static_assert(sizeof(GroupName) == sizeof(std::string), "an entry costs what it did");

std::ostream &operator<<(std::ostream &out, const GroupName &name);
