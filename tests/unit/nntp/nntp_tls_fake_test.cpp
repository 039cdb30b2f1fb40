// The NNTP session with TLS against the scripted peer: both modes with login, the refusals
// (certificates, no STARTTLS) with nothing of the login sent, and the reply injected after 382.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/settings.h"
#include "net/connection/command_exchange.h"
#include "net/hooks.h"
#include "news/news_engine.h"
#include "news/nntp_session.h"
#include "tests/fakes/fake_nntp_server.h"
#include "tests/fakes/session_fixture.h"
#include "tests/fakes/test_certificates.h"
#include "tests/unit/temp_dir.h"

namespace {

// Plays both ends of a TLS session: a scripted server with certificates made for the test, and the
// shared news engine as its client. A test scripts the server's steps in the order the client must
// trigger them, starts it, points settings at its port and opens the session. Afterwards the lines
// the server received show what the client really sent, which is how the refusals prove that no
// login went out. The lists here end with a lone dot and no line break, because answer() takes its
// text without the final one, unlike send().
const std::string capabilitiesWithStartTls = "101 Capability list:\r\nVERSION 2\r\nREADER\r\nSTARTTLS\r\n.";
const std::string capabilitiesOverTls = "101 Capability list:\r\nVERSION 2\r\nREADER\r\nAUTHINFO USER\r\n.";

// Matches the start of the line, so it catches AUTHINFO USER and AUTHINFO PASS alike.
bool anyAuthinfo(const std::vector<std::string> &lines)
{
    return std::any_of(lines.begin(), lines.end(), [](const std::string &l) { return l.rfind("AUTHINFO", 0) == 0; });
}

class NntpTlsFakeTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        nntpPort = nntpDefaultPort;
        // The client is to trust this CA and no other the tests use. If the file cannot be
        // written, the fatal failure keeps the test body from running.
        ASSERT_TRUE(certificates.writeCaFile(dir.file("ca.pem")));
        settings.tlsCaFile = dir.file("ca.pem");
        // Login values are set for all tests here, so a refusal test shows that an available login
        // was held back, not that there was none to send.
        settings.nntpUsername = "testuser";
        settings.nntpPassword = "testpass";
    }
    void TearDown() override
    {
        engine.connection.close();
        SessionTest::TearDown();
    }
    void useFake(FakeNntpServer &fake) { settings.nntpHost = "127.0.0.1:" + std::to_string(fake.port()); }

    // The server's side up to the session, in either mode.
    void scriptUpToTls(FakeNntpServer &fake, TlsMode mode, std::shared_ptr<SSL_CTX> context)
    {
        // With tls the handshake comes first and the greeting travels inside it. With starttls the
        // greeting, the capability list and the 382 go in plain text before the handshake.
        if (mode == TlsMode::tls) {
            fake.startTls(context).send("200 secure news ready\r\n");
        } else {
            fake.send("200 news ready\r\n").answer(capabilitiesWithStartTls).answer("382 Begin TLS negotiation now");
            // The client asks for CAPABILITIES again once encrypted. Without this answer the
            // replies a test adds for the login would each reach the command before the one they
            // are meant for.
            fake.startTls(context).answer(capabilitiesOverTls);
        }
    }

    NewsEngine &engine = newsEngine();
    TestCertificates certificates;
    TempDir dir;
};

