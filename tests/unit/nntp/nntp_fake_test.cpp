// The NNTP session against the scripted peer: replies a real server will not give on demand.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/busy.h"
#include "core/status.h"
#include "net/connection/command_exchange.h"
#include "net/hooks.h"
#include "news/news_engine.h"
#include "news/nntp_session.h"
#include "tests/fakes/fake_nntp_server.h"
#include "tests/fakes/session_fixture.h"
#include "platform/win/base/tick_count.h"

namespace {

class NntpFakeTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        nntpPort = nntpDefaultPort;
    }
    void TearDown() override
    {
        abortHook = [] { return false; };
        setTickSource({});
        engine.connection.close();
        SessionTest::TearDown();
    }
    void useFake(FakeNntpServer &fake) { settings.nntpHost = "127.0.0.1:" + std::to_string(fake.port()); }

    NewsEngine &engine = newsEngine();
};

TEST_F(NntpFakeTest, GreetingOfClassTwoConnects)
{
    struct Case {
        const char *greeting;
        bool connects;
    } cases[] = {
        {"200 fake ready (posting ok)", true},
        {"201 fake ready (no posting)", true},
        {"400 service temporarily unavailable", false},
        {"502 access denied", false},
        {"hello", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.greeting);
        statuses.clear();
        FakeNntpServer fake;
        fake.send(std::string(c.greeting) + "\r\n").start();
        useFake(fake);
        PString text;
        EXPECT_EQ(connectNntp(engine, text), c.connects);
        EXPECT_EQ(text, c.greeting);
        std::string where = settings.nntpHost + " (127.0.0.1)";
        EXPECT_EQ(statuses, (std::vector<std::string>{"Looking up " + settings.nntpHost,
                                                      "Connecting to NNTP host " + where,
                                                      "Connected to NNTP host " + where, c.greeting}));
        engine.connection.close();
    }
}

TEST_F(NntpFakeTest, SilentOrAbsentServerFailsTheOpen)
{
    settings.readTimeout = 0;
    FakeNntpServer fake;
    fake.hold().start();
    useFake(fake);
    PString text = "old";
    EXPECT_FALSE(connectNntp(engine, text));
    EXPECT_EQ(text, "") << "nothing of a greeting arrived";
    engine.connection.close();

    FakeNntpServer fake2;
    fake2.hold().start();
    useFake(fake2);
    EXPECT_FALSE(openNews());
    EXPECT_EQ(errors, std::vector<std::string>{"Unable to open NNTP"});
    engine.connection.close();

    settings.nntpHost = "127.0.0.1:" + std::to_string(closedLoopbackPort());
    EXPECT_FALSE(connectNntp(engine, text));
    EXPECT_EQ(text, "Not allowed to connect");
    errors.clear();
    EXPECT_FALSE(openNews());
    EXPECT_EQ(errors, std::vector<std::string>{"Unable to open NNTP"});
}

TEST_F(NntpFakeTest, NoAuthinfoWithoutUserName)
{
    FakeNntpServer fake;
    fake.send("200 fake\r\n").answer("205 bye").start();
    useFake(fake);
    settings.nntpPassword = "secret";  // a password alone never starts a login
    PString text;
    EXPECT_TRUE(connectNntp(engine, text));
    quitNntp(engine, text);
    EXPECT_EQ(text, "205 bye");
    ASSERT_TRUE(fake.waitFinished());
    EXPECT_EQ(fake.received(), std::vector<std::string>{"QUIT"});
}

TEST_F(NntpFakeTest, OnlyAPasswordPromptGetsThePassword)
{
    // Any reply to AUTHINFO USER but 3xx ends the login and keeps the connection.
    for (const char *reply : {"281 authentication accepted", "482 out of sequence", "502 no permission"}) {
        SCOPED_TRACE(reply);
        FakeNntpServer fake;
        fake.send("200 fake\r\n").answer(reply).answer("211 1 1 1 misc.test").start();
        useFake(fake);
        settings.nntpUsername = "someone";
        settings.nntpPassword = "secret";
        PString text;
        EXPECT_TRUE(connectNntp(engine, text));
        EXPECT_EQ(text, "200 fake");
        EXPECT_TRUE(engine.connection.connected());
        EXPECT_EQ(sendCommand(engine.connection, "GROUP misc.test"), "211 1 1 1 misc.test");
        engine.connection.close();
        ASSERT_TRUE(fake.waitFinished());
        EXPECT_EQ(fake.received(), (std::vector<std::string>{"AUTHINFO USER someone", "GROUP misc.test"}));
    }
}

