#pragma once
// Sending mail: one SMTP exchange over one connection per Send, with the attachment uuencoded
// into the message or, when large, into numbered messages of their own, and the copy of what was
// sent in mail.log.

#include <cstdint>
#include <string>

// The SMTP port: 25 until a host text names another, which is then kept.
extern uint16_t smtpPort;
// The port of SMTP over TLS from the first byte (smtp-tls=tls), unless the host text names one.
extern const uint16_t smtpTlsPort;

// Encoded lines per attachment message, and the body-plus-attachment size above which the
// attachment leaves the body message.
constexpr uint32_t mailPartLines = 950;
constexpr uint32_t mailInlineLimit = 900;

struct SmtpSendOutcome {
    bool logWritten = false;  // mail.log holds exactly the message just sent
};

// From empty: user@site (fullname). Bcc addresses get the mail (RCPT) and appear in no header.
// True only when every message of the send was accepted.
bool smtpSend(const std::string &from, const std::string &to, const std::string &subject, const std::string &cc,
              const std::string &messageFile, const std::string &attachmentPath, bool appendSignature,
              const std::string &bcc = {}, SmtpSendOutcome *outcome = nullptr);

// The name the client greets with: the reverse lookup of the own address, else its dotted form.
std::string localHostName();

// The Message-ID of each message sent.
std::string mailMessageId();
