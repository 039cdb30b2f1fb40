#pragma once
// Header values taken from user input (a subject, a group list, a setting) go into a protocol line
// as they are: a line break inside one would end the header line there and let the rest pass for
// another header or command. Every such break becomes a blank.

#include <string>
#include <string_view>

std::string oneLineValue(std::string_view value);
