#pragma once
// Judging an SMTP reply: by the number at its start.

#include <string_view>

constexpr int smtpGreetingCode = 220;
constexpr int smtpOkCode = 250;
constexpr int smtpDataCode = 354;
constexpr int smtpAuthOkCode = 235;
constexpr int smtpChallengeCode = 334;

// True when the number at the start of the reply (leading blanks skipped) is the code.
bool smtpReplyIs(std::string_view reply, int code);
