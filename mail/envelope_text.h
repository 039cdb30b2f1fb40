#pragma once
// Texts of the user's that go into an SMTP envelope and the header lines of a mail.

#include <string>
#include <string_view>
#include <vector>

// The bare addresses of a comma-separated list ("a@x, b@y (Name)"), empty entries left out.
std::vector<std::string> recipientAddresses(std::string list);

// A header value or command argument from user input on one line: each CR or LF becomes a blank,
// so that no text typed into a field can start a header or a command of its own.
std::string oneLine(std::string_view text);
