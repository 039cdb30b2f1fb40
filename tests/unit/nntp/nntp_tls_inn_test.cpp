// The NNTP session with TLS against the lab's INN2 (tests/servers: 563 TLS from the first byte,
// STARTTLS on 119 and 1119, bad certificates on 5631 to 5633, a STARTTLS that is refused on
// 1120), trusting the instance's throw-away CA. Skipped outside the lab, or in a lab without TLS.

#include <gtest/gtest.h>

#include <unistd.h>

#include "core/ask.h"
#include "core/settings.h"
#include "mail/mail_store.h"
#include "mail/post_actions.h"
#include "net/connection/command_exchange.h"
#include "news/nntp_session.h"
#include "tests/unit/nntp/news_engine_fixture.h"
#include "tests/unit/nntp/posting_test_support.h"
#include "tests/unit/temp_dir.h"

namespace {

// Runs the client against a live INN2 over TLS, both from the first byte and after STARTTLS, then
// checks that bad certificates and a refused STARTTLS end in an error with no login sent. The
// fixture points the global settings at the lab's CA and a temporary mail directory. The first
// test drives its own engine with connectNntp, sendPost and quitNntp; the two refusal tests go
// through openNews, which uses the program's engine. The log lines, errors and question texts
// gathered on the way are what the tests examine.
bool startsWith(const std::string &text, const std::string &prefix) { return text.rfind(prefix, 0) == 0; }

class NntpTlsInnTest : public NewsEngineTest {
protected:
    void SetUp() override
    {
        NewsEngineTest::SetUp();
        // A skip in SetUp returns at once and keeps the test body from running, but TearDown still
        // runs.
        if (!innLab(state_, source_))
            GTEST_SKIP() << innLabMissing;
        if (!loopbackPortOpen(563) || access((state_ + "/tls/ca.pem").c_str(), R_OK) != 0)
            GTEST_SKIP() << "the lab's servers run without TLS (tests/servers/start DIR --tls on)";
        nntpPort = nntpDefaultPort;
        settings.tlsCaFile = state_ + "/tls/ca.pem";
        settings.mailDirectory = dir.path();
        static int serial = 0;
        // The user name becomes part of each Message-ID. Process id and serial, as in "tls4321n1",
        // keep the ids of separate runs and tests apart.
        settings.user = "tls" + std::to_string(::getpid()) + "n" + std::to_string(++serial);
        settings.site = "lab.test";
        settings.fullname = "Tess Layer";
        // Answering IDCANCEL declines a retry, and the recorded text is the only trace of why a
        // post failed.
        questionHook = [this](const std::string &t, const std::string &, unsigned) {
            boxes.push_back(t);
            return int(IDCANCEL);
        };
    }
    void TearDown() override
    {
        // The hook captures this, so it must be gone before the fixture is destroyed.
        questionHook = nullptr;
        NewsEngineTest::TearDown();
    }

    // Needs a tag not yet used in this process, so that the group is new and its first article
    // gets number 1.
    std::string newGroup(const std::string &tag)
    {
        std::string name = "nvtest.tls." + std::to_string(::getpid()) + "." + tag;
        std::string command = source_ + "/tests/servers/newgroup " + state_ + " " + name + " >/dev/null";
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return name;
    }

