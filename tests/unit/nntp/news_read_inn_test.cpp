// Article retrieval, the group list and the group commands against the real INN2 of the test lab.
// Each test makes groups of its own (tests/servers/newgroup) and posts its articles through INN2
// itself, so that tests running side by side on one server never see each other's content.
// Skipped outside the lab (no server on 127.0.0.1:119, or no NORVANE_SERVERS_STATE).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/ask.h"
#include "net/connection/command_exchange.h"
#include "net/hooks.h"
#include "news/article_retrieval.h"
#include "news/dates.h"
#include "news/group_list_fetch.h"
#include "news/group_maintenance.h"
#include "news/nntp_session.h"
#include "tests/unit/news/news_test_support.h"
#include "tests/unit/nntp/news_engine_fixture.h"

namespace {

// A plain blocking client of the test's own for posting, independent of the code under test.
class Poster {
public:
    // The greeting is read only once the connection stands. A failed connect or a greeting other
    // than 200 leaves fd_ at -1, which ok() reports.
    Poster()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(119);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || line().rfind("200", 0) != 0)
            fd_ = -1;
    }
    ~Poster()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Reads one reply line only. A command with a multi-line reply would leave the rest in the
    // socket, to be taken for the answer to the next command.
    std::string command(const std::string &c)
    {
        send(c + "\r\n");
        return line();
    }
    // Posts an article; true on 240.
    bool post(const std::string &newsgroups, const std::string &subject, const std::string &messageId,
              const std::string &body, const std::string &extra = "")
    {
        // The server must agree with 340 before the article is sent; otherwise its lines would be
        // read as commands.
        if (command("POST").rfind("340", 0) != 0)
            return false;
        // Body and extra must end in CRLF when not empty, since the closing dot and the blank line
        // after the header follow directly. Nothing is dot-stuffed here: a caller who wants
        // ".dotted" stored passes "..dotted".
        send("From: Reader Test <testuser@lab.test>\r\nNewsgroups: " + newsgroups + "\r\nSubject: " + subject +
             "\r\nMessage-ID: " + messageId + "\r\n" + extra + "\r\n" + body + ".\r\n");
        return line().rfind("240", 0) == 0;
    }
    bool cancel(const std::string &group, const std::string &messageId)
    {
        return post(group, "cmsg cancel " + messageId, "<cancel." + messageId.substr(1),
                    "cancelled\r\n", "Control: cancel " + messageId + "\r\n");
    }
    // The last article number GROUP gives.
    long last(const std::string &group)
    {
        std::string reply = command("GROUP " + group);
        // The reply reads code, count, first, last, name. Three numbers are skipped and the fourth
        // returned, so "211 3 1 3 misc.a" gives 3.
        for (int i = 0; i < 3; ++i)
            takeInteger(reply);
        return takeInteger(reply);
    }
    bool ok() const { return fd_ >= 0; }

private:
    // MSG_NOSIGNAL keeps a connection closed by the server from ending the test process with
    // SIGPIPE. The result is ignored because a lost connection shows up as a missing reply in the
    // next line().
    void send(const std::string &bytes) { (void)!::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Reads byte by byte so that nothing beyond the line end is taken from the socket. If the
    // connection ends, it returns what has come so far, possibly an empty string, which matches no
    // reply code.
    std::string line()
    {
        std::string out;
        char c;
        while (::recv(fd_, &c, 1, 0) == 1 && c != '\n')
            out += c;
        if (!out.empty() && out.back() == '\r')
            out.pop_back();
        return out;
    }
    int fd_ = -1;
};

class NewsReadInnTest : public NewsEngineTest {
protected:
    void SetUp() override
    {
        NewsEngineTest::SetUp();
        // The skip returns from SetUp at once, so no connection is tried outside the lab and the
        // test body does not run; TearDown still does.
        if (!innLab(state_, source_))
            GTEST_SKIP() << innLabMissing;
        ASSERT_TRUE(engine.connection.open(loopbackAddress(), 119));
        PString greeting;
        // The greeting has to be consumed here, or it would be taken for the reply to the first
        // command.
        ASSERT_TRUE(receiveReplyLine(engine.connection, greeting));
        ASSERT_EQ(greeting.rfind("200", 0), 0u) << greeting;
    }
    void TearDown() override
    {
        // Both hooks are global. One test makes abortHook report a cancel, and its question hook
        // expects one particular text, so neither may reach the next test.
        questionHook = nullptr;
        abortHook = [] { return false; };
        NewsEngineTest::TearDown();
    }

