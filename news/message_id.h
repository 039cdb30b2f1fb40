#pragma once
// Message identifiers for posted articles, cancel messages, attachment parts and sent mail:
// "<" + user + "." + counter + "." + seed in eight upper-case hexadecimal digits + "@" + site + ">".
// The counter lives in NEWS.ID in the mail directory and only grows: it is read and rewritten under
// an exclusive lock, and the new value replaces the old one in place without the file ever being
// empty, so neither a second program nor a crash in the middle hands out a number twice.

#include <cstdint>
#include <string>

inline constexpr const char *messageIdFileName = "NEWS.ID";

// Takes the next number of the counter file: its first number plus 1 (a missing or unreadable file
// counts as 0). When the file cannot be written the number is given but not kept.
int32_t nextMessageNumber(const std::string &counterPath);

// The identifier for a seed; a seed of 0 is replaced by the tick count. Uses settings.user,
// settings.site and NEWS.ID in settings.mailDirectory.
std::string newMessageId(uint32_t seed);

// The text of an identifier, without touching the counter file.
std::string formatMessageId(const std::string &user, int32_t number, uint32_t seed, const std::string &site);
