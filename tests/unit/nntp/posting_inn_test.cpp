// Posting, follow-up, attachments and cancel against the real INN2 of the test lab. Each test posts
// into groups of its own (tests/servers/newgroup). Skipped outside the lab (no server on
// 127.0.0.1:119, or no NORVANE_SERVERS_STATE).

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "core/ask.h"
#include "core/settings.h"
#include "mail/article_post.h"
#include "mail/mail_store.h"
#include "mail/post_actions.h"
#include "net/connection/command_exchange.h"
#include "news/nntp_session.h"
#include "tests/unit/mail/child_process.h"
#include "tests/unit/mail/uu_test_support.h"
#include "tests/unit/nntp/news_engine_fixture.h"
#include "tests/unit/nntp/posting_test_support.h"
#include "tests/unit/run_program.h"
#include "tests/unit/temp_dir.h"

namespace {

// Posts to a live INN2 and reads the articles back, so that the server's view is checked as well
// as the client's. SetUp opens a plain connection on port 119, and the tests share that engine for
// posting and for fetching. The usual path is a fresh group, sendPost, the Message-ID taken from
// news.log, then fetch with that id. Since news.log describes the latest post, the id has to be
// read before the next one. Questions to the user are recorded and answered by a hook, as no
// window exists here.
std::vector<std::string> splitLines(const std::string &bytes)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos)
            end = bytes.size();
        out.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// Holds one open connection for the whole test. Every command must have its reply read to the end
