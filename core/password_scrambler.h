#pragma once
// The keyless scrambler of the passwords in NEWS.PRM, and the password's form in the file.

#include <string>

std::string scrambleText(const std::string &text);
std::string unscrambleText(const std::string &text);

// The password as the file holds it (between the quotes) and back. A password made only of
// characters 32..126 is scrambled as it is; any other byte makes the whole password stored as
// character 127 followed by its base64 form, scrambled the same way, so it is never in the clear
// and still survives a save and a reload.
std::string passwordFileText(const std::string &password);
std::string passwordFromFileText(const std::string &text);
