// SMTP replies and recipient lists of arbitrary bytes. A reply is judged a code only when, after
// leading blanks, its digits spell exactly that number; a recipient list always comes apart in
// finitely many steps into non-empty addresses that carry no line break when the list had none.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mail/envelope_text.h"
#include "mail/smtp_reply.h"
#include "news/header_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    int code = data[0] * 4 + data[1] % 4;  // 0..1023, the real codes among them
    std::string text(reinterpret_cast<const char *>(data + 2), size - 2);

    size_t at = text.find_first_not_of(' ');
    std::string digits = at == std::string::npos ? "" : text.substr(at, text.find_first_not_of("0123456789", at) - at);
    bool expected = !digits.empty() && digits.size() <= 9 && std::stol(digits) == code;
    if (smtpReplyIs(text, code) != expected)
        __builtin_trap();

    std::string flat = oneLineValue(text);
    if (flat.size() != text.size() || flat.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        __builtin_trap();
    for (const std::string &address : recipientAddresses(flat))
        if (address.empty() || address.find_first_of("\r\n") != std::string::npos)
            __builtin_trap();
    return 0;
}
