#pragma once
// The recipients of a mail as its envelope names them.

#include <string>
#include <vector>

// The bare addresses of a comma-separated list ("a@x, b@y (Name)"), empty entries left out.
std::vector<std::string> recipientAddresses(std::string list);
