/*
 * Sends one mail over one connection. The header values and recipient list are built first; then
 * the connection is opened, the server greeted and the envelope given, and only after that do the
 * header, the text and the signature go out line by line. An attachment is pulled from a UuEncoder
 * as it is sent, either behind the text in the same message or in further messages, each with its
 * own envelope and header. Every message must be ended before the next envelope starts, and each
 * way out closes the connection.
 */
#include "mail/smtp_send.h"

#include <unistd.h>

#include "core/line_reader.h"
#include "core/settings.h"
#include "core/status.h"
#include "mail/mail_host.h"
#include "mail/smtp_exchange.h"
#include "mail/uu_encoder.h"
#include "net/connection/command_exchange.h"
#include "net/network_config.h"
#include "net/services/network_time.h"
#include "net/services/resolver.h"
#include "news/address.h"
#include "news/dates.h"
#include "news/header_value.h"
#include "news/message_id.h"

uint16_t smtpPort = 25;
const uint16_t smtpTlsPort = 465;

namespace {

// UuDecoder recognises the markers by a leading "BEGIN" and "END" alone, so those words must stay
// in capitals at the very start.
const char *const cutMarkBegin = "BEGIN--cut here--cut here----";
const char *const cutMarkEnd = "END--cut here--cut here----";

struct MailHeader {
    std::string to, from, subject, cc;
};

// The subject comes separately from h because attachment parts add their number to it. The empty
// line at the end closes the header: whatever is sent next is body text.
void sendHeader(SmtpExchange &smtp, const MailHeader &h, const std::string &subject)
{
    smtp.sendLine("To: " + h.to);
    smtp.sendLine("From: " + h.from);
    smtp.sendLine("Subject: " + subject);
    smtp.sendLine("Date: " + headerDate());
    if (!h.cc.empty())
        smtp.sendLine("cc: " + h.cc);
    smtp.sendLine("Message-ID: " + mailMessageId());
    smtp.sendLine("");
}

// The lines of a text file, each cut to 255 characters. Gives the number of lines sent.
uint32_t sendFileLines(SmtpExchange &smtp, const std::string &path)
{
    LineReader in(LineEnds::any);
    if (!in.open(path))
        return 0;
    uint32_t count = 0;
    while (!in.atEnd()) {
        if (!smtp.sendLine(in.readLine(pstringMax)))
            break;
        ++count;
    }
    return count;
}

// Up to `limit` encoded lines; false once the encoder has nothing more or failed.
bool sendEncodedLines(SmtpExchange &smtp, UuEncoder &encoder, uint32_t limit)
{
    std::string line;
    for (uint32_t n = 0; n < limit; ++n) {
        // The error is tested before asking for a line: after a failed read the encoder would
        // still go on to its closing lines, and a cut-off file would look complete.
        if (!encoder.errorText.empty() || !encoder.nextLine(line))
            return false;
        smtp.sendLine(line);
    }
    // State 3 means "end" has been handed out, so a limit reached exactly on the last line also
    // reports that nothing is left.
    return encoder.errorText.empty() && encoder.state != 3;
}

} // namespace

std::string localHostName()
{
    IpAddress own = netConfig.localAddress;
    std::string name;
    if (own != 0)
        return reverseLookup(own, name) && !name.empty() ? name : dottedText(own);
    // No address of our own yet (a transport below the stack's): the machine's name, since
    // "0.0.0.0" names no host.
    char host[256] = {};
    // One byte less than the zeroed array is offered, so the name stays terminated even when it is
    // cut.
    if (::gethostname(host, sizeof host - 1) == 0 && host[0])
        return removeBlanks(host);
    return "localhost";
}

// The one place that numbers outgoing mail: the counter in NEWS.ID that news posting shares.
std::string mailMessageId() { return newMessageId(static_cast<uint32_t>(networkTime())); }