    // A new group on the server, named after the test and this process.
    std::string newGroup(const std::string &tag)
    {
        // The process number separates test programs running at the same time, the tag separates
        // groups within one. Message IDs below are built the same way, because a server refuses an
        // ID it already has.
        std::string name = "nvtest.read." + std::to_string(::getpid()) + "." + tag;
        std::string command = source_ + "/tests/servers/newgroup " + state_ + " " + name + " >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return name;
    }
    std::string messageId(const std::string &tag) const
    {
        return "<" + tag + "." + std::to_string(::getpid()) + "@lab.test>";
    }
    // Selects the group on the server as a scan would, and makes it the current one.
    void enter(GroupEntry &g)
    {
        engine.currentGroup = &g;
        // ARTICLE with a number refers to the group selected on the connection, so setting
        // currentGroup alone would not be enough. expectReply gives false when the expected reply
        // came.
        ASSERT_FALSE(expectReply(sendCommand(engine.connection, "GROUP " + g.name), groupReply));
    }
    // Goes through the real file, unlike newsIni() in the fixture, so the comparison covers the
    // bytes that saving puts on disk.
    std::string saved()
    {
        engine.groups.saveGroupFile(dir.file("NEWS.INI"));
        return readFile(dir.file("NEWS.INI"));
    }

    std::string state_, source_;
    TempDir dir;
};

TEST_F(NewsReadInnTest, ArticleOfACancelledNumberIsRefused)
{
    std::string group = newGroup("cancel");
    Poster poster;
    ASSERT_TRUE(poster.ok());
    ASSERT_TRUE(poster.post(group, "doomed", messageId("doomed"), "cancel me\r\n"));
    ASSERT_TRUE(poster.post(group, "kept one", messageId("kept"), "first line\r\n..dotted\r\n\r\nlast\r\n"));
    // Only this test posts to the group, so its two articles have consecutive numbers and the
    // first is one below the last. The number is taken before the cancel message is posted.
    long doomed = poster.last(group) - 1;
    ASSERT_TRUE(poster.cancel(group, messageId("doomed")));

    enter(addGroup(group, true));
    loadArticle(engine, int32_t(doomed), {});
    // Has to stop the test on failure, because errors[0] is read next. Only the code is compared
    // there, since the wording belongs to the server.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].substr(0, 4), "423 ") << errors[0];
    EXPECT_EQ(engine.article.lines.count(), 0);

    errors.clear();
    loadArticle(engine, int32_t(doomed + 1), {});
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(engine.article.subject, "kept one");
    EXPECT_EQ(engine.article.messageId, messageId("kept"));
    EXPECT_EQ(engine.article.newsgroups, group);
    std::vector<std::string> text;
    bool inText = false;
    for (const ArticleLine &l : engine.article.lines) {
        // The line is stored before the flag is updated, so the blank line that ends the header is
        // left out while the later one inside the text is kept.
        if (inText)
            text.push_back(l.text);
        inText = inText || l.text.empty();
    }
    EXPECT_EQ(text, (std::vector<std::string>{"first line", ".dotted", "", "last"}));
}

TEST_F(NewsReadInnTest, XrefMarksTwoSubscribedGroupsNotAnUnsubscribedOne)
{
    std::string a = newGroup("xa"), b = newGroup("xb"), c = newGroup("xc");
    Poster poster;
    ASSERT_TRUE(poster.post(a, "only in a", messageId("solo1"), "one\r\n"));
    ASSERT_TRUE(poster.post(a, "only in a", messageId("solo2"), "two\r\n"));
    ASSERT_TRUE(poster.post(a + "," + b + "," + c, "cross-posted", messageId("cross"), "three\r\n"));
    // Two single posts and the cross-post give number 3 in the first group and 1 in the other two.
    // The fixed numbers below depend on this.
    ASSERT_EQ(poster.last(a), 3);

    GroupEntry &ga = addGroup(a, true);
    addGroup(b, true);
    addGroup(c, false);
    enter(ga);
    loadArticle(engine, 3, {});
    markWithXref(engine, 3, true);
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Article 3 is read and 1-2 remain unread in the first group; the second has only its article
    // 1, now read. The third is unsubscribed and gets no line.
    EXPECT_EQ(saved(), a + " Y 3 1-2\r\n" + b + " Y 1\r\n");

    // Unread again, in both.
    markWithXref(engine, 3, false);
    // Marking unread keeps the read-to number and returns the article to the list: 3 joins 1-2 as
    // 1-3, and the second group shows 1 as both read-to and unread.
    EXPECT_EQ(saved(), a + " Y 3 1-3\r\n" + b + " Y 1 1\r\n");
}

