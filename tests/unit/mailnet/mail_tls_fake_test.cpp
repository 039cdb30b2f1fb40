// Fetching and sending over TLS against a scripted peer that runs the server's half of the
// session, for what real servers will not do on demand: bytes injected after the go-ahead to
// STLS and STARTTLS, capability lists that change with the session, refusals of each step, and
// the order of the lines on the wire (no user name, password or AUTH before the session).

#include <gtest/gtest.h>

#include <functional>

#include "core/base64.h"
#include "mail/mail_host.h"
#include "mail/send_mail.h"
#include "net/connection/command_exchange.h"
#include "net/connection/tls_session.h"
#include "tests/fakes/mail_scripts.h"
#include "tests/fakes/test_certificates.h"
#include "tests/unit/mailnet/mail_net_fixture.h"

namespace {

using Script = std::function<void(FakeNntpServer &)>;

// Each test runs a table of cases. A case's script queues what the fake says and expects, serve
// starts the fake and puts its address in the settings, and popFetch or sendMail then runs against
// it. Afterwards the lines the fake received are compared with an exact list, so a login sent too
// early, a missing step or an extra one all show. The client trusts the CA file written in SetUp,
// which makes the `good` context acceptable and `stranger` not.
class MailTlsFakeTest : public MailNetTest {
protected:
    void SetUp() override
    {
        MailNetTest::SetUp();
        ASSERT_TRUE(store.createFolder("Incoming Mail"));
        ASSERT_TRUE(certificates.writeCaFile(dir.file("test-ca.pem")));
        settings.tlsCaFile = dir.file("test-ca.pem");
        settings.popUsername = "ann";
        settings.popPassword = "testpass";
    }

    // What the client sent up to DATA, its greeting cut to the command word. The fake reads
    // what follows its startTls step through the session only.
    static std::vector<std::string> commands(const std::vector<std::string> &received)
    {
        std::vector<std::string> out;
        // The greeting is cut because the host name after it is not part of what the tests
        // compare. Stopping at DATA leaves out the message text, so the expected lists hold
        // commands only.
        for (const std::string &line : received) {
            bool hello = line.rfind("EHLO ", 0) == 0 || line.rfind("HELO ", 0) == 0;
            out.push_back(hello ? line.substr(0, 4) : line);
            if (line == "DATA")
                break;
        }
        return out;
    }

    MailDraft draft()
    {
        MailDraft d;
        d.to = "bob@lab.test";
        d.subject = "Over TLS";
        d.body = {"Hello."};
        return d;
    }

    // AUTH PLAIN carries an empty authorization identity, the user and the password, separated by
    // NUL bytes: for "ann" and "secret" that is 11 bytes before base64. The NULs are built with
    // std::string(1, '\0') because a literal "\0" would be appended as an empty string.
    static std::string plainLogin(const std::string &user, const std::string &password)
    {
        return "AUTH PLAIN " + base64Encode(std::string(1, '\0') + user + std::string(1, '\0') + password);
    }

    // Plays the script on a fake and points the host text at it.
    static void serve(FakeNntpServer &fake, const Script &script, std::string &host)
    {
        // The whole conversation is queued before the fake starts. The host is a reference into
        // the settings, either popHost or smtpHost, so the next client call connects to this fake.
        script(fake);
        fake.start();
        host = "127.0.0.1:" + std::to_string(fake.port());
    }