// A line break in a stored user name or password must not end its command early and send the
// rest as a command of its own.
TEST_F(NntpFakeTest, LineBreaksInLoginValuesStayInTheirCommand)
{
    FakeNntpServer fake;
    fake.send("200 fake\r\n").answer("381 more").answer("281 ok").start();
    useFake(fake);
    settings.nntpUsername = "someone\r\nQUIT";
    settings.nntpPassword = "secret\nPOST";
    PString text;
    EXPECT_TRUE(connectNntp(engine, text));
    engine.connection.close();
    ASSERT_TRUE(fake.waitFinished());
    EXPECT_EQ(fake.received(), (std::vector<std::string>{"AUTHINFO USER someone  QUIT", "AUTHINFO PASS secret POST"}));
    EXPECT_TRUE(logged("AUTHINFO PASS ********"));
}

TEST_F(NntpFakeTest, RefusedPasswordClosesTheConnection)
{
    FakeNntpServer fake;
    fake.send("200 fake\r\n").answer("381 password please").answer("502 authentication refused").start();
    useFake(fake);
    settings.nntpUsername = "someone";
    settings.nntpPassword = "secret";
    PString text;
    EXPECT_FALSE(connectNntp(engine, text));
    EXPECT_EQ(text, "502 authentication refused");
    EXPECT_TRUE(statusShown("502 authentication refused"));
    EXPECT_TRUE(logged("AUTHINFO USER someone"));
    EXPECT_TRUE(logged("AUTHINFO PASS ********"));
    ASSERT_TRUE(fake.waitFinished()) << "the close reached the server";
    EXPECT_EQ(fake.received(), (std::vector<std::string>{"AUTHINFO USER someone", "AUTHINFO PASS secret"}));

    // Every later exchange fails as an ordinary reply.
    EXPECT_FALSE(engine.connection.connected());
    PString line;
    EXPECT_FALSE(engine.connection.readLine(line, 255));
    EXPECT_EQ(line, "580 Not connected");
    EXPECT_EQ(receiveReply(engine.connection), "580 Not connected");
    PString reply = sendCommand(engine.connection, "GROUP misc.test");
    EXPECT_EQ(reply, "GROUP misc.test") << "an unwritable command comes back as its own reply";
    errors.clear();
    EXPECT_TRUE(expectReply(reply, groupReply));
    EXPECT_EQ(errors, std::vector<std::string>{"GROUP misc.test"});
}

TEST_F(NntpFakeTest, QuitOnALostConnectionSendsNothing)
{
    FakeNntpServer fake;
    fake.send("200 fake\r\n").receive().closeNow().start();
    useFake(fake);
    ASSERT_TRUE(openNews());
    EXPECT_EQ(statuses.back(), "200 fake");
    engine.connection.writeLine("GROUP misc.test", true);  // the server closes on receipt
    ASSERT_TRUE(waitUntil([&] { return !engine.connection.connected(); }));
    statuses.clear();
    closeNews();
    EXPECT_EQ(statuses, std::vector<std::string>{""});
    EXPECT_EQ(engine.connection.tcb.inUse, 0);
    ASSERT_TRUE(fake.waitFinished());
    EXPECT_EQ(fake.received(), std::vector<std::string>{"GROUP misc.test"});
}

// The busy dialog as the window side would show it: each call, with the texts the engine had
// reported by the time the dialog closed.
class RecordingBusy : public BusyService {
public:
    explicit RecordingBusy(const std::vector<std::string> &reported) : reported(reported) {}
    bool dialogOpen() const override { return open; }
    void show(const std::string &text, bool abortable) override
    {
        calls.push_back("show " + text + (abortable ? " abortable" : ""));
        open = true;
    }
    void hide() override
    {
        calls.push_back("hide");
        open = false;
        reportedWhileShown = reported;
    }
    void setCaption(const std::string &text) override { calls.push_back("caption " + text); }
    void disableFrame() override { calls.push_back("disable"); }

