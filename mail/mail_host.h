#pragma once
// Opening the connection to a mail server, with the status lines the user follows it by.

#include <cstdint>
#include <string>

#include "net/connection/tcp_connection.h"

// "Looking up HOST", the lookup, "Connecting to KIND host HOST (a.b.c.d)", the open, and on
// success "Connected to ..." (kind is "SMTP" or "POP"). The port changes when the host text
// names one. False when the host is unknown or the open fails.
bool openMailHost(TcpConnection &connection, const std::string &host, const char *kind, uint16_t &port);
