#include "mail/mail_host.h"

#include "core/status.h"
#include "core/text.h"
#include "net/connection/command_exchange.h"

bool openMailHost(TcpConnection &connection, const std::string &host, const char *kind, uint16_t &port)
{
    showStatus("Looking up " + host);
    IpAddress address = 0;
    locateHost(host, address, port);
    std::string where = std::string(kind) + " host " + host + " (" + dottedText(address) + ")";
    showStatus("Connecting to " + where);
    if (address == 0 || !connection.open(address, port))
        return false;
    showStatus("Connected to " + where);
    return true;
}
