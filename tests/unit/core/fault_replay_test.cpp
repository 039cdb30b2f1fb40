// Faults that once cost a login, a line or a setting, one row each: the scenario that showed the
// fault, replayed against the real code (a scripted server on loopback, real files), with what
// must happen instead. The table lives with the core tests because rows run the program's
// initialisation, whose process-wide state the other start-up tests of this binary set too; in
// one binary they never run at the same time.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/netware_check.h"
#include "core/program_init.h"
#include "core/settings.h"
#include "core/debug_log.h"
#include "net/connection/command_exchange.h"
#include "news/news_engine.h"
#include "news/nntp_session.h"
#include "tests/fakes/fake_nntp_server.h"
#include "tests/fakes/fake_user_database.h"
#include "tests/fakes/session_fixture.h"
#include "tests/unit/temp_dir.h"

namespace {

class FaultReplay;
using Replay = void (*)(FaultReplay &);

struct FaultCase {
    const char *name;
    Replay replay;
};
void PrintTo(const FaultCase &c, std::ostream *out) { *out << c.name; }

class FaultReplay : public SessionTest, public ::testing::WithParamInterface<FaultCase> {
public:
    void TearDown() override
    {
        newsEngine().connection.close();
        netWareMode = false;
        loginName.clear();
        binderyFullName.clear();
        resetSettings();
        SessionTest::TearDown();
    }

    void useFake(FakeNntpServer &fake)
    {
        settings.nntpHost = "127.0.0.1:" + std::to_string(fake.port());
        nntpPort = nntpDefaultPort;
    }

    // Start-up's initialisation with no option and no variable naming the mail directory.
    static void start()
    {
        char name[] = "norvane";
        char *argv[] = {name, nullptr};
        initProgram(1, argv);
    }

