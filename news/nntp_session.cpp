#include "news/nntp_session.h"

#include <algorithm>
#include <vector>

#include "core/busy.h"
#include "core/debug_log.h"
#include "core/settings.h"
#include "core/status.h"
#include "net/connection/command_exchange.h"
#include "net/hooks.h"
#include "news/header_value.h"
#include "news/news_engine.h"
#include "platform/win/base/tick_count.h"

uint16_t nntpPort = nntpDefaultPort;

bool sendAhead(TcpConnection &connection, const std::string &command)
{
    if (settings.protocolLogOn)
        protocolLog(command);
    return connection.writeLine(command, true);
}

bool receiveDataLine(TcpConnection &connection, PString &line)
{
    bool ok = receiveReplyLine(connection, line);
    if (settings.protocolLogOn)
        protocolLog(line);
    return ok;
}

namespace {

// CAPABILITIES and its list; true with the list read when the server answered 101.
bool readCapabilities(TcpConnection &connection, std::vector<std::string> &capabilities)
{
    capabilities.clear();
    if (replyCode(sendCommand(connection, "CAPABILITIES")) != capabilitiesReply)
        return false;
    PString line;
    while (receiveDataLine(connection, line) && line != ".")
        capabilities.push_back(upperCase(firstWord(line)));
    return line == ".";
}

// STARTTLS on a greeted connection. False with the reason in text, the connection closed.
bool startTlsNntp(TcpConnection &connection, const TlsOptions &options, PString &text)
{
    std::vector<std::string> capabilities;
    bool offered = readCapabilities(connection, capabilities) &&
                   std::find(capabilities.begin(), capabilities.end(), "STARTTLS") != capabilities.end();
    if (!offered || replyCode(sendCommand(connection, "STARTTLS")) != startTlsReply) {
        text = noStartTlsText;
        connection.close();
        return false;
    }
    std::string error;
    if (!connection.startTls(options, error, [] { return abortHook(); })) {
        text = error;
        return false;
    }
    // What was known before the session may have been forged: the list is asked again.
    readCapabilities(connection, capabilities);
    return connection.connected();
}

} // namespace

bool connectNntp(NewsEngine &engine, PString &text)
{
    TcpConnection &connection = engine.connection;
    const std::string &host = settings.nntpHost;
    text.clear();
    showStatus("Looking up " + host);
    IpAddress address = 0;
    // The port comes from the host text as it is now: a host changed in the setup dialog without
    // ":port" is dialled on the default port, not on the one an earlier host named.
    const TlsMode mode = settings.nntpTls;
    nntpPort = mode == TlsMode::tls ? nntpTlsPort : nntpDefaultPort;
    locateHost(host, address, nntpPort);
    std::string where = host + " (" + dottedText(address) + ")";
    showStatus("Connecting to NNTP host " + where);
    // Cancel gives up on a server that does not answer instead of waiting out the open.
    if (!connection.open(address, nntpPort, [] { return abortHook(); }) || !connection.connected()) {
        text = "Not allowed to connect";
        return false;
    }
    showStatus("Connected to NNTP host " + where);
    if (mode == TlsMode::tls) {
        std::string error;
        if (!connection.startTls(tlsOptionsFor(host), error, [] { return abortHook(); })) {
            text = error;
            return false;
        }
    }
    bool ok = receiveReplyLine(connection, text);
    showStatus(connection.shownWithMark(text));
    ok = ok && replyCode(text) / 100 == greetingClass;
    ok = ok && connection.connected();
    if (ok && mode == TlsMode::starttls) {
        PString greeting = text;
        if (!startTlsNntp(connection, tlsOptionsFor(host), text))
            return false;
        text = greeting;
    }
    if (ok && !settings.nntpUsername.empty()) {
        PString reply = sendCommand(connection, "AUTHINFO USER " + oneLineValue(settings.nntpUsername));
        if (replyCode(reply) / 100 == authinfoUserClass) {
            reply = sendCommand(connection, "AUTHINFO PASS " + oneLineValue(settings.nntpPassword));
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
    // Nothing after QUIT needs the server: a server that never answers it must not hold up the
    // end of the program. Its farewell is awaited a short while at most, and the busy dialog's
    // Cancel (abortHook) gives up on it and on the close at once.
    uint16_t replySeconds = std::min(settings.readTimeout, quitReplySeconds);
    uint32_t deadline = getTickCount() + 1000u * replySeconds;
    StopTest giveUp = [deadline] { return abortHook() || deadlinePassed(deadline); };
    if (connection.connected())
        connection.writeLine("QUIT", true);
    if (connection.connected())
        receiveReplyLine(connection, text, giveUp);
    connection.close([] { return abortHook(); });
}

// The news window's status line is every child's status line until that window exists.
bool openNews()
{
    if (settings.nntpHost.empty()) {
        showError(noNewsHostText);
        return false;
    }
    PString text;
    NewsEngine &engine = newsEngine();
    if (!connectNntp(engine, text)) {
        showError(settings.nntpTls == TlsMode::plain ? std::string("Unable to open NNTP")
                                                     : "Unable to open NNTP: " + text);
        return false;
    }
    showStatus(engine.connection.shownWithMark(text));
    return true;
}

void closeNews()
{
    PString text;
    quitNntp(newsEngine(), text);
    showStatus(text);
}

// The article list, the item pane and the viewer join these steps with the news window: view mode
// off, item pane emptied, the group's article items freed and the viewer cleared, all before the
// loaded article's text is freed and the busy dialog "Reconnecting" shown. The group database, the
// current group and the overview probe are kept.
void reconnectNews()
{
    NewsEngine &engine = newsEngine();
    engine.articleItems.freeAll();
    engine.currentItem = nullptr;
    engine.currentItemIndex = -1;
    clearArticle(engine.article);
    showBusy("Reconnecting", true);
    closeNews();
    openNews();
    hideBusy();
}