TEST_F(NewsReadInnTest, ListThenNewGroupsFindsAGroupMadeSince)
{
    std::string before = newGroup("before");
    std::string grp = dir.file("NEWS.GRP");
    EXPECT_FALSE(refreshGroupList(engine, grp)) << "a whole list flags nothing new";
    EXPECT_TRUE(logged("LIST"));
    ASSERT_NE(engine.groups.findGroup("misc.test"), nullptr);
    ASSERT_NE(engine.groups.findGroup(before), nullptr);
    EXPECT_FALSE(engine.groups.findGroup(before)->flags & groupNew);
    std::string file = readFile(grp);
    EXPECT_EQ(file.substr(0, file.find("\r\n")), decimalText(listDateStamp()));
    // The line ends on both sides make this match a whole line, not part of a longer name.
    EXPECT_NE(file.find("\r\n" + before + "\r\n"), std::string::npos);

    std::string after = newGroup("after");
    // Asks from the date that the LIST above has just set. Groups already in the database are not
    // flagged even if the server names them again, so the true result comes from the group made
    // since.
    EXPECT_TRUE(mergeNewGroups(engine));
    GroupEntry *g = engine.groups.findGroup(after);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->flags & groupNew);
    EXPECT_FALSE(g->subscribed());
    EXPECT_FALSE(engine.groups.findGroup("misc.test")->flags & groupNew);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The group commands, as the NEWS.INI bytes before and after each.
TEST_F(NewsReadInnTest, GroupCommandsAsNewsIniBytes)
{
    std::string g = newGroup("cmds"), h = newGroup("cmdsh");
    std::string posted = source_ + "/tests/servers/post-articles " + state_ + " 30 " + g + " >/dev/null && " +
                         source_ + "/tests/servers/post-articles " + state_ + " 5 " + h + " >/dev/null";
    ASSERT_EQ(std::system(posted.c_str()), 0);
    // The starting state differs from every expected result: the first group is read to 5 with 3
    // unread, the second has no number at all.
    writeFile(dir.file("NEWS.INI"), g + " Y 5 3\r\n" + h + " Y\r\n");
    engine.groups.loadGroupFile(dir.file("NEWS.INI"));
    GroupEntry &group = *engine.groups.findGroup(g);
    engine.currentGroup = &group;
    int rescans = 0;
    newsWindowHooks.rescanGroup = [&] { ++rescans; };

    // The steps build on each other and cannot be reordered. After Catch up the group is read to
    // 30; Unread 10 goes back to 20 with 21-30 unread; Unread 20 counts back from 21, the first
    // unread, and so reaches 0 with 1-30. Read all empties that list but leaves the 0. The last
    // step selects the group itself, so it does not depend on what Catch up All left current.
    struct Step {
        const char *what;
        std::function<void()> run;
        std::string newsIni;
    } steps[] = {
        {"catch up", [&] { catchUpCommand(engine); }, g + " Y 30\r\n" + h + " Y \r\n"},
        {"unread 10", [&] { unreadLastCommand(engine, 10); }, g + " Y 20 21-30\r\n" + h + " Y \r\n"},
        {"unread 20 counts from the first unread", [&] { unreadLastCommand(engine, 20); },
         g + " Y 0 1-30\r\n" + h + " Y \r\n"},
        {"read all", [&] { readAllCommand(engine); }, g + " Y 0\r\n" + h + " Y \r\n"},
        {"catch up all", [&] { catchUpAllCommand(engine); }, g + " Y 30\r\n" + h + " Y 5\r\n"},
        {"unread all", [&] { engine.currentGroup = &group, unreadLastCommand(engine, -1); },
         g + " Y 0\r\n" + h + " Y 5\r\n"},
    };
    // Only the wording of Catch up All is accepted, so a question from any other step would fail
    // here.
    questionHook = [](const std::string &text, const std::string &caption, unsigned flags) {
        EXPECT_EQ(text, "Do you really wish to Catch up all groups.");
        EXPECT_EQ(caption, "Catch up All");
        EXPECT_EQ(flags, unsigned(MB_OKCANCEL | MB_ICONQUESTION));
        return int(IDOK);
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.run();
        EXPECT_TRUE(engine.groups.groupsModified);
        EXPECT_EQ(saved(), s.newsIni);
    }
    EXPECT_EQ(rescans, 3) << "each Unread rescans the group";
    EXPECT_TRUE(errors.empty()) << errors.front();

    // Cancel before the first group, and a Cancel answer to the question, leave every group alone.
    unreadLastCommand(engine, 10);
    std::string before = saved();
    // The question is still answered with OK at this point, so only the abort can stop the
    // command. Below it is the other way round: the abort is off and the Cancel answer alone must
    // do it.
    abortHook = [] { return true; };
    catchUpAllCommand(engine);
    EXPECT_EQ(saved(), before);
    abortHook = [] { return false; };
    questionHook = [](const std::string &, const std::string &, unsigned) { return int(IDCANCEL); };
    catchUpAllCommand(engine);
    EXPECT_EQ(saved(), before);
    // The rescan hook refers to the local counter, so it must be gone before this function
    // returns.
    newsWindowHooks = {};
}

} // namespace