    // Has to stay declared before the two contexts: members are initialised in order of
    // declaration, and both are made from it.
    TestCertificates certificates;
    std::shared_ptr<SSL_CTX> good = certificates.serverContext({});
    std::shared_ptr<SSL_CTX> stranger = certificates.serverContext({.fromUnknownCa = true});
};

// Serves for any multi-line POP3 reply; the first test below also uses it for the message that
// answers RETR.
std::string capa(const std::vector<std::string> &lines)
{
    std::string data = popData(lines);
    return data.substr(0, data.size() - 2);  // answer() adds the last line end
}

// The first case has one message, which is fetched and deleted; the second has "+OK 0 0" as the
// reply to STAT, so QUIT follows at once. With TLS from the first byte there is no CAPA or STLS,
// since nothing has to be negotiated.
TEST_F(MailTlsFakeTest, PopOverTlsAndStlsLogInOnlyInsideTheSession)
{
    struct Case {
        const char *what;
        TlsMode mode;
        Script script;
        std::vector<std::string> sent;
    } cases[] = {
        {"TLS from the first byte", TlsMode::tls,
         [this](FakeNntpServer &f) {
             popLogin(f.startTls(good)).answer("+OK 1 60");
             f.answer(capa({"From: bob@lab.test", "Subject: sealed", "", "Body."})).answer("+OK gone").answer("+OK bye");
         },
         {"USER ann", "PASS testpass", "STAT", "RETR 1", "DELE 1", "QUIT"}},
        // The "-ERR" travels in the same segment as the go-ahead: read as the reply to USER it
        // would end the fetch.
        {"STLS with a reply injected after its +OK", TlsMode::starttls,
         [this](FakeNntpServer &f) {
             f.send("+OK fake POP3 ready\r\n").answer(capa({"USER", "STLS", "UIDL"}));
             // Both lines go out in a single send, so the client may already hold the injected one
             // in its buffer when the handshake starts. It has to drop it there.
             f.receive().send("+OK begin TLS\r\n-ERR injected\r\n").startTls(good);
             f.answer("+OK user").answer("+OK logged in").answer("+OK 0 0").answer("+OK bye");
         },
         {"CAPA", "STLS", "USER ann", "PASS testpass", "STAT", "QUIT"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeNntpServer fake;
        serve(fake, c.script, settings.popHost);
        settings.popTls = c.mode;
        statuses.clear();
        errors.clear();
        int stored = -1;
        std::string result = popFetch(store, false, stored);
        ASSERT_TRUE(fake.waitFinished());
        EXPECT_TRUE(errors.empty()) << errors[0];
        // The order counts as much as the content: USER and PASS may stand only after STLS.
        EXPECT_EQ(fake.received(), c.sent);
        EXPECT_EQ(result, c.mode == TlsMode::tls ? "1 of 1 articles retrieved." : "You have no mail.");
        // With TLS from the first byte the greeting itself arrives inside the session and is shown
        // with the mark. With STLS it came before the session, so a separate line reports the
        // secured connection.
        EXPECT_TRUE(statusShown(c.mode == TlsMode::tls ? "+OK fake POP3 ready (TLS)"
                                                       : "Connected to POP host " + settings.popHost + " (TLS)"));
    }
    // Only the first case stores a message, so this is the mail that came through the session.
    EXPECT_NE(folderText("Incoming Mail").find("Subject: sealed"), std::string::npos);
}

TEST_F(MailTlsFakeTest, PopRefusalsSendNoLogin)
{
    // In the three STLS cases the connection works and only the upgrade fails, so they show that
    // the client gives up instead of going on in plain text.
    struct Case {
        const char *what;
        TlsMode mode;
        Script script;
        std::string error;
    } cases[] = {
        {"CAPA without STLS", TlsMode::starttls,
         [](FakeNntpServer &f) { f.send("+OK ready\r\n").answer(capa({"USER", "UIDL"})); }, noStartTlsText},
        {"CAPA unknown", TlsMode::starttls,
         [](FakeNntpServer &f) { f.send("+OK ready\r\n").answer("-ERR unknown command"); }, noStartTlsText},
        {"STLS refused", TlsMode::starttls,
         [](FakeNntpServer &f) { f.send("+OK ready\r\n").answer(capa({"STLS"})).answer("-ERR not now"); },
         noStartTlsText},
        {"certificate from an unknown CA", TlsMode::tls, [this](FakeNntpServer &f) { f.startTls(stranger); },
         tlsNotTrustedText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeNntpServer fake;
        serve(fake, c.script, settings.popHost);
        settings.popTls = c.mode;
        errors.clear();
        int stored = -1;
        EXPECT_EQ(popFetch(store, false, stored), "");
        ASSERT_TRUE(fake.waitFinished());
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().substr(0, std::string(c.error).size()), c.error) << errors.back();
        // A failed handshake leaves nothing received, and the other cases end at CAPA or STLS.
        for (const std::string &line : fake.received())
            EXPECT_TRUE(line.rfind("USER", 0) != 0 && line.rfind("PASS", 0) != 0) << line;
    }
}

TEST_F(MailTlsFakeTest, SmtpSessionsAndLogins)
{
    struct Case {
        const char *what;
        TlsMode mode;
        std::string user;
        Script script;
        std::vector<std::string> sent;
    } cases[] = {
        {"TLS from the first byte", TlsMode::tls, "",
         [this](FakeNntpServer &f) { f.startTls(good).send("220 fake.test ESMTP\r\n").answer("250 fake.test"); },
         {"EHLO", "MAIL FROM: <ann@lab.test>", "RCPT TO:<bob@lab.test>", "DATA"}},
        // Before the session the server offers only LOGIN; the list of the EHLO after it counts.
        {"STARTTLS with a reply injected after its 220, then AUTH PLAIN", TlsMode::starttls, "ann",
         [this](FakeNntpServer &f) {
             f.send("220 fake.test ESMTP\r\n").answer("250-fake.test\r\n250-STARTTLS\r\n250 AUTH LOGIN");
             // Read as the reply to the second EHLO, the injected 250 would offer no AUTH at all,
             // and the login in the expected list could not follow.
             f.receive().send("220 go ahead\r\n250 injected\r\n").startTls(good);
             f.answer("250-fake.test\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME").answer("235 welcome");
         },
         {"EHLO", "STARTTLS", "EHLO", plainLogin("ann", "secret"), "MAIL FROM: <ann@lab.test>",
          "RCPT TO:<bob@lab.test>", "DATA"}},
        {"AUTH LOGIN when only that is offered", TlsMode::plain, "ann",
         [](FakeNntpServer &f) {
             // The spelling with an equals sign has to be understood as an offer of LOGIN too.
             f.send("220 fake.test ESMTP\r\n").answer("250-fake.test\r\n250 AUTH=LOGIN");
             // AUTH LOGIN takes two prompts: the user name and the password each go out as a
             // base64 line of their own, followed by the final 235.
             f.answer("334 VXNlcm5hbWU6").answer("334 UGFzc3dvcmQ6").answer("235 welcome");
         },
         {"EHLO", "AUTH LOGIN", base64Encode("ann"), base64Encode("secret"), "MAIL FROM: <ann@lab.test>",
          "RCPT TO:<bob@lab.test>", "DATA"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeNntpServer fake;
        // A case's script covers only the session and the login; the replies to the message and to
        // QUIT are the same for every case and are added here.
        auto wholeSend = [&](FakeNntpServer &f) {
            c.script(f);
            smtpMessage(f, 1).answer("221 bye");
        };
        serve(fake, wholeSend, settings.smtpHost);
        settings.smtpTls = c.mode;
        settings.smtpUsername = c.user;
        settings.smtpPassword = "secret";
        boxes.clear();
        errors.clear();
        // The search for secrets below must see the log of this case alone.
        logLines.clear();
        EXPECT_TRUE(sendMail(draft(), store));
        ASSERT_TRUE(fake.waitFinished());
        EXPECT_TRUE(errors.empty()) << errors[0];
        EXPECT_TRUE(boxes.empty()) << boxes[0].text;
        EXPECT_EQ(commands(fake.received()), c.sent);
        EXPECT_EQ(fake.received().back(), "QUIT");
        // The login's secret lines are logged as asterisks only.
        for (const std::string &secret : {plainLogin("ann", "secret").substr(11), base64Encode("secret")})
            EXPECT_FALSE(loggedPart(secret)) << secret;
    }
}

// No list of expected lines contains MAIL FROM, so every refusal comes before the mail is begun.
// The lists also show how far the client got: nothing at all when the certificate is rejected, and
// AUTH only in the case where the login itself is refused.
TEST_F(MailTlsFakeTest, SmtpRefusalsSendNoMail)
{
    struct Case {
        const char *what;
        TlsMode mode;
        Script script;
        std::string error;
        std::vector<std::string> sent;
    } cases[] = {
        {"EHLO without STARTTLS", TlsMode::starttls,
         [](FakeNntpServer &f) { f.send("220 hi\r\n").answer("250-fake.test\r\n250 AUTH PLAIN"); }, noStartTlsText,
         {"EHLO"}},
        {"STARTTLS refused", TlsMode::starttls,
         [](FakeNntpServer &f) { f.send("220 hi\r\n").answer("250-fake.test\r\n250 STARTTLS").answer("454 not now"); },
         noStartTlsText, {"EHLO", "STARTTLS"}},
        {"certificate from an unknown CA", TlsMode::tls, [this](FakeNntpServer &f) { f.startTls(stranger); },
         tlsNotTrustedText, {}},
        {"login refused", TlsMode::starttls,
         [this](FakeNntpServer &f) {
             // The first EHLO reply offers no AUTH, so the login can rest only on the list given
             // inside the session.
             f.send("220 hi\r\n").answer("250-fake.test\r\n250 STARTTLS").answer("220 go").startTls(good);
             f.answer("250-fake.test\r\n250 AUTH PLAIN").answer("535 5.7.8 authentication failed");
         },
         "The mail server refused the login of ann: 535 5.7.8 authentication failed",
         {"EHLO", "STARTTLS", "EHLO", plainLogin("ann", "secret")}},
        {"no login offered", TlsMode::plain,
         [](FakeNntpServer &f) { f.send("220 hi\r\n").answer("250-fake.test\r\n250 AUTH CRAM-MD5"); },
         "The mail server offers no login by AUTH PLAIN or LOGIN.", {"EHLO"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeNntpServer fake;
        serve(fake, c.script, settings.smtpHost);
        settings.smtpTls = c.mode;
        // A login is set in every case. The first server offers AUTH PLAIN without STARTTLS, so a
        // client that fell back to plain text would show an AUTH line after EHLO.
        settings.smtpUsername = "ann";
        settings.smtpPassword = "secret";
        boxes.clear();
        errors.clear();
        EXPECT_FALSE(sendMail(draft(), store));
        ASSERT_TRUE(fake.waitFinished());
        ASSERT_FALSE(errors.empty());
        // The last error names the reason, while the box checked below has the same general text
        // for every refusal.
        EXPECT_EQ(errors.back().substr(0, c.error.size()), c.error) << errors.back();
        EXPECT_EQ(commands(fake.received()), c.sent);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Mail failed to be transmitted.");
    }
}

} // namespace
