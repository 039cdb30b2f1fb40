#pragma once
// Host resolution for the connection's clients: a dotted-decimal address or a host name looked up
// through the host's resolver, with the domain suffixes of the network configuration.

#include <cstdint>
#include <string>

#include "core/text.h"

// A dotted-decimal address (any text that starts with a digit; never looked up) or a host name,
// optionally followed by ":" and a decimal port. The address is written (0 when nothing was
// found); the port only when the text has a port part.
void resolveHost(const std::string &hostText, IpAddress &address, uint16_t &port);
