#pragma once
// Test base for everything that talks over a TcpConnection: the network is up, the protocol log is
// on and goes both to memory and to $NORVANE_BUILD_DIR/test-logs/<suite>.<test>.log, the hooks are
// recorded, and at the end no password used by any test may appear in the log, a status text or
// an error text. Run by hand without NORVANE_BUILD_DIR, the logs go to the temporary directory.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "core/base64.h"
#include "core/debug_log.h"
#include "core/settings.h"
#include "net/hooks.h"
#include "net/network_config.h"
#include "net/network_start.h"
#include "net/connection/tcp_connection.h"
#include "platform/win/base/activity_wait.h"
#include "platform/win/base/tick_count.h"
#include "tests/fakes/fake_nntp_server.h"

// Every password any test hands to the code under test.
inline const std::vector<std::string> &testPasswords()
{
    static const std::vector<std::string> p = {"testpass", "testpass2", "secret", "wrong-pw"};
    return p;
}

// True when something accepts TCP connections on 127.0.0.1:port within a second.
inline bool loopbackPortOpen(uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool open = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    if (!open && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 1;
        socklen_t len = sizeof error;
        open = ::poll(&p, 1, 1000) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
    }
    ::close(fd);
    return open;
}

// A loopback port that nothing listens on.
inline uint16_t closedLoopbackPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

inline IpAddress loopbackAddress() { return makeAddress(127, 0, 0, 1); }

// Polls until the condition holds, at most `seconds`. For waiting on the peer, never for timing.
template <class Condition> bool waitUntil(Condition condition, int seconds = 10)
{
    uint32_t deadline = getTickCount() + 1000u * seconds;
    while (!condition()) {
        if (deadlinePassed(deadline))
            return false;
        waitForActivity(deadline, -1, 5);
    }
    return true;
}

// Starts the fake so that each of `segments` reaches the connection as a segment of its own: the
// next is sent only once the connection holds the ones before (the connection writes "NEXT" to
// ask for it); then the fake stays silent. Opens the connection and waits until all has arrived.
inline ::testing::AssertionResult receiveInSegments(FakeNntpServer &fake, TcpConnection &connection,
                                                    const std::vector<std::string> &segments)
{
    fake.send(segments.empty() ? std::string() : segments[0]);
    for (size_t i = 1; i < segments.size(); ++i)
        fake.receive().send(segments[i]);
    fake.hold().start();
    if (!connection.open(loopbackAddress(), fake.port()))
        return ::testing::AssertionFailure() << "no connection to the fake";
    size_t sent = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i > 0)
            connection.writeLine("NEXT", true);
        sent += segments[i].size();
        bool arrived = waitUntil([&] {
            connection.connected();
            return tcpBytesWaiting(connection.tcb) == sent;
        });
        if (!arrived)
            return ::testing::AssertionFailure() << "segment " << i << " did not arrive";
    }
    return ::testing::AssertionSuccess();
}

// Reads one whole line for each expected text: each must end at a line end, not at the limit.
inline void expectLines(TcpConnection &connection, const std::vector<std::string> &lines)
{
    for (const std::string &expected : lines) {
        PString line;
        bool complete = false;
        EXPECT_TRUE(connection.readLine(line, 255, complete));
        EXPECT_TRUE(complete);
        EXPECT_EQ(line, expected);
    }
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = Settings{};
        netSettings = NetworkSettings{};
        netConfig = NetworkConfig{};
        settings.protocolLogOn = true;
        settings.readTimeout = 10;
        // The connections go through the stack on the embedded network (unless NORVANE_PKTDRV
        // names another driver), as the program's do; the host's loopback is its gateway.
        networkUp = networkStart(netSettings.myip);
        ASSERT_TRUE(networkUp) << "the network did not start";
        savedStatus_ = statusHook;
        savedError_ = errorHook;
        savedTraffic_ = trafficHook;
        statusHook = [this](const std::string &t) { statuses.push_back(t); };
        errorHook = [this](const std::string &t) { errors.push_back(t); };
        trafficHook = [this](const std::string &t) { traffic.push_back(t); };

        const char *build = std::getenv("NORVANE_BUILD_DIR");
        std::filesystem::path dir =
            build ? std::filesystem::path(build) / "test-logs" : std::filesystem::temp_directory_path() / "norvane-test-logs";
        std::filesystem::create_directories(dir);
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".log";
        logFile_.open(dir / name, std::ios::trunc);
        setLogSink([this](const std::string &line) {
            logLines.push_back(line);
            logFile_ << line << '\n';
            logFile_.flush();
        });
    }

    void TearDown() override
    {
        std::vector<std::string> secrets = testPasswords();
        // SMTP's AUTH LOGIN sends the password in base64, which hides nothing.
        for (const std::string &password : testPasswords())
            secrets.push_back(base64Encode(password));
        for (const std::string &password : secrets) {
            for (const std::string &line : logLines)
                EXPECT_EQ(line.find(password), std::string::npos) << "password in the protocol log: " << line;
            for (const std::string &text : statuses)
                EXPECT_EQ(text.find(password), std::string::npos) << "password on the status line: " << text;
            for (const std::string &text : errors)
                EXPECT_EQ(text.find(password), std::string::npos) << "password in an error: " << text;
        }
        setLogSink({});
        statusHook = savedStatus_;
        errorHook = savedError_;
        trafficHook = savedTraffic_;
        networkStop();
    }

    bool logged(const std::string &line) const
    {
        for (const std::string &l : logLines)
            if (l == line)
                return true;
        return false;
    }
    bool loggedPart(const std::string &part) const
    {
        for (const std::string &l : logLines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    bool statusShown(const std::string &text) const
    {
        for (const std::string &s : statuses)
            if (s == text)
                return true;
        return false;
    }

    std::vector<std::string> statuses, errors, traffic, logLines;

private:
    TextHook savedStatus_, savedError_, savedTraffic_;
    std::ofstream logFile_;
};
