#include "mail/smtp_exchange.h"

#include <unistd.h>

#include "core/status.h"
#include "net/connection/command_exchange.h"

bool SmtpExchange::exchange(const std::string &command, int code)
{
    lastReply = sendCommandShown(connection, command);
    return smtpReplyIs(lastReply, code);
}

bool SmtpExchange::greet(const std::string &heloName)
{
    if (!connection.connected())
        return false;
    lastReply = receiveReply(connection);
    showStatus(lastReply);
    return smtpReplyIs(lastReply, smtpGreetingCode) && exchange("HELO " + heloName, smtpOkCode);
}

bool SmtpExchange::envelope(const std::string &fromAddress, const std::vector<std::string> &recipients)
{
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
    lastReply = writeFailed ? PString(notConnectedReply) : receiveReply(connection);
    showStatus(lastReply);
    return smtpReplyIs(lastReply, smtpOkCode);
}

void SmtpExchange::quit() { sendCommandShown(connection, "QUIT"); }

bool SmtpExchange::openLog(const std::string &path)
{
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
    log = nullptr;
    if (!ok)
        ::unlink(logPath.c_str());
    return ok;
}
