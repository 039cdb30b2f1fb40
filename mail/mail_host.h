#pragma once
// Opening the connection to a mail server, with the status lines the user follows it by, and
// TLS on it: from the first byte, or after the protocol's own STARTTLS step.

#include <cstdint>
#include <string>

#include "core/settings.h"
#include "net/connection/tcp_connection.h"

// "Looking up HOST", the lookup, "Connecting to KIND host HOST (a.b.c.d)", the open, and on
// success "Connected to ..." (kind is "SMTP" or "POP"). The port changes when the host text
// names one. With TlsMode::tls the connection goes to tlsPort unless the host text names a port,
// and the session starts before anything is read. False when the host is unknown, the open fails
// or the session does not start (its error has been told through errorHook).
bool openMailHost(TcpConnection &connection, const std::string &host, const char *kind, uint16_t &port,
                  TlsMode mode = TlsMode::plain, uint16_t tlsPort = 0);

// Starts TLS on the open connection: the server's certificate must be trusted (the system's
// store, or tls-ca-file) and carry the name or address of the host text. A failure is told
// through errorHook; the connection must then carry nothing more.
bool startMailTls(TcpConnection &connection, const std::string &host);
