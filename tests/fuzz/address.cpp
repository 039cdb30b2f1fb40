// parseAddress on arbitrary text: it always consumes something until the text is used up, and
// its results stay within their 255 characters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "news/address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    (void)displayName(text);
    (void)addressOf(text);
    while (!text.empty()) {
        size_t before = text.size();
        ParsedAddress a = parseAddress(text);
        if (text.size() >= before || a.name.size() > 255 || a.address.size() > 255)
            __builtin_trap();
        if (a.name.empty() && !a.address.empty())
            __builtin_trap();
    }
    return 0;
}