TEST_F(NntpTlsFakeTest, EachModeGreetsLogsInAndReadsOverTheSession)
{
    struct Case {
        TlsMode mode;
        // The two modes differ in the three lines before the login: CAPABILITIES, STARTTLS and
        // CAPABILITIES again. From AUTHINFO on they are the same.
        std::vector<std::string> received;
    } cases[] = {
        {TlsMode::tls, {"AUTHINFO USER testuser", "AUTHINFO PASS testpass", "GROUP misc.test", "QUIT"}},
        {TlsMode::starttls,
         {"CAPABILITIES", "STARTTLS", "CAPABILITIES", "AUTHINFO USER testuser", "AUTHINFO PASS testpass",
          "GROUP misc.test", "QUIT"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(tlsModeText(c.mode));
        statuses.clear();
        settings.nntpTls = c.mode;
        FakeNntpServer fake;
        scriptUpToTls(fake, c.mode, certificates.serverContext({}));
        // One answer for each command still to come, in order: user name, password, GROUP and
        // QUIT.
        fake.answer("381 password please").answer("281 welcome").answer("211 3 1 3 misc.test").answer("205 bye");
        fake.start();
        useFake(fake);
        ASSERT_TRUE(openNews());
        EXPECT_TRUE(engine.connection.encrypted());
        // After STARTTLS the server sends no second greeting, so the plain one is kept. openNews
        // adds " (TLS)" to it for the status line.
        const std::string greeting = c.mode == TlsMode::tls ? "200 secure news ready" : "200 news ready";
        EXPECT_EQ(statuses.back(), greeting + " (TLS)");
        EXPECT_TRUE(logged("AUTHINFO PASS ********"));
        EXPECT_EQ(sendCommand(engine.connection, "GROUP misc.test"), "211 3 1 3 misc.test");
        closeNews();
        EXPECT_EQ(statuses.back(), "205 bye");
        // Waits for the script to end before its record is read; otherwise the QUIT or the TLS
        // close might not be in it yet.
        ASSERT_TRUE(fake.waitFinished());
        EXPECT_EQ(fake.received(), c.received);
        EXPECT_TRUE(fake.closeNotifyReceived());
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(NntpTlsFakeTest, ReconnectKeepsTheMode)
{
    settings.nntpTls = TlsMode::tls;
    // Without a user name there is no login, so each script needs just a greeting and an answer to
    // QUIT.
    settings.nntpUsername.clear();
    FakeNntpServer before;
    before.startTls(certificates.serverContext({})).send("200 first\r\n").answer("205 bye").start();
    useFake(before);
    ASSERT_TRUE(openNews());
    FakeNntpServer after;
    after.startTls(certificates.serverContext({})).send("200 second\r\n").answer("205 bye").start();
    // Changes the setting alone. The open connection still leads to the first server, which gets
    // the QUIT before the second one is dialled.
    useFake(after);
    reconnectNews();
    EXPECT_TRUE(engine.connection.encrypted());
    EXPECT_EQ(statuses.back(), "200 second (TLS)");
    EXPECT_TRUE(errors.empty());
    closeNews();
    EXPECT_EQ(statuses.back(), "205 bye");
}

TEST_F(NntpTlsFakeTest, BadCertificatesAreRefusedBeforeAnyLogin)
{
    using Leaf = TestCertificates::Leaf;
    struct Case {
        const char *what;
        Leaf leaf;
        const char *reason;
    } cases[] = {
        {"expired", Leaf{.validFromSeconds = -2 * 86400, .validToSeconds = -86400}, "certificate expired"},
        {"other name", Leaf{.altNames = "DNS:other.lab.test"}, "name does not match"},
        {"unknown CA", Leaf{.fromUnknownCa = true}, "certificate not trusted"},
    };
    for (TlsMode mode : {TlsMode::tls, TlsMode::starttls}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(tlsModeText(mode)) + ", " + c.what);
            errors.clear();
            logLines.clear();
            settings.nntpTls = mode;
            FakeNntpServer fake;
            scriptUpToTls(fake, mode, certificates.serverContext(c.leaf));
            // The login would succeed if it were tried. A client that carried on after a bad
            // certificate would thus leave AUTHINFO lines in the server's record and fail the
            // check below.
            fake.answer("381 password please").answer("281 welcome");
            fake.start();
            useFake(fake);
            EXPECT_FALSE(openNews());
            ASSERT_EQ(errors.size(), 1u);
            // Compares the beginning only, as more detail may follow the reason.
            EXPECT_EQ(errors[0].rfind(std::string("Unable to open NNTP: ") + c.reason, 0), 0u) << errors[0];
            EXPECT_FALSE(engine.connection.connected());
            EXPECT_EQ(engine.connection.tcb.inUse, 0);
            ASSERT_TRUE(fake.waitFinished());
            EXPECT_FALSE(anyAuthinfo(fake.received()));
            EXPECT_FALSE(loggedPart("AUTHINFO USER testuser") || loggedPart("AUTHINFO PASS"));
            EXPECT_NE(fake.tlsFailure(), "") << "the server saw the handshake fail";
        }
    }
}

TEST_F(NntpTlsFakeTest, NoStartTlsIsRefusedWithoutFallingBackToPlainText)
{
    // STARTTLSX in the first case checks that the capability is matched as a whole word; a mere
    // prefix match would send STARTTLS and show up in the received lines.
    struct Case {
        const char *what;
        std::function<void(FakeNntpServer &)> script;
        std::vector<std::string> received;
    } cases[] = {
        {"not in the capabilities",
         [](FakeNntpServer &f) { f.answer("101 Capability list:\r\nVERSION 2\r\nREADER\r\nSTARTTLSX\r\n."); },
         {"CAPABILITIES"}},
        {"no CAPABILITIES command", [](FakeNntpServer &f) { f.answer("500 What?"); }, {"CAPABILITIES"}},
        {"STARTTLS refused with 580",
         [](FakeNntpServer &f) { f.answer(capabilitiesWithStartTls).answer("580 Can not initiate TLS negotiation"); },
         {"CAPABILITIES", "STARTTLS"}},
        {"STARTTLS refused with 502",
         [](FakeNntpServer &f) { f.answer(capabilitiesWithStartTls).answer("502 Command unavailable"); },
         {"CAPABILITIES", "STARTTLS"}},
    };
    settings.nntpTls = TlsMode::starttls;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        FakeNntpServer fake;
        fake.send("200 news ready\r\n");
        c.script(fake);
        // These replies wait for a login that must not come. A client falling back to plain text
        // would use them and connect.
        fake.answer("381 password please").answer("281 welcome").start();
        useFake(fake);
        PString text;
        EXPECT_FALSE(connectNntp(engine, text));
        // Whether STARTTLS is missing from the list or refused with 580 or 502, the caller gets
        // this same text, not the server's reply.
        EXPECT_EQ(text, noStartTlsText);
        EXPECT_EQ(engine.connection.tcb.inUse, 0) << "closed, not used in plain text";
        ASSERT_TRUE(fake.waitFinished());
        EXPECT_EQ(fake.received(), c.received);
    }
    FakeNntpServer fake;
    fake.send("200 news ready\r\n").answer("500 What?").start();
    useFake(fake);
    // The same refusal through openNews, which here appends the reason to its general error so the
    // user learns why.
    EXPECT_FALSE(openNews());
    EXPECT_EQ(errors, std::vector<std::string>{"Unable to open NNTP: server does not offer STARTTLS"});
}

TEST_F(NntpTlsFakeTest, RepliesInjectedAfterTheGoAheadAreDiscarded)
{
    // Someone in the path (or the server) puts replies behind the 382 in the same segment: read
    // after the handshake they would answer CAPABILITIES and the login in place of the server.
    settings.nntpTls = TlsMode::starttls;
    // The handshake starts right behind the forged lines, so the client has to drop what it has
    // buffered after the 382 line. Kept, "101 forged" would answer the second CAPABILITIES, "381
    // forged" the user name and "281 forged" the password.
    FakeNntpServer fake;
    fake.send("200 news ready\r\n")
        .answer(capabilitiesWithStartTls)
        .receive()
        .send("382 Begin TLS negotiation now\r\n101 forged\r\nAUTHINFO\r\n.\r\n381 forged\r\n281 forged\r\n")
        .startTls(certificates.serverContext({}))
        .answer(capabilitiesOverTls)
        .answer("381 password please")
        .answer("281 welcome")
        .answer("205 bye");
    fake.start();
    useFake(fake);
    PString text;
    ASSERT_TRUE(connectNntp(engine, text)) << text;
    // The plain greeting, without the " (TLS)" that openNews puts on the status line.
    EXPECT_EQ(text, "200 news ready");
    EXPECT_TRUE(logged("281 welcome"));
    EXPECT_FALSE(loggedPart("forged"));
    EXPECT_FALSE(std::any_of(statuses.begin(), statuses.end(),
                             [](const std::string &s) { return s.find("forged") != std::string::npos; }));
    quitNntp(engine, text);
    EXPECT_EQ(text, "205 bye");
}

TEST_F(NntpTlsFakeTest, TheDefaultPortFollowsTheMode)
{
    // The cases run in this order without a reset of nntpPort between them: 119, 563, back to 119,
    // then 1563. The step back shows that the default of an earlier mode does not linger. The
    // explicit port comes last because it stays in nntpPort.
    struct Case {
        TlsMode mode;
        const char *host;
        uint16_t port;
    } cases[] = {
        {TlsMode::plain, "0.0.0.0", 119},
        {TlsMode::tls, "0.0.0.0", 563},
        {TlsMode::starttls, "0.0.0.0", 119},
        {TlsMode::tls, "0.0.0.0:1563", 1563},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        settings.nntpTls = c.mode;
        settings.nntpHost = c.host;  // no address: nothing is dialled
        PString text;
        EXPECT_FALSE(connectNntp(engine, text));
        // The port is settled before the connect is turned down, so it can be checked although no
        // connection was made.
        EXPECT_EQ(nntpPort, c.port);
    }
}

} // namespace
