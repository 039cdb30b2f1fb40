#include "mail/smtp_reply.h"

bool smtpReplyIs(std::string_view reply, int code)
{
    size_t at = 0;
    while (at < reply.size() && reply[at] == ' ')
        ++at;
    long value = 0;
    size_t digits = 0;
    while (at < reply.size() && reply[at] >= '0' && reply[at] <= '9') {
        // A number of more digits than any code is no code.
        if (++digits > 9)
            return false;
        value = value * 10 + (reply[at] - '0');
        ++at;
    }
    return digits > 0 && value == code;
}
