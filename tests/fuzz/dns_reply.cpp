// Input: a DNS reply as it would arrive. Both answer types are read from it, and a name is
// decoded from every offset, so every length and pointer check is reached.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "net/services/dns_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > dnsMessageMax)
        size = dnsMessageMax;
    const std::span<const uint8_t> reply(data, size);
    DnsAnswer answer;
    readDnsAnswer(reply, dnsTypeAddress, answer);
    readDnsAnswer(reply, dnsTypePointer, answer);
    if (answer.name.size() > 255)
        __builtin_trap();
    for (size_t at = 0; at < size; ++at) {
        size_t p = at;
        std::string name;
        if (readDnsName(reply, p, name) && (p > size || name.size() > 255))
            __builtin_trap();
    }
    return 0;
}
