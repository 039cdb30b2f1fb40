/*
 * Runs an SMTP conversation in a fixed order: greet, envelope, sendLine for each line of the
 * message, endMessage and finally quit. Up to DATA, a step goes on only when the reply, kept in
 * lastReply, has the expected code. No reply is read between the data lines, so a failed write is
 * remembered in writeFailed and makes endMessage fail. The log runs beside this: it is opened
 * before the lines and closed after them, and its failure does not stop the sending.
 */
#include "mail/smtp_exchange.h"

#include <algorithm>
#include <unistd.h>

#include "core/base64.h"
#include "core/status.h"
#include "mail/mail_host.h"
#include "net/connection/command_exchange.h"
#include "net/hooks.h"

bool SmtpExchange::exchange(const std::string &command, int code)
{
    lastReply = sendCommandShown(connection, command);
    return smtpReplyIs(lastReply, code);
}

bool SmtpExchange::greet(const std::string &heloName, const SmtpSecurity &security)
{
    if (!connection.connected())
        return false;
    lastReply = receiveReply(connection);
    showStatus(connection.shownWithMark(lastReply));
    if (!smtpReplyIs(lastReply, smtpGreetingCode))
        return false;
    // Servers that know no EHLO keep working as long as nothing asks for an extension.
    if (security.mode == TlsMode::plain && security.username.empty())
        return exchange("HELO " + heloName, smtpOkCode);
    if (!hello(heloName))
        return false;
    // The second hello runs only once TLS is up. It replaces the extensions, so the login below is
    // chosen from what the server offers over the session.
    if (security.mode == TlsMode::starttls && !(startTls(security.host) && hello(heloName)))
        return false;
    return security.username.empty() || authenticate(security.username, security.password);
}

bool SmtpExchange::hello(const std::string &heloName)
{
    std::vector<PString> lines;
    lastReply = sendCommandShown(connection, "EHLO " + heloName, lines);
    extensions.clear();
    if (!smtpReplyIs(lastReply, smtpOkCode))
        return false;
    // The first line is the server's name; every other names one extension after its "250-".
    for (size_t i = 1; i < lines.size(); ++i)
        extensions.push_back(lines[i].substr(std::min<size_t>(4, lines[i].size())));
    return true;
}

bool SmtpExchange::offers(const std::string &extension, std::vector<std::string> *parameters) const
{
    for (const PString &line : extensions) {
        // Some servers still write "AUTH=LOGIN PLAIN".
        std::string text = upperCase(line);
        // "AUTH=LOGIN PLAIN" becomes "AUTH LOGIN PLAIN", so the first word is AUTH and the
        // parameters are LOGIN and PLAIN. The text is in capitals by now, so callers must ask in
        // capitals.
        std::replace(text.begin(), text.end(), '=', ' ');
        if (firstWord(text) != extension)
            continue;
        if (parameters) {
            std::string rest = afterFirstWord(text);
            for (std::string word = takeFirstWord(rest); !word.empty(); word = takeFirstWord(rest))
                parameters->push_back(word);
        }
        return true;
    }
    return false;
}

bool SmtpExchange::startTls(const std::string &host)
{
    // The offer is tested first, so a server without it is never sent the command. The go-ahead
    // carries the same code as the greeting.
    if (!offers("STARTTLS") || !exchange("STARTTLS", smtpGreetingCode)) {
        errorHook(noStartTlsText);
        return false;
    }
    if (!startMailTls(connection, host))
        return false;
    showStatus(connection.shownWithMark("Connected to SMTP host " + host));
    return true;
}

