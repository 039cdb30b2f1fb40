// The NNTP session against the real INN2 of the test lab: 127.0.0.1:119 reads without login,
// 127.0.0.1:1119 requires AUTHINFO. Skipped when those servers are not reachable (a plain ctest
// outside the lab namespace).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "core/status.h"
#include "net/connection/command_exchange.h"
#include "net/network_start.h"
#include "news/news_engine.h"
#include "news/nntp_session.h"
#include "tests/fakes/session_fixture.h"

namespace {

// Runs the shared news engine through whole sessions and judges each by three traces: the status
// texts, the error texts and the log. The tests put host, port and login into settings, open with
// openNews or connectNntp, exchange commands on engine.connection, and end with closeNews or
// quitNntp. Engine and nntpPort outlive a single test, so the fixture resets the port before each
// one and closes the connection after it. Replies are matched by their leading code, since the
// wording after it is the server's own.
bool startsWith(const std::string &text, const std::string &prefix) { return text.rfind(prefix, 0) == 0; }

class NntpInnTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // Both ports must answer, whichever one a test uses. The skip returns from SetUp and keeps
        // the test body from running, but gtest still calls TearDown, which therefore has to cope
        // with a connection that was never opened.
        if (!loopbackPortOpen(119) || !loopbackPortOpen(1119))
            GTEST_SKIP() << "INN2 is not reachable on 127.0.0.1:119 and :1119; bring up a lab with its servers "
                            "(tests/lab/up nvlab-dev, then ip netns exec nvlab-dev tests/servers/start DIR) and run "
                            "inside it (ip netns exec nvlab-dev env NORVANE_LAB=nvlab-dev ctest ...)";
        nntpPort = nntpDefaultPort;
    }
    void TearDown() override
    {
        // Some tests end with the connection still open, NoLoginWithoutUserName for one. The
        // engine is shared, so the next test would inherit it.
        engine.connection.close();
        SessionTest::TearDown();
    }

    NewsEngine &engine = newsEngine();
};

TEST_F(NntpInnTest, ConnectGreetCommandAndQuit)
{
    settings.nntpHost = "127.0.0.1";
    ASSERT_TRUE(openNews());
    // The fixed indexes below need this to be fatal. Five is the lookup, the two connect reports,
    // the greeting, and the greeting once more at the end.
    ASSERT_GE(statuses.size(), 5u);
    EXPECT_EQ(statuses[0], "Looking up 127.0.0.1");
    EXPECT_EQ(statuses[1], "Connecting to NNTP host 127.0.0.1 (127.0.0.1)");
    EXPECT_EQ(statuses[2], "Connected to NNTP host 127.0.0.1 (127.0.0.1)");
    EXPECT_TRUE(startsWith(statuses[3], "200 ")) << statuses[3];
    EXPECT_EQ(statuses.back(), statuses[3]) << "the greeting stays on the status line";
    EXPECT_NE(statuses.back().find("(posting ok)"), std::string::npos);

    PString reply = sendCommand(engine.connection, "GROUP misc.test");
    // expectReply returns true when the reply is not the expected one, so false is the good
    // outcome here.
    EXPECT_FALSE(expectReply(reply, groupReply)) << reply;
    EXPECT_TRUE(startsWith(reply, "211 ")) << reply;
    EXPECT_TRUE(logged("GROUP misc.test"));
    EXPECT_TRUE(logged(reply));

    statuses.clear();
    closeNews();
    // The farewell is the one text closeNews reports; anything more would push it off the status
    // line.
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_TRUE(startsWith(statuses[0], "205")) << statuses[0];
    EXPECT_FALSE(engine.connection.connected());
    EXPECT_EQ(engine.connection.tcb.inUse, 0);

    // A second QUIT has nothing to say goodbye to.
    statuses.clear();
    closeNews();
    // One empty text, not none: closing without a connection still blanks the status line, and it
    // raises no error.
    EXPECT_EQ(statuses, std::vector<std::string>{""});
    EXPECT_TRUE(errors.empty());
}

TEST_F(NntpInnTest, LoginWithTheRightPassword)
{
    settings.nntpHost = "127.0.0.1:1119";
    settings.nntpUsername = "testuser";
    settings.nntpPassword = "testpass";
    PString text;
    ASSERT_TRUE(connectNntp(engine, text)) << text;
    // The text handed back stays the greeting even after a login. The 281 reply shows up among the
    // statuses instead.
    EXPECT_TRUE(startsWith(text, "200 ")) << text;
    EXPECT_TRUE(logged("AUTHINFO USER testuser"));
    EXPECT_TRUE(logged("AUTHINFO PASS ********"));
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const std::string &s) { return startsWith(s, "281"); }));
    // Before a login this server answers 480.
    EXPECT_TRUE(startsWith(sendCommand(engine.connection, "GROUP misc.test"), "211 "));
    quitNntp(engine, text);
    EXPECT_TRUE(startsWith(text, "205")) << text;
}

