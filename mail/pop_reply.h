#pragma once
// Judging a POP3 reply and the header lines that mark a message read.

#include <string_view>

// A reply succeeds when its first blank-delimited word is exactly "+OK".
bool popReplyOk(std::string_view reply);
// The number after "+OK" of a STAT reply (0 when there is none, never negative).
long popMessageCount(std::string_view reply);

// True when a header line (any letter case) marks the message as read.
bool popReadMark(std::string_view line);
