/*
 * Takes addresses off the front of the list one at a time through parseAddress, stopping once a
 * call leaves the list no shorter.
 */
#include "mail/envelope_text.h"

#include "news/address.h"

std::vector<std::string> recipientAddresses(std::string list)
{
    std::vector<std::string> out;
    while (!list.empty()) {
        size_t before = list.size();
        ParsedAddress entry = parseAddress(list);
        if (!entry.address.empty())
            out.push_back(entry.address);
        if (list.size() >= before)  // nothing taken: the rest is no address
            break;
    }
    return out;
}
