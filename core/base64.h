#pragma once
// Base64 (the standard alphabet, "=" padding) over byte strings.

#include <string>

std::string base64Encode(const std::string &bytes);
// Stops at the first "="; false when the text holds a character outside the alphabet.
bool base64Decode(const std::string &text, std::string &bytes);
