#pragma once
// The SMTP exchange of one message on an open connection: the envelope, the data lines with their
// dot-stuffing and copy to the mail log, and the final ".". smtpSend (mail/smtp_send.h) builds a
// whole send from it; a caller with many messages for one server may keep one connection for all.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "core/text.h"
#include "mail/envelope_text.h"
#include "mail/smtp_reply.h"
#include "net/connection/tcp_connection.h"

// How the exchange secures and identifies itself before the first envelope.
struct SmtpSecurity {
    TlsMode mode = TlsMode::plain;  // tls: the session is up before the greeting (openMailHost)
    std::string host;               // the host text, whose name the certificate must carry
    std::string username;           // empty: no AUTH
    std::string password;
};

class SmtpExchange {
public:
    explicit SmtpExchange(TcpConnection &connection) : connection(connection) {}
    ~SmtpExchange() { closeLog(); }
    SmtpExchange(const SmtpExchange &) = delete;
    SmtpExchange &operator=(const SmtpExchange &) = delete;

    // "220" greeting, then "HELO " + name. With TLS or a user name: "EHLO " + name, with
    // starttls the STARTTLS step and EHLO again over the session, then AUTH PLAIN (LOGIN when
    // only that is offered) for a user name. A refusal of TLS or of the login is told through
    // errorHook; the caller closes without QUIT.
    bool greet(const std::string &heloName, const SmtpSecurity &security = {});
    // "MAIL FROM: <from>", one "RCPT TO:<...>" per recipient up to the first refusal, "DATA".
    bool envelope(const std::string &fromAddress, const std::vector<std::string> &recipients);
    // One line inside DATA, unpushed; a line that begins with "." gets one more in front. The
    // line as sent also goes to the log while it is open. False once the connection is gone.
    bool sendLine(std::string_view line);
    // The final ".", pushed, and its reply, which must be 250.
    bool endMessage();
    // "QUIT"; its reply is read and not judged.
    void quit();

    // The copy of what is sent. False when the file cannot be created; the exchange goes on.
    bool openLog(const std::string &path);
    // True when every line reached the file and it closed cleanly; a failed log is removed, so
    // that no partial or older copy can pass for this message.
    bool closeLog();

    PString lastReply;

private:
    bool exchange(const std::string &command, int code);
    // EHLO; its extensions replace those of any earlier one.
    bool hello(const std::string &heloName);
    bool offers(const std::string &extension, std::vector<std::string> *parameters = nullptr) const;
    bool startTls(const std::string &host);
    bool authenticate(const std::string &username, const std::string &password);

    std::vector<PString> extensions;

    TcpConnection &connection;
    std::FILE *log = nullptr;
    std::string logPath;
    bool logFailed = false;
    bool writeFailed = false;
    std::string stuffed;
};
