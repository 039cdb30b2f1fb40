/*
 * Judges replies and header lines by their leading text alone.
 */
#include "mail/pop_reply.h"

#include <string>

#include "core/text.h"

// Without a blank the whole reply is compared: a bare "+OK" passes, "+OKAY" fails.
bool popReplyOk(std::string_view reply) { return reply.substr(0, reply.find(' ')) == "+OK"; }

long popMessageCount(std::string_view reply)
{
    if (!popReplyOk(reply))
        return 0;
    std::string rest(reply.substr(3));
    long n = takeInteger(rest);
    return n < 0 ? 0 : n;
}

bool popReadMark(std::string_view line) { return lowerCase(line.substr(0, 10)) == "status: ro"; }