    std::string state_, source_;
    TempDir dir;
    std::vector<std::string> boxes;
};

TEST_F(NntpTlsInnTest, EachModeLogsInReadsAndPosts)
{
    struct Case {
        const char *tag;
        TlsMode mode;
        std::string host;
        bool login;
    } cases[] = {
        {"tls563", TlsMode::tls, "127.0.0.1", false},  // 563 is the default in this mode
        {"tls563login", TlsMode::tls, "127.0.0.1:563", true},
        {"tlsbyname", TlsMode::tls, "news.lab.test", false},
        {"starttls119", TlsMode::starttls, "127.0.0.1", false},
        {"starttls1119", TlsMode::starttls, "127.0.0.1:1119", true},  // 480 to everything before the login
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        // The STARTTLS and AUTHINFO checks below must see this connection's lines only.
        logLines.clear();
        settings.nntpTls = c.mode;
        settings.nntpHost = c.host;
        settings.nntpUsername = c.login ? "testuser" : "";
        settings.nntpPassword = c.login ? "testpass" : "";
        const std::string group = newGroup(c.tag);
        PString text;
        ASSERT_TRUE(connectNntp(engine, text)) << text;
        EXPECT_TRUE(startsWith(text, "200 ")) << text;
        EXPECT_TRUE(engine.connection.encrypted());
        EXPECT_EQ(nntpPort, c.mode == TlsMode::tls ? 563 : c.login ? 1119 : 119);
        // Holds both ways: the masked line appears with a login and is absent without one.
        EXPECT_EQ(logged("AUTHINFO PASS ********"), c.login);
        if (c.mode == TlsMode::starttls) {
            EXPECT_TRUE(logged("STARTTLS"));
            EXPECT_TRUE(loggedPart("382 "));
        }

        MailStore store(dir.path());
        store.loadFolders();
        ASSERT_TRUE(sendPost(draftFor(group, "Over TLS " + std::string(c.tag), {"Sealed words."}), nullptr, engine,
                             store))
            << (boxes.empty() ? "" : boxes[0]);
        PString reply = sendCommand(engine.connection, "GROUP " + group);
        // The number after 211 is the article count, so the group holds just the article posted
        // above.
        ASSERT_TRUE(startsWith(reply, "211 1 ")) << reply;
        reply = sendCommand(engine.connection, "ARTICLE 1");
        ASSERT_TRUE(startsWith(reply, "220 ")) << reply;
        std::vector<std::string> article;
        PString line;
        while (receiveLine(engine.connection, line) && line != ".")
            article.push_back(line);
        EXPECT_EQ(headerOf(article, "Subject"), "Over TLS " + std::string(c.tag));
        ASSERT_FALSE(article.empty());
        EXPECT_EQ(article.back(), "Sealed words.");

        // The same engine serves the next case in another mode, so nothing of the encrypted
        // session may remain.
        quitNntp(engine, text);
        EXPECT_TRUE(startsWith(text, "205")) << text;
        EXPECT_FALSE(engine.connection.encrypted());
    }
}

TEST_F(NntpTlsInnTest, BadCertificatesAreRefusedWithNoLoginSent)
{
    struct Case {
        uint16_t port;
        const char *error;
    } cases[] = {
        {5631, "Unable to open NNTP: certificate expired"},
        {5632, "Unable to open NNTP: name does not match"},
        {5633, "Unable to open NNTP: certificate not trusted"},
    };
    settings.nntpTls = TlsMode::tls;
    // A login is configured so that its absence from the log means something.
    settings.nntpUsername = "testuser";
    settings.nntpPassword = "testpass";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        errors.clear();
        settings.nntpHost = "127.0.0.1:" + std::to_string(c.port);
        // openNews works on the program's engine.
        EXPECT_FALSE(openNews());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(startsWith(errors[0], c.error)) << errors[0];
        EXPECT_FALSE(newsEngine().connection.connected());
        EXPECT_EQ(newsEngine().connection.tcb.inUse, 0);
    }
    // The log isn't cleared between cases, so this one check covers all three ports.
    EXPECT_FALSE(loggedPart("AUTHINFO USER testuser") || loggedPart("AUTHINFO PASS"));
}

TEST_F(NntpTlsInnTest, RefusedStartTlsClosesWithoutALogin)
{
    settings.nntpTls = TlsMode::starttls;
    settings.nntpHost = "127.0.0.1:1120";
    settings.nntpUsername = "testuser";
    settings.nntpPassword = "testpass";
    EXPECT_FALSE(openNews());
    // Comparing the whole vector also proves that no second error was reported.
    EXPECT_EQ(errors, std::vector<std::string>{"Unable to open NNTP: server does not offer STARTTLS"});
    EXPECT_TRUE(logged("STARTTLS"));
    EXPECT_TRUE(loggedPart("580"));
    EXPECT_FALSE(loggedPart("AUTHINFO USER testuser") || loggedPart("AUTHINFO PASS"));
    EXPECT_EQ(newsEngine().connection.tcb.inUse, 0);
}

} // namespace
