#include "news/nntp_session.h"

#include "core/busy.h"
#include "core/settings.h"
#include "core/status.h"
#include "net/command_exchange.h"
#include "news/news_engine.h"

uint16_t nntpPort = nntpDefaultPort;

bool connectNntp(NewsEngine &engine, PString &text)
{
    TcpConnection &connection = engine.connection;
    const std::string &host = settings.nntpHost;
    text.clear();
    showStatus("Looking up " + host);
    IpAddress address = 0;
    locateHost(host, address, nntpPort);
    std::string where = host + " (" + dottedText(address) + ")";
    showStatus("Connecting to NNTP host " + where);
    if (!connection.open(address, nntpPort) || !connection.connected()) {
        text = "Not allowed to connect";
        return false;
    }
    showStatus("Connected to NNTP host " + where);
    bool ok = connection.readLine(text, static_cast<int>(pstringMax));
    showStatus(text);
    ok = ok && replyCode(text) / 100 == greetingClass;
    ok = ok && connection.connected();
    if (ok && !settings.nntpUsername.empty()) {
        PString reply = sendCommand(connection, "AUTHINFO USER " + settings.nntpUsername);
        if (replyCode(reply) / 100 == authinfoUserClass) {
            reply = sendCommand(connection, "AUTHINFO PASS " + settings.nntpPassword);
            showStatus(reply);
            if (replyCode(reply) / 100 != authinfoPassClass) {
                ok = false;
                connection.close();
                text = reply;
            }
        }
    }
    return ok;
}

void quitNntp(NewsEngine &engine, PString &text)
{
    TcpConnection &connection = engine.connection;
    text.clear();
    if (connection.connected())
        connection.writeLine("QUIT", true);
    if (connection.connected())
        connection.readLine(text, static_cast<int>(pstringMax));
    connection.close();
}

// The news window's status line is every child's status line until that window exists.
bool openNews()
{
    PString text;
    if (!connectNntp(newsEngine(), text)) {
        showError("Unable to open NNTP");
        return false;
    }
    showStatus(text);
    return true;
}

void closeNews()
{
    PString text;
    quitNntp(newsEngine(), text);
    showStatus(text);
}

// The article list, the item pane and the viewer join these steps with the news window: view mode
// off, item pane emptied, the group's article items freed, the viewer cleared and the loaded
// article's text freed, all before the busy dialog "Reconnecting". The group database, the current
// group and the overview probe are kept.
void reconnectNews()
{
    showBusy("Reconnecting", false);
    closeNews();
    openNews();
    hideBusy();
}
