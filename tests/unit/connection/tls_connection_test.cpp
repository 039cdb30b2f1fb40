// TLS on the connection object against a scripted peer that speaks TLS with throw-away
// certificates: the certificate and name checks, lines through the session by the same rules as
// plain ones, the bytes before the handshake dropped, close_notify, and the ends of a wait.

#include <gtest/gtest.h>

#include "core/settings.h"
#include "net/connection/command_exchange.h"
#include "net/connection/tcp_connection.h"
#include "tests/fakes/fake_nntp_server.h"
#include "tests/fakes/session_fixture.h"
#include "tests/fakes/test_certificates.h"
#include "tests/unit/temp_dir.h"

namespace {

// Drives startTls on a real TcpConnection over loopback, with FakeNntpServer at the other end
// playing steps queued before start(). The fixture makes a fresh CA for each test and writes it to
// a temporary file, which TlsOptions passes to the client, while serverContext supplies the
// matching or deliberately bad server certificate. Tests open the connection, run the handshake,
// then read and write lines through the same calls as on a plain connection. Expected errors are
// compared by prefix, so any detail after it may vary.
bool startsWith(const std::string &text, const std::string &prefix) { return text.rfind(prefix, 0) == 0; }

class TlsConnectionTest : public SessionTest {
protected:
    void SetUp() override
    {
        // The base fixture comes up first. A fatal failure here, such as a CA file that can't be
        // written, makes gtest skip the test body.
        SessionTest::SetUp();
        ASSERT_TRUE(certificates.writeCaFile(caFile));
    }

    // The default host is the address that the default Leaf is valid for, so plain options() gives
    // a handshake that succeeds.
    TlsOptions options(const std::string &host = "127.0.0.1") const { return {host, caFile}; }

    // Opens to the started fake and runs the handshake.
    ::testing::AssertionResult openTls(FakeNntpServer &fake, TcpConnection &connection, const TlsOptions &o,
                                       std::string &error)
    {
        // The connection goes to loopback whatever o.host says; the host matters only to the
        // handshake. Returning an AssertionResult lets the caller's ASSERT_TRUE stop the test and
        // print which of the two steps failed, with the TLS error text.
        if (!connection.open(loopbackAddress(), fake.port()))
            return ::testing::AssertionFailure() << "no connection to the fake";
        if (!connection.startTls(o, error))
            return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }

    TestCertificates certificates;
    TempDir dir;
    // Initialised from dir, so it must stay declared after it: members are constructed in
    // declaration order.
    std::string caFile = dir.file("ca.pem");
};

TEST_F(TlsConnectionTest, CertificatesAreCheckedForTrustTimeAndName)
{
    using Leaf = TestCertificates::Leaf;
    // One handshake per row. Since host is only the name to check, a.b.lab.test needs no DNS
    // entry. The expired row is valid from 172800 to 86400 seconds before now, so it ended a day
    // ago. The wildcard row fails because * stands for one label, and "a.b" is two.
    struct Case {
        const char *what;
        Leaf leaf;
        std::string host;
        std::string error;  // empty: the handshake succeeds
    } cases[] = {
        {"good, by address", Leaf{}, "127.0.0.1", ""},
        {"good, by name", Leaf{}, "localhost", ""},
        {"name in another letter case", Leaf{}, "LocalHost", ""},
        {"expired", Leaf{.validFromSeconds = -2 * 86400, .validToSeconds = -86400}, "127.0.0.1", "certificate expired"},
        {"for another name", Leaf{.altNames = "DNS:other.lab.test"}, "localhost", "name does not match"},
        {"an address is not a name", Leaf{.altNames = "DNS:localhost"}, "127.0.0.1", "name does not match"},
        {"a name is not an address", Leaf{.altNames = "IP:127.0.0.1"}, "localhost", "name does not match"},
        {"another address", Leaf{.altNames = "IP:127.0.0.2"}, "127.0.0.1", "name does not match"},
        {"wildcard for a deeper name", Leaf{.altNames = "DNS:*.lab.test"}, "a.b.lab.test", "name does not match"},
        {"from an unknown CA", Leaf{.fromUnknownCa = true}, "127.0.0.1", "certificate not trusted"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeNntpServer fake;
        // startTls is queued before send, so the greeting travels inside the session and can be
        // read only after a successful handshake.
        fake.startTls(certificates.serverContext(c.leaf)).send("200 over tls\r\n").start();
        TcpConnection connection;
        ASSERT_TRUE(connection.open(loopbackAddress(), fake.port()));
        std::string error;
        bool ok = connection.startTls(options(c.host), error);
        // Success is expected exactly when the row has no error text; a mismatch prints the reason
        // startTls gave.
        EXPECT_EQ(ok, c.error.empty()) << error;
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_TRUE(connection.encrypted());
            EXPECT_EQ(receiveReply(connection), "200 over tls");
            connection.close();
        } else {
            EXPECT_TRUE(startsWith(error, c.error)) << error;
            EXPECT_FALSE(connection.encrypted());
            EXPECT_FALSE(connection.connected()) << "a refused session closes the connection";
            // The refusal itself must release the control block, as this branch makes no close()
            // call.
            EXPECT_EQ(connection.tcb.inUse, 0);
            // After a refusal the user name must not go out, in plain text or otherwise, so the
            // write has to fail.
            EXPECT_FALSE(connection.writeLine("AUTHINFO USER testuser", true));
        }
        EXPECT_TRUE(fake.waitFinished());
    }
}

TEST_F(TlsConnectionTest, TrustComesFromTheCaFileOrTheSystemStore)
{
    // The unknown CA would be refused in both rows. The longer prefix in the second shows that the
    // missing file is reported as the cause, not just a failed trust check.
    struct Case {
        const char *what;
        std::string caFile;
        std::string error;
    } cases[] = {
        // The throw-away CA is in no system store.
        {"system store", "", "certificate not trusted"},
        {"CA file missing", dir.file("missing.pem"), "certificate not trusted: the CA file "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeNntpServer fake;
        fake.startTls(certificates.serverContext({})).send("200 over tls\r\n").start();
        TcpConnection connection;
        ASSERT_TRUE(connection.open(loopbackAddress(), fake.port()));
        std::string error;
        EXPECT_FALSE(connection.startTls({"127.0.0.1", c.caFile}, error));
        EXPECT_TRUE(startsWith(error, c.error)) << error;
        EXPECT_FALSE(connection.connected());
    }
}

TEST_F(TlsConnectionTest, LinesThroughTheSessionFollowThePlainRules)
{
    // Each send is a TLS record of its own, so line ends also fall across records.
    const std::string longLine(300, 'x');
    FakeNntpServer fake;
    // The script runs in step with the client: answer() replies once GROUP has come in, and
    // receive() takes QUIT without a reply before the last bytes and the close. The CR ending
    // "split" and the LF opening the next record count as one line end, so no empty line appears
    // between "split" and "next".
    fake.startTls(certificates.serverContext({}))
        .send("one\r\ntwo\nthree\rfour\r\n")
        .send("split\r")
        .send("\nnext\r\n")
        .send(longLine + "\r\n")
        .answer("211 reply to GROUP")
        .receive()
        .send("last\r")
        .closeNow();
    fake.start();
    TcpConnection connection;
    std::string error;
    ASSERT_TRUE(openTls(fake, connection, options(), error));
    expectLines(connection, {"one", "two", "three", "four", "split", "next"});
    PString piece;
    // Starts at the opposite of the expected value, so the check below fails if readLine leaves it
    // untouched.
    bool complete = true;
    ASSERT_TRUE(connection.readLine(piece, 255, complete));
    EXPECT_FALSE(complete) << "the limit comes first";
    EXPECT_EQ(piece, longLine.substr(0, 255));
    ASSERT_TRUE(connection.readLine(piece, 255, complete));
    EXPECT_TRUE(complete);
    // The 300 characters come as 255 and then 45; the second read reaches the line end and reports
    // the line complete.
    EXPECT_EQ(piece, longLine.substr(255));

    EXPECT_EQ(sendCommand(connection, "GROUP misc.test"), "211 reply to GROUP");
    // A CR as the very last byte ends its line once the peer has closed.
    ASSERT_TRUE(connection.writeLine("QUIT", true));
    // Waiting for the script's end puts "last\r" and the close behind it on their way before the
    // read, which must still deliver the text ahead of the close.
    EXPECT_TRUE(fake.waitFinished());
    ASSERT_TRUE(connection.readLine(piece, 255, complete));
    EXPECT_EQ(piece, "last");
    // With the data used up, the read fails and puts the not-connected reply in piece instead of
    // leaving "last" there.
    EXPECT_FALSE(connection.readLine(piece, 255, complete));
    EXPECT_EQ(piece, notConnectedReply);
    EXPECT_FALSE(connection.connected());
    connection.close();
    EXPECT_EQ(fake.received(), (std::vector<std::string>{"GROUP misc.test", "QUIT"}));
}

TEST_F(TlsConnectionTest, BytesBeforeTheHandshakeAreNeverRead)
{
    // The go-ahead and forged bytes in one segment: after the handshake the first reply must be
    // the one sent through the session.
    const std::string segment = "382 go ahead\r\n211 forged reply\r\nmore forged\r\n";
    FakeNntpServer fake;
    fake.send(segment)
        .startTls(certificates.serverContext({}))
        .answer("211 real reply");
    fake.start();
    TcpConnection connection;
    ASSERT_TRUE(connection.open(loopbackAddress(), fake.port()));
    // All 45 bytes must have arrived before the handshake starts, or the test would not cover
    // bytes already buffered. The result of connected() is ignored; only the byte count ends the
    // wait.
    ASSERT_TRUE(waitUntil([&] {
        connection.connected();
        return tcpBytesWaiting(connection.tcb) == segment.size();
    })) << "the forged bytes are there before the handshake";
    // Takes only the first line, 14 bytes with its CR LF, and leaves 31 forged bytes waiting when
    // startTls is called.
    EXPECT_EQ(receiveReply(connection), "382 go ahead");
    std::string error;
    ASSERT_TRUE(connection.startTls(options(), error)) << error;
    EXPECT_EQ(sendCommand(connection, "GROUP misc.test"), "211 real reply");
    // The dropped bytes must not show up in the log either, where they would look like server
    // replies.
    EXPECT_FALSE(loggedPart("forged"));
    connection.close();
}

TEST_F(TlsConnectionTest, CloseSendsCloseNotify)
{
    FakeNntpServer fake;
    fake.startTls(certificates.serverContext({})).send("200 hello\r\n").start();
    TcpConnection connection;
    std::string error;
    ASSERT_TRUE(openTls(fake, connection, options(), error));
    EXPECT_EQ(receiveReply(connection), "200 hello");
    connection.close();
    EXPECT_FALSE(connection.encrypted());
    // The fake's script has to be over before its close_notify record is checked.
    ASSERT_TRUE(fake.waitFinished());
    EXPECT_TRUE(fake.closeNotifyReceived());
    EXPECT_EQ(connection.tcb.inUse, 0);
}

TEST_F(TlsConnectionTest, HandshakeEndsOnSilenceCancelAndAClose)
{
    // The script steps differ per row, so each is a function applied to the fake before start().
    // The last row expects only the common prefix, leaving the wording after it open.
    struct Case {
        const char *what;
        std::function<void(FakeNntpServer &)> script;
        StopTest stop;
        std::string error;
    } cases[] = {
        {"silent server", [](FakeNntpServer &f) { f.hold(); }, {}, "TLS handshake failed: no answer in time"},
        {"cancelled", [](FakeNntpServer &f) { f.hold(); }, [] { return true; }, "TLS handshake failed: cancelled"},
        {"closed", [](FakeNntpServer &f) { f.closeNow(); }, {}, "TLS handshake failed"},
    };
    // Keeps the silent row short, as it has to wait out the whole timeout. The cancelled row has a
    // stop test that is true from the first call, so it must report the cancel and not the
    // timeout.
    settings.readTimeout = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeNntpServer fake;
        c.script(fake);
        fake.start();
        TcpConnection connection;
        ASSERT_TRUE(connection.open(loopbackAddress(), fake.port()));
        // A close can only be seen once it has arrived.
        if (std::string(c.what) == "closed") {
            // CLOSE-WAIT is the TCP state after the peer's FIN has arrived while this side is
            // still open.
            ASSERT_TRUE(waitUntil([&] { return tcpStateOf(connection.tcb) == tcpCloseWait; }));
        }
        std::string error;
        EXPECT_FALSE(connection.startTls(options(), error, c.stop));
        EXPECT_TRUE(startsWith(error, c.error)) << error;
        EXPECT_FALSE(connection.connected());
        EXPECT_FALSE(connection.encrypted());
    }
}

TEST_F(TlsConnectionTest, ReadTimesOutAndKeepsWhatArrived)
{
    settings.readTimeout = 1;
    FakeNntpServer fake;
    // "partial" has no line end and hold() keeps the peer from closing, so only the timeout can
    // end the read.
    fake.startTls(certificates.serverContext({})).send("partial").hold().start();
    TcpConnection connection;
    std::string error;
    ASSERT_TRUE(openTls(fake, connection, options(), error));
    PString line;
    bool complete = true;
    // A timed-out read returns false yet still hands over the text so far, with complete false to
    // mark the missing line end.
    EXPECT_FALSE(connection.readLine(line, 255, complete));
    EXPECT_FALSE(complete);
    EXPECT_EQ(line, "partial");
    EXPECT_TRUE(connection.connected());
    // The timeout left the connection open, and "partial" was already handed out, so the next read
    // finds nothing new and gives the timeout reply.
    EXPECT_EQ(receiveReply(connection), timedOutReply);
    connection.close();
}

} // namespace