bool smtpSend(const std::string &fromText, const std::string &toText, const std::string &subjectText,
              const std::string &ccText, const std::string &messageFile, const std::string &attachmentPath,
              bool appendSignature, const std::string &bcc, SmtpSendOutcome *outcome)
{
    SmtpSendOutcome local;
    SmtpSendOutcome &result = outcome ? *outcome : local;
    // Cleared before anything can fail, so an early return never leaves the outcome of an earlier
    // send in the caller's struct.
    result = {};

    MailHeader h;
    h.from = oneLineValue(fromText);
    if (h.from.empty()) {
        h.from = settings.user + "@" + settings.site;
        if (!settings.fullname.empty())
            h.from += " (" + settings.fullname + ")";
        h.from = oneLineValue(h.from);
    }
    h.to = oneLineValue(toText);
    h.subject = oneLineValue(subjectText);
    h.cc = removeBlanks(oneLineValue(ccText));
    std::string heloName = oneLineValue(localHostName());
    std::string fromAddress = addressOf(h.from);
    std::vector<std::string> recipients = recipientAddresses(h.to);
    for (const std::string &list : {h.cc, removeBlanks(oneLineValue(bcc))})
        for (std::string &a : recipientAddresses(list))
            recipients.push_back(std::move(a));

    // One object serves every call, so sends must not overlap, and each return below has to close
    // it.
    static TcpConnection connection;
    if (!openMailHost(connection, settings.smtpHost, "SMTP", smtpPort, settings.smtpTls, smtpTlsPort)) {
        connection.close();
        return false;
    }

    SmtpExchange smtp(connection);
    SmtpSecurity security;
    security.mode = settings.smtpTls;
    security.host = settings.smtpHost;
    security.username = oneLineValue(settings.smtpUsername);
    security.password = oneLineValue(settings.smtpPassword);
    if (!smtp.greet(heloName, security) || !smtp.envelope(fromAddress, recipients)) {
        connection.close();
        return false;
    }

    startProgress("Mailing");
    // The log is open just for the header, the text and the signature. It is closed before the
    // first attachment line, so encoded data stays out of it.
    smtp.openLog(settings.mailDirectory + "mail.log");
    sendHeader(smtp, h, h.subject);
    uint32_t bodyLines = sendFileLines(smtp, messageFile);
    if (appendSignature && !settings.signame.empty())
        bodyLines += sendFileLines(smtp, settings.signame);
    result.logWritten = smtp.closeLog();

    bool ok;
    if (attachmentPath.empty()) {
        ok = smtp.endMessage();
    } else {
        UuEncoder encoder;
        // A failed open is not tested here: the encoder then gives no lines, and its errorText
        // turns the result to false further down.
        encoder.open(attachmentPath);
        uint32_t lines = encoder.encodedLineCount();
        auto openPart = [&] {
            smtp.sendLine("UUENCODED by Norvane");
            smtp.sendLine("");
            smtp.sendLine(cutMarkBegin);
        };
        if (bodyLines + lines > mailInlineLimit) {
            // Rounded up. A file of 45000 bytes has 1000 data lines and 3 others, 1003 in all:
            // (1003 + 949) / 950 = 2 parts, of 950 and 53 lines.
            uint32_t parts = (lines + mailPartLines - 1) / mailPartLines;
            // The text becomes a complete message of its own, without a part number.
            ok = smtp.endMessage();
            bool more = true;
            // The loop also ends when a message is refused or when the encoder runs out or fails
            // before the expected number of parts.
            for (uint32_t n = 1; ok && more && n <= parts; ++n) {
                ok = smtp.envelope(fromAddress, recipients);
                if (!ok)
                    break;
                sendHeader(smtp, h, h.subject + " (part " + std::to_string(n) + " of " + std::to_string(parts) + ")");
                openPart();
                more = sendEncodedLines(smtp, encoder, mailPartLines);
                smtp.sendLine(cutMarkEnd);
                ok = smtp.endMessage();
            }
        } else {
            openPart();
            sendEncodedLines(smtp, encoder, UINT32_MAX);
            smtp.sendLine(cutMarkEnd);
            ok = smtp.endMessage();
        }
        if (!encoder.errorText.empty()) {
            // The text went out without its attachment: that is no mail as the user sent it.
            showError(encoder.errorText + " on " + attachmentPath);
            ok = false;
        }
        encoder.close();
    }
    // Reached after a refused message too, so the session and the progress display are ended
    // whatever the result.
    smtp.quit();
    endProgress();
    connection.close();
    return ok;
}
