// Header lines (XHDR) of arbitrary bytes: the number is never negative, the value keeps at most 255
// characters and never starts with a blank, "(none)" is no value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "news/overview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    size_t at = 0;
    while (at <= text.size()) {
        size_t eol = text.find('\n', at);
        std::string_view line =
            std::string_view(text).substr(at, eol == std::string::npos ? std::string::npos : eol - at);
        HeaderLine h = parseHeaderLine(line);
        if (h.number < 0 || h.value.size() > 255 || (!h.value.empty() && h.value[0] == ' '))
            __builtin_trap();
        if (xhdrValue(h.value).size() > h.value.size() || (h.value == "(none)" && !xhdrValue(h.value).empty()))
            __builtin_trap();
        if (eol == std::string::npos)
            break;
        at = eol + 1;
    }
    return 0;
}
