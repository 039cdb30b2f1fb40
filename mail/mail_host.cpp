#include "mail/mail_host.h"

#include "core/busy.h"
#include "core/status.h"
#include "core/text.h"
#include "net/connection/command_exchange.h"
#include "net/hooks.h"

bool openMailHost(TcpConnection &connection, const std::string &host, const char *kind, uint16_t &port,
                  TlsMode mode, uint16_t tlsPort)
{
    showStatus("Looking up " + host);
    IpAddress address = 0;
    uint16_t given = 0;
    locateHost(host, address, given);
    // The port a host text names is kept for later texts without one.
    if (given != 0)
        port = given;
    uint16_t target = given != 0 ? given : mode == TlsMode::tls ? tlsPort : port;
    std::string where = std::string(kind) + " host " + host + " (" + dottedText(address) + ")";
    showStatus("Connecting to " + where);
    if (address == 0 || !connection.open(address, target))
        return false;
    showStatus("Connected to " + where);
    return mode != TlsMode::tls || startMailTls(connection, host);
}

bool startMailTls(TcpConnection &connection, const std::string &host)
{
    std::string error;
    // The handshake waits as a reply does: a Cancel of the busy dialog ends it too.
    if (connection.startTls(tlsOptionsFor(host), error, [] { return abortRequested; }))
        return true;
    errorHook(error);
    return false;
}