// before the next is sent, or the replies get out of step.
class PostingInnTest : public NewsEngineTest {
protected:
    void SetUp() override
    {
        NewsEngineTest::SetUp();
        if (!innLab(state_, source_))
            GTEST_SKIP() << innLabMissing;
        settings.mailDirectory = dir.path();
        // The user name is part of the Message-ID, so the process id keeps the ids of separate
        // runs apart even though each new mail directory starts counting at 1.
        settings.user = "post" + std::to_string(::getpid());
        settings.site = "lab.test";
        settings.fullname = "Pat Poster";
        settings.organization = "Norvane Test Lab";
        productVersion = "Norvane for Windows [Version 1.0 Rev B final beta #4]";  // as the start sets it
        // Both returns must have the type int, because the lambda's return type is deduced from
        // them.
        questionHook = [this](const std::string &t, const std::string &, unsigned) {
            boxes.push_back(t);
            if (answers.empty())
                return int(IDCANCEL);
            int a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
        // A fatal failure inside connect only leaves connect, but as it happens during SetUp the
        // test body won't run.
        connect();
    }
    void TearDown() override
    {
        // Cleared before the fixture goes away, since the hook writes to its members.
        questionHook = nullptr;
        NewsEngineTest::TearDown();
    }

    // Also used in the middle of a test to reopen the connection after a close.
    void connect()
    {
        ASSERT_TRUE(engine.connection.open(loopbackAddress(), 119));
        PString greeting;
        // The greeting has to be read here, or it would be taken for the reply to the first
        // command.
        ASSERT_TRUE(receiveReplyLine(engine.connection, greeting));
        // 200 says that posting is allowed; a server that permits reading only would greet with
        // 201.
        ASSERT_EQ(greeting.rfind("200", 0), 0u) << greeting;
    }

    // Process id and tag make the group new, so article numbers in it start at 1. The tag must not
    // repeat within the process.
    std::string newGroup(const std::string &tag)
    {
        std::string name = "nvtest.post." + std::to_string(::getpid()) + "." + tag;
        std::string command = source_ + "/tests/servers/newgroup " + state_ + " " + name + " >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return name;
    }

    // The article as the server serves it (dot-stuffing taken off), empty with the reply when refused.
    std::vector<std::string> fetch(const std::string &which, PString *reply = nullptr)
    {
        // Takes a Message-ID in angle brackets or an article number. A number works only after a
        // GROUP command has selected the group.
        PString r = sendCommand(engine.connection, "ARTICLE " + which);
        if (reply)
            *reply = r;
        std::vector<std::string> lines;
        // A refusal has no text after its reply line. Reading on would wait for lines that never
        // come, so the function returns at once.
        if (replyCode(r) != articleReply)
            return lines;
        PString line;
        // Stops at the lone "." or when the connection fails, in which case the lines read so far
        // are returned. One leading dot comes off each stuffed line, so ".." turns back into ".".
        while (receiveLine(engine.connection, line) && line != ".")
            lines.push_back(line.rfind("..", 0) == 0 ? line.substr(1) : line);
        return lines;
    }
    // Gives the id of the latest text article or cancel. The parts of an attachment aren't in
    // news.log.
    std::string loggedMessageId() { return headerOf(splitLines(dir.read("news.log")), "Message-ID"); }

    std::string state_, source_;
    TempDir dir;
    std::vector<std::string> boxes;
    std::vector<int> answers;
};

TEST_F(PostingInnTest, PostedArticleIsServedWithEveryHeaderAsWritten)
{
    std::string group = newGroup("plain");
    dir.write("sig", "-- \r\nPat, the poster\r\n");
    settings.signame = dir.file("sig");
    MailStore store(dir.path());
    store.loadFolders();
    // The dot lines test stuffing on the way out and back. "From the start" must come back
    // unchanged from the server but quoted in the folder copy.
    PostDraft d = draftFor(group, "First words", {"Hello there.", ".", "..two dots", "", "From the start"});
    d.keywords = "testing, lab";
    d.summary = "a post";
    d.distribution = "local";
    ASSERT_TRUE(sendPost(d, nullptr, engine, store)) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_TRUE(boxes.empty()) << boxes[0];

    // Only the headers of this list are compared, since the text in news.log is still dot-stuffed.
    std::vector<std::string> sent = splitLines(dir.read("news.log"));
    std::vector<std::string> served = fetch(loggedMessageId());
    ASSERT_FALSE(served.empty());
    // Every header line we wrote is there as written (the server keeps its own order of them,
    // adds its own and puts its name in front of the Path; the order on the wire is the
    // scripted peer's to check).
    size_t headerEnd = size_t(std::find(served.begin(), served.end(), "") - served.begin());
    // Runs to the first empty line, which ends the headers.
    for (size_t i = 0; i < sent.size() && !sent[i].empty(); ++i) {
        if (sent[i].rfind("Path: ", 0) == 0) {
            std::string path = headerOf(served, "Path");
            // The server puts names in front of the path, so only its end is compared. 6 is the
            // length of "Path: ": for "Path: lab.test!post4321" the last 23 - 6 = 17 characters
            // must match.
            EXPECT_EQ(path.substr(path.size() - (sent[i].size() - 6)), sent[i].substr(6)) << path;
            continue;
        }
        EXPECT_NE(std::find(served.begin(), served.begin() + long(headerEnd), sent[i]), served.begin() + long(headerEnd))
            << "not served as written: " << sent[i] << "\n" << joinLines(served, "\n");
    }
    // Five text lines and two signature lines.
    EXPECT_EQ(headerOf(served, "Lines"), "7");
    EXPECT_EQ(headerOf(served, "Organization"), "Norvane Test Lab");
    EXPECT_EQ(headerOf(served, "From"), settings.user + "@lab.test (Pat Poster)");
    // Starts one past the first empty line, so later empty lines stay part of the body.
    std::vector<std::string> body(served.begin() + long(std::find(served.begin(), served.end(), "") - served.begin()) + 1,
                                  served.end());
    EXPECT_EQ(body, (std::vector<std::string>{"Hello there.", ".", "..two dots", "", "From the start", "-- ",
                                              "Pat, the poster"}));

    int folder = store.findFolder("Outgoing News");
    ASSERT_GE(folder, 0);
    std::string copy = dir.read(store.folders.at(folder)->fileName);
    EXPECT_NE(copy.find("Message-ID: " + loggedMessageId() + "\r\n"), std::string::npos);
    // The ">" belongs to the folder format and was not in the served body compared above.
    EXPECT_NE(copy.find("\r\n>From the start\r\n"), std::string::npos);
}

TEST_F(PostingInnTest, FollowupCarriesReferencesAndRe)
{
    std::string group = newGroup("follow");
    MailStore store(dir.path());
    store.loadFolders();
    ASSERT_TRUE(sendPost(draftFor(group, "Question", {"Why?"}), nullptr, engine, store));
    std::vector<std::string> original = fetch(loggedMessageId());
    ASSERT_FALSE(original.empty());

    // Filled from the headers as the server returned them, so the follow-up builds on what a
    // reader would really see.
    Article a;
    a.newsgroups = headerOf(original, "Newsgroups");
    a.subject = headerOf(original, "Subject");
    a.from = headerOf(original, "From");
    a.messageId = headerOf(original, "Message-ID");
    for (const std::string &l : original)
        addArticleLine(a, l);
    PostDraft d = followupDraft(a);
    // Passing the article marks the post as a follow-up, which is how the References header comes
    // about.
    ASSERT_TRUE(sendPost(d, &a, engine, store));
    std::vector<std::string> reply = fetch(loggedMessageId());
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(headerOf(reply, "Subject"), "Re: Question");
    EXPECT_EQ(headerOf(reply, "Newsgroups"), group);
    std::string refs = headerOf(reply, "References");
    // Looks for the id anywhere in the header, as a first follow-up has nothing before it but
    // possibly a space.
    EXPECT_NE(refs.find(a.messageId), std::string::npos) << refs;

    // A follow-up to the follow-up names both.
    Article b;
    // Gets no article lines, because only its subject and references matter for this step.
    b.newsgroups = group;
    b.subject = headerOf(reply, "Subject");
    b.from = headerOf(reply, "From");
    b.messageId = headerOf(reply, "Message-ID");
    b.references = refs;
    ASSERT_TRUE(sendPost(followupDraft(b), &b, engine, store));
    std::vector<std::string> second = fetch(loggedMessageId());
    EXPECT_EQ(headerOf(second, "Subject"), "Re: Question") << "no second Re:";
    std::string refs2 = headerOf(second, "References");
    // The order counts: the oldest article comes first and the direct parent last.
    EXPECT_NE(refs2.find(a.messageId + " " + b.messageId), std::string::npos) << refs2;
}

TEST_F(PostingInnTest, CancelOwnArticleButNotAnotherOne)
{
    std::string group = newGroup("cancel");
    MailStore store(dir.path());
    store.loadFolders();
    ASSERT_TRUE(sendPost(draftFor(group, "Regret", {"Oops."}), nullptr, engine, store));
    std::string id = loggedMessageId();
    std::vector<std::string> served = fetch(id);
    ASSERT_FALSE(served.empty());

    {
        SCOPED_TRACE("someone else's");
        // Starts from an empty article, so that only the fields set here decide the outcome.
        clearArticle(engine.article);
        engine.article.newsgroups = group;
        // The id belongs to our own article, but From names another user. The refusal therefore
        // rests on From alone.
        engine.article.from = "testuser@lab.test (Test User)";
        engine.article.messageId = id;
        // The post above has already logged a POST, which would spoil the check below.
        logLines.clear();
        cancelArticle(engine);
        EXPECT_EQ(boxes, std::vector<std::string>{"Not allowed to cancel other peoples articles"});
        EXPECT_FALSE(loggedPart("POST")) << "refused without asking the server";
        EXPECT_FALSE(fetch(id).empty()) << "still there";
    }
    {
        SCOPED_TRACE("our own");
        boxes.clear();
        engine.article.from = headerOf(served, "From");
        engine.article.subject = headerOf(served, "Subject");
        answers = {IDOK};
        cancelArticle(engine);
        EXPECT_EQ(boxes, std::vector<std::string>{"Do you wish to cancel the article"});
        // A cancel is written to news.log like any other article, although it isn't filed in the
        // folder.
        EXPECT_EQ(headerOf(splitLines(dir.read("news.log")), "Control"), "cancel " + id);
        PString reply;
        EXPECT_TRUE(fetch(id, &reply).empty());
        // 430 is the reply for a Message-ID the server doesn't have, so the article is really gone
        // and the empty result isn't a lost connection.
        EXPECT_EQ(replyCode(reply), 430) << reply;
        int folder = store.findFolder("Outgoing News");
        // The folder exists because the original article was filed there; only the cancel must be
        // missing from it.
        ASSERT_GE(folder, 0);
        EXPECT_EQ(dir.read(store.folders.at(folder)->fileName).find("Control: cancel"), std::string::npos)
            << "a cancel is not copied";
    }
}

TEST_F(PostingInnTest, ThreePartAttachmentDecodesWithBothDecoders)
{
    if (!programInstalled("uudecode"))
        GTEST_SKIP() << "uudecode (sharutils) is not installed";
    std::string group = newGroup("binary");
    // The size is 99017 bytes: (99017 + 44) / 45 = 2201, plus 3 makes 2204. The 17 odd bytes leave
    // the last data line short, so its length has to be encoded correctly too.
    const std::string bytes = everyByteValue(2200 * 45 + 17);  // 2204 encoded lines: three parts
    dir.write("photo.jpg", bytes);
    MailStore store(dir.path());
    store.loadFolders();
    PostDraft d = draftFor(group, "Holiday", {"Three parts follow."});
    d.attachmentFile = dir.file("photo.jpg");
    ASSERT_TRUE(sendPost(d, nullptr, engine, store)) << (boxes.empty() ? "" : boxes[0]);

    // Selects the group, without which the article numbers below mean nothing.
    PString reply = sendCommand(engine.connection, "GROUP " + group);
    ASSERT_EQ(replyCode(reply), groupReply) << reply;
    std::vector<std::vector<std::string>> parts;
    std::string joined;  // the encoded lines between the cut markers, for uudecode
    // Number 1 is the text article, so the parts are 2 to 4 and n - 1 gives 01 to 03 in the
    // subject.
    for (int n = 2; n <= 4; ++n) {
        std::vector<std::string> part = fetch(std::to_string(n));
        ASSERT_FALSE(part.empty()) << n;
        EXPECT_EQ(headerOf(part, "Subject"), "photo.jpg (0" + std::to_string(n - 1) + "/03) \"Holiday\"");
        bool inside = false;
        // The order of the three checks keeps both markers out: END switches off before the line
        // could be added, BEGIN switches on only after.
        for (const std::string &l : part) {
            if (l == "END--cut here--cut here----")
                inside = false;
            if (inside)
                joined += l + "\n";
            if (l == "BEGIN--cut here--cut here----")
                inside = true;
        }
        // Our decoder gets the articles whole, headers and markers included, and has to find the
        // encoded lines by itself.
        parts.push_back(part);
    }
    EXPECT_TRUE(fetch("5").empty()) << "exactly three parts after the text article";

    TempDir ours, theirs;
    UuDecoder dec;
    decodeArticles(dec, ours.path(), parts);
    EXPECT_EQ(dec.errorText, "");
    // Comparing inside EXPECT_TRUE keeps 99017 bytes of binary data out of a failure message.
    EXPECT_TRUE(ours.read("photo.jpg") == bytes) << "our decoder";

    theirs.write("all.uue", joined);
    // The -o option overrides the file name given in the encoded text.
    EXPECT_EQ(runProgram({"uudecode", "-o", theirs.file("out"), theirs.file("all.uue")}), 0);
    EXPECT_TRUE(theirs.read("out") == bytes) << "GNU uudecode";
}

TEST_F(PostingInnTest, MessageIdCounterAcrossPostsAndARestart)
{
    std::string group = newGroup("ids");
    MailStore store(dir.path());
    store.loadFolders();
    // The dot after the number in the checks below matters: "1." can't match an id numbered 10.
    const std::string prefix = "<" + settings.user + ".";
    ASSERT_TRUE(sendPost(draftFor(group, "one", {"1"}), nullptr, engine, store));
    EXPECT_EQ(loggedMessageId().rfind(prefix + "1.", 0), 0u) << loggedMessageId();
    ASSERT_TRUE(sendPost(draftFor(group, "two", {"2"}), nullptr, engine, store));
    EXPECT_EQ(loggedMessageId().rfind(prefix + "2.", 0), 0u) << loggedMessageId();
    EXPECT_EQ(dir.read("NEWS.ID"), "2\r\n");
    // The fixture's connection isn't needed while the child posts; connect() opens it again before
    // the last fetch.
    engine.connection.close();

    // A program started afresh: its own process, engine and connection.
    std::string report = inChild([&] {
        // The new engine knows nothing of the earlier posts, so the number 3 can only come from
        // NEWS.ID in the shared mail directory.
        NewsEngine fresh;
        if (!fresh.connection.open(loopbackAddress(), 119))
            return std::string("no connection");
        PString greeting;
        // Read and dropped, only to keep the replies in step with the commands.
        receiveReplyLine(fresh.connection, greeting);
        MailStore again(dir.path());
        again.loadFolders();
        // The child reports through its return string, since a failed assertion in another process
        // wouldn't reach this test's result. An empty string means success.
        if (!sendPost(draftFor(group, "three", {"3"}), nullptr, fresh, again))
            return std::string("not posted");
        fresh.connection.close();
        return std::string();
    });
    EXPECT_EQ(report, "");
    // Read from the news.log that the child wrote into the same directory.
    std::string third = loggedMessageId();
    EXPECT_EQ(third.rfind(prefix + "3.", 0), 0u) << third;
    EXPECT_EQ(dir.read("NEWS.ID"), "3\r\n");
    connect();
    EXPECT_EQ(headerOf(fetch(third), "Subject"), "three");
}

TEST_F(PostingInnTest, RefusedPostKeepsTheTextForTheUser)
{
    MailStore store(dir.path());
    store.loadFolders();
    // This group is never created, so the server takes the article and then refuses it with 441.
    std::string nowhere = "nvtest.nowhere." + std::to_string(::getpid());
    EXPECT_FALSE(sendPost(draftFor(nowhere, "Lost?", {"precious words"}), nullptr, engine, store));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Posting failed - 441 ", 0), 0u) << boxes[0];
    // The text survives in post.msg, so the user can send it again.
    EXPECT_EQ(dir.read("post.msg"), "precious words\r\n");
    EXPECT_LT(store.findFolder("Outgoing News"), 0) << "nothing is filed as posted";
}

// A login whose password must show nowhere: not in the log, the status line or news.log.
TEST_F(PostingInnTest, PasswordStaysOutOfLogsAfterALoggedInPost)
{
    if (!loopbackPortOpen(1119))
        GTEST_SKIP() << "no login port";
    std::string group = newGroup("login");
    // The plain connection on port 119 is given up, because connectNntp opens its own to the login
    // port.
    engine.connection.close();
    settings.nntpHost = "127.0.0.1:1119";
    settings.nntpUsername = "testuser";
    settings.nntpPassword = "testpass";
    PString text;
    ASSERT_TRUE(connectNntp(engine, text)) << text;
    MailStore store(dir.path());
    store.loadFolders();
    ASSERT_TRUE(sendPost(draftFor(group, "logged in", {"hello"}), nullptr, engine, store));
    EXPECT_EQ(dir.read("news.log").find("testpass"), std::string::npos);
    int folder = store.findFolder("Outgoing News");
    ASSERT_GE(folder, 0);
    EXPECT_EQ(dir.read(store.folders.at(folder)->fileName).find("testpass"), std::string::npos);
    // connectNntp sets this global from the host setting, here to 1119. It is put back so that
    // later tests start from the default port.
    nntpPort = nntpDefaultPort;
}

} // namespace