TEST_F(NntpInnTest, WrongPasswordClosesWithTheServersReason)
{
    settings.nntpHost = "127.0.0.1:1119";
    settings.nntpUsername = "testuser";
    settings.nntpPassword = "wrong-pw";
    PString text;
    EXPECT_FALSE(connectNntp(engine, text));
    // On a refused login the server's reply replaces the greeting in text, so the caller can tell
    // why the connect failed.
    EXPECT_TRUE(startsWith(text, "481")) << text;
    EXPECT_FALSE(engine.connection.connected());
    EXPECT_EQ(engine.connection.tcb.inUse, 0);
    // This 580 is made up on the client's side, as the connection is already closed. Callers can
    // treat it like a reply from a server.
    EXPECT_EQ(receiveReply(engine.connection), "580 Not connected");

    // The same settings are dialled and refused a second time, now through openNews, which reports
    // just its general error.
    EXPECT_FALSE(openNews());
    EXPECT_EQ(errors, std::vector<std::string>{"Unable to open NNTP"}) << "the detailed reason is not shown";
    EXPECT_TRUE(logged("AUTHINFO PASS ********"));
}

TEST_F(NntpInnTest, NoLoginWithoutUserName)
{
    settings.nntpHost = "127.0.0.1:1119";
    // A password is stored but no user name, and the user name is what starts a login. The 480
    // below is this server's answer to a client that has not logged in.
    settings.nntpPassword = "testpass2";
    PString text;
    ASSERT_TRUE(connectNntp(engine, text)) << text;
    EXPECT_TRUE(startsWith(sendCommand(engine.connection, "GROUP misc.test"), "480")) << "no AUTHINFO was sent";
    EXPECT_FALSE(loggedPart("AUTHINFO"));
}

TEST_F(NntpInnTest, ReconnectKeepsThePortAndTheProbe)
{
    settings.nntpHost = "127.0.0.1:1119";
    settings.nntpUsername = "testuser2";
    settings.nntpPassword = "testpass2";
    ASSERT_TRUE(openNews());
    // Set after the open, so that nothing the open did to these flags counts. A reconnect that
    // started the probe afresh would turn one of them back to true and fail the checks at the end.
    engine.overviewProbePending = false;
    engine.overviewSupported = false;
    // A copy, because the clear below destroys the string it comes from.
    std::string greeting = statuses.back();

    statuses.clear();
    reconnectNews();
    auto farewell = std::find_if(statuses.begin(), statuses.end(), [](const std::string &s) { return startsWith(s, "205"); });
    auto lookup = std::find(statuses.begin(), statuses.end(), "Looking up 127.0.0.1:1119");
    EXPECT_NE(farewell, statuses.end());
    EXPECT_TRUE(farewell < lookup) << "QUIT before the new connect";
    EXPECT_EQ(statuses.back(), greeting);
    EXPECT_TRUE(errors.empty());
    // Port 1119 answers 480 until a login succeeds, so a 211 shows that user name and password
    // were sent again.
    EXPECT_TRUE(startsWith(sendCommand(engine.connection, "GROUP misc.test"), "211 ")) << "logged in again";
    EXPECT_FALSE(engine.overviewProbePending);
    EXPECT_FALSE(engine.overviewSupported);
    closeNews();
}

TEST_F(NntpInnTest, PortGivenOnceSticks)
{
    settings.nntpHost = "127.0.0.1:1119";
    PString text;
    ASSERT_TRUE(connectNntp(engine, text)) << text;
    // The greeting tells the two ports apart: 119 says "(posting ok)", 1119 says "(no posting)".
    // It proves which server answered, whatever nntpPort claims.
    EXPECT_NE(text.find("(no posting)"), std::string::npos) << "the login port greets this way: " << text;
    EXPECT_EQ(nntpPort, 1119);
    quitNntp(engine, text);

    // No port this time. The 1119 taken from the host above is still in nntpPort and is used
    // again, not 119.
    settings.nntpHost = "127.0.0.1";
    ASSERT_TRUE(connectNntp(engine, text)) << text;
    EXPECT_NE(text.find("(no posting)"), std::string::npos) << "still port 1119: " << text;
    EXPECT_EQ(nntpPort, 1119);
    quitNntp(engine, text);
}

TEST_F(NntpInnTest, HostNamesAreLookedUp)
{
    if (!std::getenv("NORVANE_LAB"))
        GTEST_SKIP() << "name lookups only inside the lab, whose name server answers everything locally";
    // The names go to our own resolver over the network every connection test starts (the
    // default one unless NORVANE_PKTDRV names another), whose name server forwards to the
    // namespace's.
    ASSERT_TRUE(networkUp) << "the network starts";
    settings.nntpHost = "news.lab.test";
    ASSERT_TRUE(openNews()) << (errors.empty() ? "" : errors[0]);
    EXPECT_TRUE(statusShown("Connecting to NNTP host news.lab.test (192.168.77.1)"));
    closeNews();

    // A final dot asks for the name alone; an alias leads to its address.
    for (const char *name : {"news.lab.test.", "nntp.lab.test"}) {
        // Starts at zero, so the expected address can only have come from locateHost.
        IpAddress address = 0;
        uint16_t port = 119;
        locateHost(name, address, port);
        EXPECT_EQ(address, makeAddress(192, 168, 77, 1)) << name;
    }
    // Also a precondition for the failing lookup below, which compares the whole error list
    // without clearing it first.
    EXPECT_TRUE(errors.empty());

    statuses.clear();
    settings.nntpHost = "nosuchhost.lab.test";
    EXPECT_FALSE(openNews());
    EXPECT_EQ(errors, (std::vector<std::string>{"Unable to locate nosuchhost.lab.test", "Unable to open NNTP"}));
    EXPECT_TRUE(statusShown("Connecting to NNTP host nosuchhost.lab.test (0.0.0.0)"));
    PString text;
    EXPECT_FALSE(connectNntp(engine, text));
    EXPECT_EQ(text, "Not allowed to connect");
}

} // namespace
