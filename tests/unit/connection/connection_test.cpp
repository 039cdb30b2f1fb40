// The connection object and the command exchange against a scripted peer on loopback.

#include <gtest/gtest.h>

#include <cstdio>

#include "core/status.h"
#include "net/connection/command_exchange.h"
#include "net/connection/tcp_connection.h"
#include "tests/fakes/fake_nntp_server.h"
#include "tests/fakes/session_fixture.h"

namespace {

// Received bytes not yet read, after the connection has looked for new ones.
uint16_t bytesWaiting(TcpConnection &connection)
{
    // The result is dropped because the call is made for what it does to the control block:
    // without it, a waitUntil loop around this function could see the same old count at every try.
    connection.connected();
    return tcpBytesWaiting(connection.tcb);
}

// Each test writes a script for the fake server, opens a connection to it, and compares what the
// connection returns with the script and with what has gathered in logLines, traffic, statuses or
// errors.
class ConnectionTest : public SessionTest {
protected:
    // Opens `connection` to the fake, which must have been started.
    void openTo(FakeNntpServer &fake, TcpConnection &connection)
    {
        // An ASSERT that fails in here leaves only this helper, not the test that called it; the
        // failure is recorded and the test goes on with whatever state the connection is in.
        ASSERT_TRUE(connection.open(loopbackAddress(), fake.port()));
        ASSERT_TRUE(connection.connected());
    }
};

// A reply goes on as long as its line has a hyphen as fourth character. "211-one" and "211-two"
// are therefore passed over and "211 three" is returned, while "21-" has no fourth character and
// is itself the reply, with "200 done" left unread.
TEST_F(ConnectionTest, MultiLineReplyGivesOnlyItsLastLine)
{
    struct Case {
        const char *bytes, *reply;
    } cases[] = {
        {"211-first\r\n211 second\r\n", "211 second"},
        {"211-one\r\n211-two\r\n211 three\r\n", "211 three"},
        {"211-first\r\n211\r\n", "211"},      // a line of three characters ends the loop
        {"21-\r\n200 done\r\n", "21-"},       // the hyphen must be the fourth character
        {"abc\r\n", "abc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        // The log is compared as a whole list further down, so the lines of the case before have
        // to go first.
        logLines.clear();
        FakeNntpServer fake;
        fake.send(c.bytes).start();
        TcpConnection connection;
        openTo(fake, connection);
        EXPECT_EQ(receiveReply(connection), c.reply);
        // Only the final line is logged.
        EXPECT_EQ(logLines, std::vector<std::string>{c.reply});
        connection.close();
    }
}

// The split into segments must make no difference to the lines that come out. The case that needs
// most care is a CR at the end of one segment with its LF at the start of the next: the LF must
// not turn into an empty line of its own.
TEST_F(ConnectionTest, LineEndsWithinOneSegmentAndAcrossTwo)
{
    // Each chunk reaches the connection as a segment of its own: the next one is only sent after
    // the connection holds the previous one.
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    } cases[] = {
        {{"abc\rdef\r\n"}, {"abc", "def"}},             // CR alone ends a line; d starts the next
        {{"ab\ncd\r\n"}, {"ab", "cd"}},                 // the first of LF and CR ends the line
        {{"ab\n", "cd\r\n"}, {"ab", "cd"}},             // the same bytes split after the LF
        {{"ab\r", "\ncd\r\n"}, {"ab", "cd"}},           // CR LF split across segments
        {{"a\r\r\nb\n"}, {"a", "", "b"}},               // CR CR LF: an empty line between
        {{"x\n\n"}, {"x", ""}},
        {{"one\r\n", "two\n", "three\r\n"}, {"one", "two", "three"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chunks[0]);
        FakeNntpServer fake;
        TcpConnection connection;
        // If the chunks did not arrive as separate segments the case would prove nothing, so the
        // test stops here instead of checking the lines.
        ASSERT_TRUE(receiveInSegments(fake, connection, c.chunks));
        expectLines(connection, c.lines);
        connection.close();
    }
}

TEST_F(ConnectionTest, LongestLineIsSplitBeforeItsTerminator)
{
    // 255 is the limit passed to readLine below, so this line fills it exactly and its CR LF is
    // still queued when the room runs out.
    std::string full(255, 'x');
    FakeNntpServer fake;
    fake.send(full + "\r\n" + std::string(300, 'y') + "\r\nend\r\n").start();
    TcpConnection connection;
    openTo(fake, connection);

    PString line;
    bool complete = true;
    // The read succeeds because the room was filled, and complete is false because no terminator
    // has been seen yet.
    EXPECT_TRUE(connection.readLine(line, 255, complete));
    EXPECT_EQ(line, full);
    EXPECT_FALSE(complete);
    // The next read meets the CR LF at once. It gives an empty line with complete true, which
    // tells the caller that the 255 characters before it were the whole line.
    EXPECT_TRUE(connection.readLine(line, 255, complete));
    EXPECT_EQ(line, "");
    EXPECT_TRUE(complete);

    // A caller gathering a long physical line passes the room left and learns where it ends.
    EXPECT_TRUE(connection.readLine(line, 200, complete));
    EXPECT_EQ(line, std::string(200, 'y'));
    EXPECT_FALSE(complete);
    // 200 and 55 make up the 255 a caller has room for; 45 of the 300 characters are still to
    // come.
    EXPECT_TRUE(connection.readLine(line, 55, complete));
    EXPECT_EQ(line, std::string(55, 'y'));
    EXPECT_FALSE(complete);
    // 300 - 255 = 45 characters come before the CR LF, so this time the terminator ends the read
    // and not the limit.
    EXPECT_TRUE(connection.readLine(line, 255, complete));
    EXPECT_EQ(line, std::string(45, 'y'));
    EXPECT_TRUE(complete);
    // Data lines come in pieces of at most 255; the line after them is the next reply.
    EXPECT_EQ(receiveReply(connection), "end");
}

TEST_F(ConnectionTest, SilentServerTimesOut)
{
    // With a limit of 0 seconds the read gives up as soon as it finds nothing, so the test does
    // not have to sit out a real time-out.
    settings.readTimeout = 0;
    FakeNntpServer fake;
    fake.hold().start();
    TcpConnection connection;
    openTo(fake, connection);
    // The line and the flag start with the opposite of what is expected, so the checks pass only
    // if readLine sets both of them when it fails.
    PString line = "old";
    bool complete = true;
    EXPECT_FALSE(connection.readLine(line, 255, complete));
    EXPECT_FALSE(complete);
    EXPECT_EQ(line, "");
    // When nothing at all has arrived, receiveReply puts the 599 text in place of the reply. The
    // next test shows the other case, where part of a line is there and is returned as it stands.
    EXPECT_EQ(receiveReply(connection), "599 Command time out");
    EXPECT_TRUE(logged("599 Command time out"));
    EXPECT_TRUE(connection.connected()) << "a time-out does not end the connection";
}

TEST_F(ConnectionTest, PartialReplyAtTheDeadlineIsReturned)
{
    // The receive() step holds back the second piece until a line has come from the connection, so
    // the two pieces cannot run together in the queue.
    FakeNntpServer fake;
    fake.send("211 partial").receive().send(" line\r").hold().start();
    TcpConnection connection;
    openTo(fake, connection);
    // "211 partial" is 11 bytes. The test waits for all of them before it sets the time-out to 0,
    // or the read could give up with fewer.
    ASSERT_TRUE(waitUntil([&] { return bytesWaiting(connection) == 11; }));
    settings.readTimeout = 0;
    EXPECT_EQ(receiveReply(connection), "211 partial");
    // A CR is a terminator only once the byte after it is known; until then the line is partial.
    connection.writeLine("NEXT", true);
    // " line" and the CR make 6 bytes. The read below returns only the first five, as the CR is
    // neither part of the text nor yet a line end.
    ASSERT_TRUE(waitUntil([&] { return bytesWaiting(connection) == 6; }));
    PString line;
    bool complete = true;
    EXPECT_FALSE(connection.readLine(line, 255, complete));
    EXPECT_EQ(line, " line");
    EXPECT_FALSE(complete);
}

TEST_F(ConnectionTest, ClosedPeerStaysConnectedUntilItsDataIsRead)
{
    FakeNntpServer fake;
    // The second line ends in a CR alone, and the close follows it directly; this is the one case
    // in which such a CR can be judged without a byte after it.
    fake.send("200 hello\r\n211 last\r").closeNow().start();
    TcpConnection connection;
    openTo(fake, connection);
    ASSERT_TRUE(fake.waitFinished());
    // In the close-wait state the peer's end of data has been taken in. Reading before that point
    // would leave the last CR open, and the read would wait for the next byte.
    ASSERT_TRUE(waitUntil([&] { return tcpStateOf(connection.tcb) == tcpCloseWait; }));

    PString line;
    // The peer has closed, but unread lines still count as a connection, so a caller that loops on
    // connected() gets to read the last replies.
    EXPECT_TRUE(connection.connected());
    EXPECT_TRUE(connection.readLine(line, 255));
    EXPECT_EQ(line, "200 hello");
    EXPECT_TRUE(connection.connected());
    // No LF can follow the final CR any more, so it ends the line without waiting.
    settings.readTimeout = 600;
    bool complete = false;
    EXPECT_TRUE(connection.readLine(line, 255, complete));
    EXPECT_TRUE(complete);
    EXPECT_EQ(line, "211 last");
    // The last queued byte went with the line above, and from here the connection counts as gone:
    // readLine puts the 580 text in the line and returns false, and writing fails as well.
    EXPECT_FALSE(connection.connected());
    EXPECT_FALSE(connection.readLine(line, 255));
    EXPECT_EQ(line, "580 Not connected");
    EXPECT_EQ(receiveReply(connection), "580 Not connected");
    EXPECT_FALSE(connection.writeLine("GROUP misc.test", true));
    connection.close();
    // close() has to release the control block even though the peer closed first.
    EXPECT_EQ(connection.tcb.inUse, 0);
}

TEST_F(ConnectionTest, ServerClosingInTheMiddleOfALineEndsTheWait)
{
    FakeNntpServer fake;
    // The fake closes only after it has received a line, so the QUIT below decides when the close
    // happens.
    fake.send("200 hel").receive().closeNow().start();
    TcpConnection connection;
    openTo(fake, connection);
    ASSERT_TRUE(waitUntil([&] { return bytesWaiting(connection) == 7; }));
    EXPECT_TRUE(connection.writeLine("QUIT", true));  // the unread bytes keep it connected
    // Without the close noticed the read would wait out the full time-out.
    settings.readTimeout = 600;
    PString line;
    bool complete = true;
    // The bytes that did arrive are handed over, but as a failed and incomplete read. They are
    // used up by it, so the reply asked for next is the 580 text.
    EXPECT_FALSE(connection.readLine(line, 255, complete));
    EXPECT_EQ(line, "200 hel");
    EXPECT_FALSE(complete);
    EXPECT_EQ(receiveReply(connection), "580 Not connected");
}

TEST_F(ConnectionTest, CommandExchangeLogsAndReportsThroughTheHooks)
{
    FakeNntpServer fake;
    // The LIST answer holds a two-line reply and then the list itself, so that one answer covers
    // both ways of reading: sendCommand for the reply and receiveLine for the data.
    fake.send("200 hello\r\n")
        .answer("211 3 1 3 misc.test")
        .answer("340 send it")
        .answer("215-list follows\r\n215 list follows\r\nmisc.test 3 1 y\r\n.")
        .start();
    TcpConnection connection;
    openTo(fake, connection);
    EXPECT_EQ(receiveReply(connection), "200 hello");

    // The greeting was read before this point, and its marks must not be mixed with those of the
    // single exchange checked next.
    traffic.clear();
    EXPECT_EQ(sendCommand(connection, "GROUP misc.test"), "211 3 1 3 misc.test");
    // One exchange leaves a mark for sending, a mark for receiving and at the end an empty one,
    // which clears the display again.
    EXPECT_EQ(traffic, (std::vector<std::string>{">>>>", "<<<<", ""}));
    EXPECT_TRUE(statuses.empty()) << "sendCommand does not touch the status line";

    EXPECT_EQ(sendCommandShown(connection, "POST"), "340 send it");
    // The shown variant reports twice: first the command, then the reply that took its place.
    EXPECT_EQ(statuses, (std::vector<std::string>{"POST", "340 send it"}));

    // sendCommand stops at the line without the hyphen and leaves the list in the queue, where
    // receiveLine picks it up line by line.
    EXPECT_EQ(sendCommand(connection, "LIST"), "215 list follows");
    PString line;
    EXPECT_TRUE(receiveLine(connection, line));
    EXPECT_EQ(line, "misc.test 3 1 y");
    EXPECT_TRUE(receiveLine(connection, line));
    EXPECT_EQ(line, ".");

    // The log was not cleared, so it covers the whole session in order: commands, final replies
    // and data lines. "215-list follows" is missing because only the last line of a reply is
    // logged.
    EXPECT_EQ(logLines, (std::vector<std::string>{"200 hello", "GROUP misc.test", "211 3 1 3 misc.test", "POST",
                                                  "340 send it", "LIST", "215 list follows", "misc.test 3 1 y",
                                                  "."}));
    connection.close();
    // What the fake received is compared only after its script has ended, when the record is
    // complete.
    ASSERT_TRUE(fake.waitFinished());
    EXPECT_EQ(fake.received(), (std::vector<std::string>{"GROUP misc.test", "POST", "LIST"}));
}

TEST_F(ConnectionTest, NothingIsLoggedWithTheProtocolLogOff)
{
    // The switch affects the log alone; the replies below must be the same as with it on.
    settings.protocolLogOn = false;
    FakeNntpServer fake;
    fake.send("200 hello\r\n").answer("211 0 0 0 misc.empty").start();
    TcpConnection connection;
    openTo(fake, connection);
    EXPECT_EQ(receiveReply(connection), "200 hello");
    EXPECT_EQ(sendCommand(connection, "GROUP misc.empty"), "211 0 0 0 misc.empty");
    EXPECT_TRUE(logLines.empty());
}

TEST_F(ConnectionTest, PasswordIsMaskedInTheLogAndNeverShown)
{
    FakeNntpServer fake;
    fake.send("200 hello\r\n").answer("381 more").answer("281 ok").answer("+OK").start();
    TcpConnection connection;
    openTo(fake, connection);
    receiveReply(connection);
    EXPECT_EQ(sendCommand(connection, "AUTHINFO USER someone"), "381 more");
    EXPECT_EQ(sendCommandShown(connection, "AUTHINFO PASS secret"), "281 ok");
    EXPECT_EQ(sendCommandShown(connection, "PASS secret"), "+OK");
    EXPECT_TRUE(logged("AUTHINFO USER someone"));
    EXPECT_TRUE(logged("AUTHINFO PASS ********"));
    EXPECT_TRUE(logged("PASS ********"));
    // Only the two replies are here. Both password commands went through sendCommandShown, which
    // left the commands themselves out, and the USER command was sent with sendCommand, which
    // shows nothing.
    EXPECT_EQ(statuses, (std::vector<std::string>{"281 ok", "+OK"}));
    connection.close();
    ASSERT_TRUE(fake.waitFinished());
    // The server itself gets the password, of course.
    EXPECT_EQ(fake.received()[1], "AUTHINFO PASS secret");
}

// The keyword is matched without regard to case and only as a whole word at the start, so PASSWORD
// and XPASS stay as they are. What follows it becomes eight asterisks, whatever its length and
// even if it is empty, and the keyword keeps the case it was typed in.
TEST_F(ConnectionTest, MaskedCommandText)
{
    struct Case {
        const char *line, *logged;
    } cases[] = {
        {"AUTHINFO PASS secret", "AUTHINFO PASS ********"},
        {"authinfo pass secret words", "authinfo pass ********"},
        {"PASS secret", "PASS ********"},
        {"Pass secret", "Pass ********"},
        {"AUTHINFO PASS ", "AUTHINFO PASS ********"},
        {"AUTH PLAIN AGFubgBzZWNyZXQ=", "AUTH PLAIN ********"},
        {"auth plain AGFubgBzZWNyZXQ=", "auth plain ********"},
        {"AUTH LOGIN", "AUTH LOGIN"},
        {"PASSWORD secret", "PASSWORD secret"},
        {"AUTHINFO USER someone", "AUTHINFO USER someone"},
        {"XPASS secret", "XPASS secret"},
        {"GROUP misc.test", "GROUP misc.test"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(maskedCommand(c.line), c.logged) << c.line;
    logLines.clear();  // the fixture's password check is for the code under test, not this table
}

TEST_F(ConnectionTest, FailedWriteGivesTheCommandBackAndHidesThePassword)
{
    FakeNntpServer fake;
    fake.send("200 hello\r\n").closeNow().start();
    TcpConnection connection;
    openTo(fake, connection);
    EXPECT_EQ(receiveReply(connection), "200 hello");
    // The close must have been noticed before the commands are sent, or the first write could
    // still be accepted.
    ASSERT_TRUE(waitUntil([&] { return !connection.connected(); }));

    // When the write fails the caller gets its own command back in place of a reply. For a command
    // with a password that is the keyword alone, so the secret cannot reach a message built from
    // the reply.
    struct Case {
        const char *command, *reply;
        bool shown;
    } cases[] = {
        {"AUTHINFO PASS secret", "AUTHINFO PASS", false},
        {"AUTHINFO PASS secret", "AUTHINFO PASS", true},
        {"authinfo pass secret", "authinfo pass", false},
        {"PASS secret", "PASS", true},
        {"AUTH PLAIN AGFubgBzZWNyZXQ=", "AUTH PLAIN", true},
        {"GROUP misc.test", "GROUP misc.test", false},
    };
    for (const Case &c : cases) {
        statuses.clear();
        EXPECT_EQ(c.shown ? sendCommandShown(connection, c.command) : sendCommand(connection, c.command), c.reply);
        // The AUTH PLAIN argument does not contain the word "secret", so that case is recognised
        // by the start of its text.
        if (std::string(c.command).find("secret") != std::string::npos || std::string(c.command).find("AUTH ") == 0) {
            EXPECT_TRUE(statuses.empty()) << "a password command is never shown";
        } else if (c.shown) {
            EXPECT_EQ(statuses, std::vector<std::string>{c.command});
        }
    }
    // The command is logged, masked, even though it could not be sent.
    EXPECT_TRUE(logged("AUTHINFO PASS ********"));
    EXPECT_TRUE(logged("AUTH PLAIN ********"));
    // A line that is all secret comes back as nothing and is logged as asterisks alone.
    statuses.clear();
    EXPECT_EQ(sendSecretLine(connection, "c2VjcmV0"), "");
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(logLines.back(), "********");
    // The empty mark that ends an exchange comes after a failed write too.
    EXPECT_EQ(traffic.back(), "");
}

TEST_F(ConnectionTest, NetworkDownLeavesEverythingAlone)
{
    networkUp = false;
    TcpConnection connection;
    // These two values are there to be recognised afterwards: an open that prepared the control
    // block before looking at the network would overwrite them.
    connection.tcb.mss = 777;
    connection.tcb.localPort = 4242;
    EXPECT_FALSE(connection.open(loopbackAddress(), 119));
    EXPECT_EQ(connection.tcb.mss, 777);
    EXPECT_EQ(connection.tcb.localPort, 4242);
    EXPECT_EQ(connection.tcb.inUse, 0);
    EXPECT_EQ(connection.tcb.pending, nullptr);
    EXPECT_FALSE(connection.connected());
    PString line;
    bool complete = true;
    EXPECT_FALSE(connection.readLine(line, 255, complete));
    EXPECT_EQ(line, "580 Not connected");
    EXPECT_FALSE(connection.writeLine("QUIT", true));
    // Neither close() nor poll() needs a connection that was ever opened.
    connection.close();
    connection.poll();
    EXPECT_EQ(receiveReply(connection), "580 Not connected");
    EXPECT_EQ(sendCommand(connection, "AUTHINFO PASS secret"), "AUTHINFO PASS");
}

TEST_F(ConnectionTest, RefusedOpenLeavesTheConnectionClosed)
{
    TcpConnection connection;
    EXPECT_FALSE(connection.open(loopbackAddress(), closedLoopbackPort()));
    EXPECT_FALSE(connection.connected());
    // A refused open must give the control block back, because the TCP layer keeps a pointer to a
    // block in use and this one ends with the test.
    EXPECT_EQ(connection.tcb.inUse, 0);
    EXPECT_EQ(connection.tcb.state, tcpClosed);
    EXPECT_FALSE(connection.open(0, 119)) << "address 0 is never connected to";
    connection.close();  // safe when closed
}

TEST_F(ConnectionTest, UnpushedLinesWaitForThePush)
{
    FakeNntpServer fake;
    // The reply is sent only after two lines have been received, so "240 ok" also shows that the
    // unpushed line got through.
    fake.send("200 hello\r\n").receive().receive().send("240 ok\r\n").start();
    TcpConnection connection;
    openTo(fake, connection);
    receiveReply(connection);
    EXPECT_TRUE(connection.writeLine("body line", false));
    // "body line" is 9 characters, and CR LF makes it 11. They wait in the pending buffer and
    // leave with the pushed "." that follows.
    EXPECT_EQ(connection.tcb.pendingLength, 11) << "held back until a push or a full segment";
    EXPECT_EQ(sendCommand(connection, "."), "240 ok");
    EXPECT_EQ(connection.tcb.pendingLength, 0);
    connection.close();
    ASSERT_TRUE(fake.waitFinished());
    EXPECT_EQ(fake.received(), (std::vector<std::string>{"body line", "."}));
}

TEST_F(ConnectionTest, LongDataPassesThroughAnySegmentAndWindowSize)
{
    // Many lines of varying length, more than a window, through small and default segment sizes.
    std::string data = "224 overview follows\r\n";
    std::vector<std::string> lines;
    for (int i = 0; i < 400; ++i) {
        std::string line = std::to_string(i) + "\t" + std::string(i % 97, char('a' + i % 26));
        lines.push_back(line);
        data += line + "\r\n";
    }
    data += ".\r\n";
    lines.push_back(".");
    // The data is about 21,000 bytes, some five times the largest window. With 1460/20 the window
    // is smaller than a segment and than many of the lines, so a line has to be gathered while the
    // window opens again and again.
    struct Case {
        uint16_t mss, rwin;
    } cases[] = {{1460, 4096}, {20, 100}, {536, 1000}, {1460, 20}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mss) + "/" + std::to_string(c.rwin));
        // Both sizes are set before the connection is made, so that it works with them from its
        // start.
        netSettings.mss = c.mss;
        netSettings.rwin = c.rwin;
        FakeNntpServer fake;
        // The last CR LF is cut off because, like the other texts given to answer(), this one goes
        // without its final line end.
        fake.send("200 hello\r\n").answer(data.substr(0, data.size() - 2)).start();
        TcpConnection connection;
        openTo(fake, connection);
        receiveReply(connection);
        EXPECT_EQ(sendCommand(connection, "XOVER 1-400"), "224 overview follows");
        for (const std::string &expected : lines) {
            PString line;
            ASSERT_TRUE(receiveLine(connection, line));
            ASSERT_EQ(line, expected);
        }
        connection.close();
    }
}

TEST_F(ConnectionTest, LocateHostTakesDottedAddressesAndPortsWithoutLookup)
{
    struct Case {
        const char *text;
        IpAddress address;
        uint16_t port;
    } cases[] = {
        {"127.0.0.1:1119", makeAddress(127, 0, 0, 1), 1119},
        {"192.168.77.1", makeAddress(192, 168, 77, 1), 119},
        {"10.1", makeAddress(10, 1, 0, 0), 119},  // missing parts are 0
        {"10.1.2.3:25", makeAddress(10, 1, 2, 3), 25},
        {"127.0.0.1:", makeAddress(127, 0, 0, 1), 119},       // no digits: the port stays
        {"127.0.0.1:99999", makeAddress(127, 0, 0, 1), 119},  // no such port: it stays
        {"127.0.0.1:0", makeAddress(127, 0, 0, 1), 119},
    };
    for (const Case &c : cases) {
        // A start value that matches no case shows that the address is really written. The port
        // starts at 119 because locateHost leaves it alone when the text has no usable port.
        IpAddress address = 12345;
        uint16_t port = 119;
        locateHost(c.text, address, port);
        EXPECT_EQ(address, c.address) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
    EXPECT_TRUE(errors.empty());

    IpAddress address = 1;
    uint16_t port = 119;
    locateHost("0.0.0.0:1119", address, port);
    EXPECT_EQ(address, 0u);
    // The port is taken over even though the address is not usable, and the error quotes the text
    // as it was given.
    EXPECT_EQ(port, 1119);
    EXPECT_EQ(errors, std::vector<std::string>{"Unable to locate 0.0.0.0:1119"});
}

} // namespace
