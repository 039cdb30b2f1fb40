// parseHeaderDate on arbitrary text, and the calendar routines on the numbers it yields.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "news/calendar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    int32_t t = parseHeaderDate(text);
    int m, d, y;
    calendarDate(t, m, d, y);
    if (size >= 12) {
        int32_t v[3];
        std::memcpy(v, data, sizeof v);
        (void)julianDay(v[0], v[1], v[2]);
    }
    return 0;
}