    std::vector<std::string> calls, reportedWhileShown;
    bool open = false;

private:
    const std::vector<std::string> &reported;
};

// Reconnect talks to the server behind the busy dialog, through the service the window side
// installs, and closes it again whether or not the server takes the new connection: a dialog
// left open would leave the frame disabled for good.
TEST_F(NntpFakeTest, ReconnectRunsBehindTheBusyDialogAndAlwaysClosesIt)
{
    for (bool serverAnswers : {true, false}) {
        SCOPED_TRACE(serverAnswers ? "server answers" : "nothing listens");
        FakeNntpServer before;
        before.send("200 first\r\n").answer("205 bye").start();
        useFake(before);
        ASSERT_TRUE(openNews());
        FakeNntpServer after;
        after.send("200 second\r\n").start();
        if (serverAnswers)
            useFake(after);
        else
            settings.nntpHost = "127.0.0.1:" + std::to_string(closedLoopbackPort());

        statuses.clear();
        errors.clear();
        RecordingBusy busy(statuses);
        setBusyService(&busy);
        reconnectNews();
        setBusyService(nullptr);

        EXPECT_EQ(busy.calls, (std::vector<std::string>{"show Reconnecting", "hide"}));
        ASSERT_FALSE(busy.reportedWhileShown.empty());
        EXPECT_EQ(busy.reportedWhileShown.front(), "205 bye") << "the QUIT ran inside the busy section";
        const std::string lastReport =
            serverAnswers ? "200 second" : "Connecting to NNTP host " + settings.nntpHost + " (127.0.0.1)";
        EXPECT_EQ(busy.reportedWhileShown.back(), lastReport) << "the new connection ran inside it too";
        EXPECT_EQ(errors, serverAnswers ? std::vector<std::string>{} : std::vector<std::string>{"Unable to open NNTP"});
        EXPECT_EQ(engine.connection.connected(), serverAnswers);
        engine.connection.close();
    }
}

} // namespace

namespace {

// A server that takes QUIT and then hangs: it never answers, never reads again and never closes.
// The clock is the test's own and stands still but for what the test moves it by, so it shows
// which wait ended how without timing anything. Should no wait consult the abort hook, the clock
// jumps an hour after many reads, so that the test fails instead of hanging.
class HungServerQuitTest : public NntpFakeTest {
protected:
    void SetUp() override
    {
        NntpFakeTest::SetUp();
        settings.readTimeout = 600;
        fake.send("200 fake\r\n").receive().freeze().start();
        useFake(fake);
        PString greeting;
        ASSERT_TRUE(connectNntp(engine, greeting));
        now = start;
        setTickSource([this] {
            if (++reads == 2000)
                now += 3600u * 1000u;
            return now;
        });
    }

    FakeNntpServer fake;
    const uint32_t start = 0xFFFF0000u;  // the deadlines cross the wrap of the counter
    uint32_t now = 0;
    int reads = 0;
};

TEST_F(HungServerQuitTest, CancelEndsTheWaits)
{
    int asked = 0;
    abortHook = [&] {
        ++asked;
        std::vector<std::string> lines = fake.received();
        return std::find(lines.begin(), lines.end(), "QUIT") != lines.end();  // the user's Cancel
    };
    PString text;
    quitNntp(engine, text);
    setTickSource({});

    EXPECT_EQ(now, start) << "the waits ended by a time-out, not by Cancel";
    EXPECT_GT(asked, 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(engine.connection.tcb.inUse, 0) << "the connection is closed all the same";
    EXPECT_EQ(fake.received(), std::vector<std::string>{"QUIT"});
}

// Without Cancel the farewell is awaited a short while, not the read time-out. The clock moves a
// second each time a wait asks whether to give up.
TEST_F(HungServerQuitTest, WithoutCancelTheFarewellIsAwaitedOnlyAShortWhile)
{
    abortHook = [&] {
        now += 1000;
        return false;
    };
    PString text;
    quitNntp(engine, text);
    setTickSource({});

    uint32_t waited = now - start;
    EXPECT_GE(waited, 1000u * quitReplySeconds) << "the farewell had its time";
    EXPECT_LT(waited, 1000u * settings.readTimeout) << "not the read time-out";
    EXPECT_EQ(text, "");
    EXPECT_EQ(engine.connection.tcb.inUse, 0);
}

} // namespace