bool SmtpExchange::authenticate(const std::string &username, const std::string &password)
{
    std::vector<std::string> mechanisms;
    // The result can be ignored: without an AUTH line the list stays empty and the last branch
    // below reports it.
    offers("AUTH", &mechanisms);
    auto has = [&](const char *m) { return std::find(mechanisms.begin(), mechanisms.end(), m) != mechanisms.end(); };
    if (has("PLAIN")) {
        // Only the mechanism's name is shown, because the command itself carries the password in
        // base64, which is readable by anyone.
        showStatus("AUTH PLAIN");
        lastReply = sendCommand(connection, "AUTH PLAIN " + base64Encode(std::string(1, '\0') + username +
                                                                          std::string(1, '\0') + password));
        showStatus(lastReply);
    } else if (has("LOGIN")) {
        // Each answer follows a 334 challenge; only the password's line is a secret.
        bool ok = exchange("AUTH LOGIN", smtpChallengeCode);
        if (ok) {
            lastReply = sendCommand(connection, base64Encode(username));
            showStatus(lastReply);
            ok = smtpReplyIs(lastReply, smtpChallengeCode);
        }
        if (ok) {
            lastReply = sendSecretLine(connection, base64Encode(password));
            showStatus(lastReply);
        }
    } else {
        errorHook("The mail server offers no login by AUTH PLAIN or LOGIN.");
        return false;
    }
    // Serves both mechanisms. When LOGIN stopped early, lastReply still holds the reply that
    // stopped it, which fails here and is quoted in the message.
    if (smtpReplyIs(lastReply, smtpAuthOkCode))
        return true;
    errorHook("The mail server refused the login of " + username + ": " + lastReply);
    return false;
}

bool SmtpExchange::envelope(const std::string &fromAddress, const std::vector<std::string> &recipients)
{
    // Cleared for each message, so that a failed write in one does not carry over to the next on
    // this object.
    writeFailed = false;
    if (!exchange("MAIL FROM: <" + fromAddress + ">", smtpOkCode))
        return false;
    for (const std::string &address : recipients)
        if (!exchange("RCPT TO:<" + address + ">", smtpOkCode))
            return false;
    return exchange("DATA", smtpDataCode);
}

bool SmtpExchange::sendLine(std::string_view line)
{
    std::string_view out = line;
    if (!line.empty() && line[0] == '.') {
        // The member buffer outlives this block, which out needs since it only views the text.
        // ".end" leaves as "..end", in the log too.
        stuffed.assign(1, '.');
        stuffed.append(line);
        out = stuffed;
    }
    if (log && !logFailed) {
        if (std::fwrite(out.data(), 1, out.size(), log) != out.size() || std::fputs("\r\n", log) < 0)
            logFailed = true;
    }
    progressTick();
    // A connection that is gone takes no more lines; the missing reply to "." fails the message.
    if (!writeFailed && !connection.writeLine(PString(out), false))
        writeFailed = true;
    return !writeFailed;
}

bool SmtpExchange::endMessage()
{
    progressTick();
    if (!writeFailed)
        writeFailed = !connection.writeLine(".", true);
    showStatus("Mail being sent.");
    // After a failed write no reply is waited for; a fixed text takes its place in lastReply.
    lastReply = writeFailed ? PString(notConnectedReply) : receiveReply(connection);
    showStatus(lastReply);
    return smtpReplyIs(lastReply, smtpOkCode);
}

void SmtpExchange::quit() { sendCommandShown(connection, "QUIT"); }

bool SmtpExchange::openLog(const std::string &path)
{
    // Must come before the members below change: closing an earlier log still needs its own path
    // and failure flag, to judge that file and remove it if it failed.
    closeLog();
    logPath = path;
    logFailed = false;
    log = std::fopen(path.c_str(), "wb");
    if (!log) {
        // An older copy must not stand in for this message.
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

bool SmtpExchange::closeLog()
{
    if (!log)
        return false;
    bool ok = !logFailed;
    if (std::fclose(log) != 0)
        ok = false;
    // Keeps a later call, such as the destructor's, from closing the same file twice.
    log = nullptr;
    if (!ok)
        ::unlink(logPath.c_str());
    return ok;
}