    TempDir dir;
};

// A 300-byte greeting and a 300-byte password prompt are one reply each: the password is sent
// and its reply decides the login.
void longRepliesAroundALogin(FaultReplay &t)
{
    const std::string greeting = "200 " + std::string(296, 'g');
    const std::string prompt = "381 " + std::string(296, 'p');
    struct Login {
        const char *passReply;
        bool connects;
    } logins[] = {{"281 welcome", true}, {"481 authentication refused", false}};
    for (const Login &login : logins) {
        SCOPED_TRACE(login.passReply);
        FakeNntpServer fake;
        fake.send(greeting + "\r\n").answer(prompt).answer(login.passReply).answer("211 1 1 1 misc.test").start();
        t.useFake(fake);
        settings.nntpUsername = "someone";
        settings.nntpPassword = "secret";
        TcpConnection &connection = newsEngine().connection;
        PString text;
        EXPECT_EQ(connectNntp(newsEngine(), text), login.connects);
        std::vector<std::string> sent = {"AUTHINFO USER someone", "AUTHINFO PASS secret"};
        if (login.connects) {
            EXPECT_EQ(text, greeting.substr(0, 255));
            EXPECT_EQ(sendCommand(connection, "GROUP misc.test"), "211 1 1 1 misc.test");
            sent.push_back("GROUP misc.test");
        } else {
            EXPECT_EQ(text, login.passReply);
        }
        connection.close();
        ASSERT_TRUE(fake.waitFinished());
        EXPECT_EQ(fake.received(), sent);
    }
}

// A line ends at its first CR or LF, whatever the segments; CR LF is one line end even when it
// is split between two.
void lineEndsInAnySegmentation(FaultReplay &)
{
    const std::vector<std::vector<std::string>> segmentations = {
        {"ab\ncd\r\n"}, {"ab\n", "cd\r\n"}, {"ab\r", "\ncd\r\n"}, {"ab\rcd\n"}, {"a", "b\r\n", "cd", "\n"},
    };
    for (const auto &segments : segmentations) {
        SCOPED_TRACE(::testing::PrintToString(segments));
        FakeNntpServer fake;
        TcpConnection connection;
        ASSERT_TRUE(receiveInSegments(fake, connection, segments));
        expectLines(connection, {"ab", "cd"});
        connection.close();
    }
}

// With two lines of one key, saving rewrites the one that reading takes (the last), so the
// change is what the next start reads; the other line stays as it was.
void duplicateKeySavedAndReadBack(FaultReplay &t)
{
    t.dir.write("NEWS.PRM", "nntp-host=first.example\r\n; the one in use\r\nnntp-host=second.example\r\n");
    resetSettings();
    ASSERT_TRUE(loadSettingsFile(t.dir.file("NEWS.PRM"), false));
    EXPECT_EQ(settings.nntpHost, "second.example");
    settings.nntpHost = "changed.example";
    ASSERT_TRUE(saveSettingsFile(t.dir.file("NEWS.PRM")));

    resetSettings();
    ASSERT_TRUE(loadSettingsFile(t.dir.file("NEWS.PRM"), false));
    EXPECT_EQ(settings.nntpHost, "changed.example");
    EXPECT_EQ(t.dir.read("NEWS.PRM").find("nntp-host=first.example\r\n; the one in use\r\n"
                                          "nntp-host           = changed.example\r\n"),
              0u);
}

// A maildir line in NEWS.PRM moves the mail directory but not the settings file: what is saved
// is read again at the next start. The mail directory comes from the NetWare check here, so
// that neither an option nor a variable names it (those are found before the file is read).
void maildirInTheFileSurvivesARestart(FaultReplay &t)
{
    TempDir other, volume;
    FakeUserDatabase users;
    users.users = {{"jdoe", 0x1F5, 100, ""}};
    users.current = "jdoe";
    BinderyScope bindery(users, volume.path());
    const std::string mail = volume.path() + "MAIL/1F5/";
    std::filesystem::create_directories(mail);
    struct Line {
        std::string line, mailDirectory;
    } lines[] = {{"maildir=" + other.path(), other.path()}, {"maildir=", "./"}};
    for (const Line &l : lines) {
        SCOPED_TRACE(l.line);
        std::ofstream(mail + "NEWS.PRM", std::ios::binary) << l.line + "\r\ntitle-format=1\r\n";
        FaultReplay::start();
        EXPECT_EQ(settings.mailDirectory, l.mailDirectory);
        EXPECT_EQ(settingsPath, mail + "NEWS.PRM");
        settings.titleFormat = 3;
        ASSERT_TRUE(saveUserSettings());

        FaultReplay::start();
        EXPECT_EQ(settings.titleFormat, 3) << "the saved change is read at the next start";
        EXPECT_EQ(settings.mailDirectory, l.mailDirectory);
        EXPECT_FALSE(other.exists("NEWS.PRM"));
    }
}

// A timeout that is no number keeps the one there is, and the debug log says so in one line; an
// explicit 0 still means "do not wait".
void malformedTimeout(FaultReplay &t)
{
    struct Value {
        const char *line;
        uint16_t timeout;
        bool noted;
    } values[] = {
        {"timeout = abc", 600, true}, {"timeout =", 600, true}, {"timeout = 9999999", 600, true},
        {"timeout = 0", 0, false},    {"timeout = 45 ", 45, false},
    };
    for (const Value &v : values) {
        SCOPED_TRACE(v.line);
        resetSettings();
        applySettingLine(v.line);
        EXPECT_EQ(settings.readTimeout, v.timeout);
        EXPECT_EQ(takeSettingNotes().size(), v.noted ? 1u : 0u);
    }

    // Through start-up: the note is read before the log exists and lands in it once it is open.
    const std::string log = t.dir.file("debug.log");
    t.dir.write("NEWS.PRM", "timeout = abc\r\ndbfile=" + log + "\r\n");
    char name[] = "norvane";
    std::string option = "-maildir=" + t.dir.path();
    char *argv[] = {name, option.data(), nullptr};
    initProgram(2, argv);
    EXPECT_EQ(settings.readTimeout, 600);
    openDebugLog();
    closeDebugLog();
    EXPECT_EQ(t.dir.read("debug.log"), "Setting timeout: \"abc\" is not a number, kept 600 seconds\n");
}

TEST_P(FaultReplay, BehavesSoundly) { GetParam().replay(*this); }

INSTANTIATE_TEST_SUITE_P(Faults, FaultReplay,
                         ::testing::Values(FaultCase{"LongRepliesAroundALogin", longRepliesAroundALogin},
                                           FaultCase{"LineEndsInAnySegmentation", lineEndsInAnySegmentation},
                                           FaultCase{"DuplicateKeySavedAndReadBack", duplicateKeySavedAndReadBack},
                                           FaultCase{"MaildirInTheFileSurvivesARestart",
                                                     maildirInTheFileSurvivesARestart},
                                           FaultCase{"MalformedTimeout", malformedTimeout}),
                         [](const ::testing::TestParamInfo<FaultCase> &info) { return std::string(info.param.name); });

} // namespace
