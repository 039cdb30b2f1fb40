/*
 * Carries out the command and reply exchanges of line-based protocols and reports them to the log,
 * the status line and the traffic display. The sending functions all go through exchange, which
 * writes the line and then reads the reply by way of receiveReply; they differ in how much of it
 * is shown. Passwords are masked on the way to the log and kept off the status line.
 */
#include "net/connection/command_exchange.h"

#include "core/debug_log.h"
#include "core/settings.h"
#include "core/status.h"
#include "net/hooks.h"
#include "net/services/resolver.h"
#include "platform/win/base/tick_count.h"

namespace {

const char *const passwordMask = "********";

// Length of the command words of a password command ("AUTHINFO PASS"), 0 for any other line.
size_t passwordWordsLength(const PString &command)
{
    // AUTH PLAIN carries the password, base64 being no disguise.
    for (const char *prefix : {"PASS ", "AUTHINFO PASS ", "AUTH PLAIN "}) {
        std::string p(prefix);
        // The comparison ignores case, and the count leaves out the trailing blank: "pass abc"
        // gives 4, which maskedCommand logs as "pass ********".
        if (command.size() >= p.size() && upperCase(command.substr(0, p.size())) == p)
            return p.size() - 1;
    }
    return 0;
}

// What reaches the status line: nothing, the command and its reply, or nothing with the log entry
// masked as a whole.
enum class Shown { no, yes, secret };

PString exchange(TcpConnection &connection, const PString &command, Shown shown,
                 std::vector<PString> *lines = nullptr)
{
    size_t passwordWords = passwordWordsLength(command);
    trafficHook(">>>>");
    if (settings.protocolLogOn)
        protocolLog(shown == Shown::secret ? std::string(passwordMask) : maskedCommand(command));
    if (shown == Shown::yes && passwordWords == 0)
        statusHook(command);
    if (!connection.writeLine(command, true)) {
        trafficHook("");
        if (shown == Shown::secret)
            return {};
        // When the write fails, the command stands in for the reply, cut to its command words if
        // it carries a password, so a caller that displays the result does not reveal it.
        return passwordWords ? command.substr(0, passwordWords) : command;
    }
    PString reply = lines ? receiveReply(connection, *lines) : receiveReply(connection);
    if (shown == Shown::yes)
        statusHook(reply);
    return reply;
}

} // namespace

std::string maskedCommand(const PString &command)
{
    size_t words = passwordWordsLength(command);
    return words ? command.substr(0, words + 1) + passwordMask : command;
}

int replyCode(const PString &reply)
{
    std::string text = reply;
    long code = takeInteger(text);
    // Anything outside 0 to 99999 becomes 0, which also keeps the cast in range.
    return code < 0 || code > 99999 ? 0 : static_cast<int>(code);
}

bool receiveReplyLine(TcpConnection &connection, PString &line, const StopTest &stop)
{
    bool complete = false;
    if (!connection.readLine(line, static_cast<int>(pstringMax), complete, stop))
        return false;
    // The whole tail shares one time-out, so that a peer sending a line without end cannot keep
    // the reader here.
    uint32_t deadline = getTickCount() + 1000u * settings.readTimeout;
    // The rest of an overlong line is read and dropped; left unread, it would be taken for the
    // next reply.
    PString tail;
    while (!complete) {
        if (!connection.readLine(tail, static_cast<int>(pstringMax), complete, stop))
            return false;
        if (!complete && deadlinePassed(deadline))
            return false;
    }
    return true;
}

namespace {
PString readReply(TcpConnection &connection, std::vector<PString> *lines)
{
    trafficHook("<<<<");
    PString reply;
    do {
        reply.clear();
        // Text received before a failure is kept as the reply; only an empty one is replaced.
        if (!receiveReplyLine(connection, reply) && reply.empty())
            reply = timedOutReply;
        if (lines)
            lines->push_back(reply);
    } while (reply.size() >= 4 && reply[3] == '-');
    trafficHook("");
    if (settings.protocolLogOn)
        protocolLog(reply);
    return reply;
}
} // namespace

PString receiveReply(TcpConnection &connection) { return readReply(connection, nullptr); }

PString receiveReply(TcpConnection &connection, std::vector<PString> &lines)
{
    lines.clear();
    return readReply(connection, &lines);
}

PString sendCommand(TcpConnection &connection, const PString &command)
{
    return exchange(connection, command, Shown::no);
}

PString sendCommandShown(TcpConnection &connection, const PString &command)
{
    return exchange(connection, command, Shown::yes);
}

PString sendCommandShown(TcpConnection &connection, const PString &command, std::vector<PString> &lines)
{
    // Needed although receiveReply clears too: if the write fails, that call is never reached and
    // old lines would remain.
    lines.clear();
    return exchange(connection, command, Shown::yes, &lines);
}

// For lines that are secret as a whole and have no command words by which exchange could recognise
// them.
PString sendSecretLine(TcpConnection &connection, const PString &line)
{
    return exchange(connection, line, Shown::secret);
}

bool receiveLine(TcpConnection &connection, PString &line)
{
    bool ok = connection.readLine(line, static_cast<int>(pstringMax));
    if (settings.protocolLogOn)
        protocolLog(line);
    return ok;
}

// Without a colon, find gives npos and the whole text is kept.
std::string hostNameOf(const std::string &hostText) { return hostText.substr(0, hostText.find(':')); }

TlsOptions tlsOptionsFor(const std::string &hostText) { return {hostNameOf(hostText), settings.tlsCaFile}; }

const char *const noStartTlsText = "server does not offer STARTTLS";

void locateHost(const std::string &hostText, IpAddress &address, uint16_t &port)
{
    // Zero marks a host that was not found, so an address left from an earlier call must not
    // survive.
    address = 0;
    resolveHost(hostText, address, port);
    if (address == 0)
        errorHook("Unable to locate " + hostText);
}
