#pragma once
// From-style address texts: "addr (Name)", "Name <addr>", "\"Name\" <addr>", or lists of them
// separated by commas.

#include <string>
#include <string_view>

#include "core/text.h"

struct ParsedAddress {
    PString name, address;
};

// Takes the first address of the text off it (up to and including the first "," outside
// parentheses, quotes and angle brackets, and the blanks after it). A missing name is the address.
ParsedAddress parseAddress(std::string &text);

PString displayName(std::string_view text);
PString addressOf(std::string_view text);
