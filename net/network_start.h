#pragma once
#include <string>

// Brings the stack up with the myip text; the caller sets networkUp to the result.
bool networkStart(const std::string &myip);
// Releases the buffers, closes the driver, empties reassembly; clears networkUp.
void networkStop();
