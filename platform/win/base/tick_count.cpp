#include "platform/win/base/tick_count.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

uint32_t realTicks()
{
    using namespace std::chrono;
    static const auto origin = steady_clock::now();
    static const uint32_t start = [] {
        const char *v = std::getenv("NORVANE_CLOCK_START");
        if (v)
            return static_cast<uint32_t>(std::strtoull(v, nullptr, 10));
        // As a system tick count does, count from the machine's start: values taken from the
        // count (TCP's initial sequence numbers) then differ from one run of the program to the
        // next, so that a new connection from the same port is not mistaken for the last one.
        timespec t{};
        ::clock_gettime(CLOCK_BOOTTIME, &t);
        return static_cast<uint32_t>(static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u);
    }();
    auto ms = duration_cast<milliseconds>(steady_clock::now() - origin).count();
    return start + static_cast<uint32_t>(ms);
}

std::function<uint32_t()> &source()
{
    static std::function<uint32_t()> s;
    return s;
}

} // namespace

uint32_t getTickCount()
{
    auto &s = source();
    return s ? s() : realTicks();
}

uint32_t msUntil(uint32_t deadline)
{
    int32_t d = static_cast<int32_t>(deadline - getTickCount());
    return d > 0 ? static_cast<uint32_t>(d) : 0;
}

void setTickSource(std::function<uint32_t()> s) { source() = std::move(s); }
