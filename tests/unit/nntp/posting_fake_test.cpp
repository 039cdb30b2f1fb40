// Posting, the Send action and cancel against a scripted NNTP peer: the exact lines on the wire,
// the replies a server gives on demand here (refusals, a dropped connection), and the copies kept.

#include <gtest/gtest.h>

#include <regex>
#include <unistd.h>

#include "core/ask.h"
#include "core/settings.h"
#include "mail/article_post.h"
#include "mail/mail_store.h"
#include "mail/post_actions.h"
#include "tests/unit/mail/uu_test_support.h"
#include "tests/unit/nntp/news_engine_fixture.h"
#include "tests/unit/nntp/posting_test_support.h"
#include "tests/unit/temp_dir.h"

namespace {

// Drives postArticle, sendPost and cancelArticle over a real connection to a FakeNntpServer that
// plays a prepared script of replies. A test writes its input files, scripts the fake, calls
// connectTo, runs the action, closes the engine's connection and then reads what the fake
// received. The close comes before the reading, since the helper that sorts the received lines
// into articles waits for the fake to finish. Questions to the user go to a hook that stores them
// as Box entries and replies from a prepared list. A temporary mail directory holds post.msg,
// news.log, NEWS.ID and the folders.
struct Box {
    std::string text, caption;
    unsigned flags;
};

// Shares one mail directory, one list of boxes and one queue of answers within a test. Tests that
// loop over cases clear or refill these themselves, because SetUp runs once per test and not once
// per case.
class PostingFakeTest : public NewsEngineTest {
protected:
    void SetUp() override
    {
        NewsEngineTest::SetUp();
        settings.mailDirectory = dir.path();
        settings.user = "jdoe";
        settings.site = "lab.test";
        settings.fullname = "Jane Doe";
        settings.organization = "Norvane Lab";
        productVersion = "Norvane for Windows [Version 1.0 Rev B final beta #4]";  // as the start sets it
        // With no answer queued the hook returns IDCANCEL, so an unexpected question is declined
        // and still shows up in boxes.
        questionHook = [this](const std::string &t, const std::string &c, unsigned f) {
            boxes.push_back({t, c, f});
            return answers.empty() ? IDCANCEL : take();
        };
    }
    void TearDown() override
    {
        // The lambda holds a pointer to this fixture and must not outlive it.
        questionHook = nullptr;
        NewsEngineTest::TearDown();
    }
    // Hands out the answers in the order they were queued. The list must not be empty, which the
    // hook checks before calling.
    int take()
    {
        int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }

    // The lines of each article the client sent after a POST, without the final ".".
    std::vector<std::vector<std::string>> articles(FakeNntpServer &fake)
    {
        // Callers close the client's connection first, so that the fake can come to its end and
        // the list of received lines is complete.
        EXPECT_TRUE(fake.waitFinished());
        std::vector<std::vector<std::string>> out;
        // While inside an article, a text line that reads "POST" counts as text. A text line of
        // one dot arrives as ".." and so doesn't end the article.
        bool inside = false;
        for (const std::string &l : fake.received()) {
            if (!inside && l == "POST") {
                // The entry is made at the POST command, not at the first article line. A refused
                // POST therefore counts as an empty article, and one cut short keeps the lines
                // that arrived.
                out.emplace_back();
                inside = true;
            } else if (inside && l == ".") {
                inside = false;
            } else if (inside) {
                out.back().push_back(l);
            }
        }
        return out;
    }

    TempDir dir;
    std::vector<Box> boxes;
    std::vector<int> answers;
};

// Compares every line on the wire by position, so header order, omitted empty headers,
// dot-stuffing and the signature's place are all fixed here. Date and Message-ID vary and are
// matched by pattern.
TEST_F(PostingFakeTest, HeaderLinesTextAndSignatureInOrder)
{
    // In the first case the CR and the LF in the subject each become a space, giving "Hello  Bcc:
    // evil@x" on one line. A line break let through would start a header of its own. The second
    // case leaves the optional fields empty and expects no header line for them.
    struct Case {
        std::string fullname, organization;
        PostHeaders headers;
        std::vector<std::string> expected;  // "Date" and "Message-ID" checked by shape
    } cases[] = {
        {"Jane Doe", "Norvane Lab",
         {"misc.test,comp.lang.misc", "Hello\r\nBcc: evil@x", "k1, k2", "short", "<a@b> <c@d>", "local", {}},
         {"Path: lab.test!jdoe", "Newsgroups: misc.test,comp.lang.misc", "From: jdoe@lab.test (Jane Doe)",
          "Subject: Hello  Bcc: evil@x", "Date", "Message-ID", "Lines: 6", "Keywords: k1, k2", "Summary: short",
          "References: <a@b> <c@d>", "Organization: Norvane Lab", "Distribution: local",
          "X-Newsreader: " + productVersion, "", "first", "..", "...x", "", "-- ", "Jane"}},
        {"", "",
         {"misc.test", "Plain", {}, {}, {}, {}, {}},
         {"Path: lab.test!jdoe", "Newsgroups: misc.test", "From: jdoe@lab.test", "Subject: Plain", "Date",
          "Message-ID", "Lines: 6", "X-Newsreader: " + productVersion, "", "first", "..", "...x", "", "-- ",
          "Jane"}},
    };
    // Four text lines, one of them ended by a bare LF: "first", ".", "..x" and an empty one. With
    // the two signature lines that makes "Lines: 6". On the wire "." becomes ".." and "..x"
    // becomes "...x".
    dir.write("body.txt", "first\r\n.\n..x\r\n\r\n");
    dir.write("sig.txt", "-- \r\nJane");  // a last line without its line end still counts
    settings.signame = dir.file("sig.txt");
    // Runs on across the cases, because NEWS.ID stays in the same directory: the first article
    // must carry 1, the second 2.
    int serial = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.headers.subject);
        settings.fullname = c.fullname;
        settings.organization = c.organization;
        FakeNntpServer fake;
        fake.answer("340 send article").article("240 article posted");
        connectTo(fake);
        statuses.clear();
        PostNotes notes;
        EXPECT_EQ(postArticle(c.headers, dir.file("body.txt"), "", engine, &notes), "");
        engine.connection.close();
        auto sent = articles(fake);
        ASSERT_EQ(sent.size(), 1u);
        // Fatal on purpose of the loop below, which indexes both lists by the same i.
        ASSERT_EQ(sent[0].size(), c.expected.size()) << joinLines(sent[0]);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            if (c.expected[i] == "Date")
                EXPECT_TRUE(std::regex_match(sent[0][i], std::regex(R"(Date: \w{3}, \d{1,2} \w{3} \d{4} \d\d:\d\d:\d\d [+-]\d{4})")))
                    << sent[0][i];
            else if (c.expected[i] == "Message-ID")
                EXPECT_TRUE(std::regex_match(sent[0][i], std::regex("Message-ID: <jdoe\\." + std::to_string(++serial) +
                                                                      "\\.[0-9A-F]{8}@lab\\.test>")))
                    << sent[0][i];
            else
                EXPECT_EQ(sent[0][i], c.expected[i]) << "line " << i;
        }
        EXPECT_TRUE(notes.logWritten);
        // The log therefore has the dot-stuffed form, ".." for ".", but not the closing "." line,
        // which is missing from sent[0] as well.
        EXPECT_EQ(dir.read("news.log"), joinLines(sent[0])) << "news.log holds the lines as they were sent";
        EXPECT_TRUE(statusShown(postingStatusText));
        // The file holds the number last used, not the next one.
        EXPECT_EQ(dir.read("NEWS.ID"), std::to_string(serial) + "\r\n");
    }
}

// Covers the three points where an exchange can break: at the POST command, after the whole
// article, and in the middle of it. postArticle returns an empty string on success and otherwise
// the reply or the error, which is compared by its beginning.
TEST_F(PostingFakeTest, FailuresEndTheExchangeWithTheirReply)
{
    dir.write("body.txt", "some text\r\n");
    struct Case {
        const char *name;
        std::function<void(FakeNntpServer &)> script;
        std::string failurePrefix;
        size_t linesAfterPost;  // what the client still sent after POST
    } cases[] = {
        {"POST refused", [](FakeNntpServer &f) { f.answer("440 posting not allowed"); }, "440 posting not allowed", 0},
        {"article refused", [](FakeNntpServer &f) { f.answer("340 ok").article("441 duplicate"); }, "441 duplicate",
         11},
        {"connection lost", [](FakeNntpServer &f) { f.answer("340 ok").receive().closeNow(); }, "580 Not connected",
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh for each case, so that a changed log can be told from an untouched one.
        dir.write("news.log", "an earlier article\r\n");
        FakeNntpServer fake;
        c.script(fake);
        connectTo(fake);
        PString failure = postArticle(headersFor("misc.test", "S"), dir.file("body.txt"), "", engine);
        EXPECT_EQ(failure.rfind(c.failurePrefix, 0), 0u) << failure;
        engine.connection.close();
        ASSERT_TRUE(fake.waitFinished());
        auto got = fake.received();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0], "POST");
        // Zero stands for a refusal at the POST command: the client must send nothing more and
        // must leave the earlier log alone.
        if (c.linesAfterPost == 0) {
            EXPECT_EQ(got.size(), 1u);
            EXPECT_EQ(dir.read("news.log"), "an earlier article\r\n") << "untouched when nothing was posted";
        } else {
            // Only a lower bound. The count starts after POST, hence the 1 added for that command
            // itself.
            EXPECT_GE(got.size(), 1 + c.linesAfterPost);
        }
    }
}

// Encoded lines between the markers of one article, with the dot-stuffing taken off.
std::vector<std::string> encodedPart(const std::vector<std::string> &article)
{
    // An article without markers gives an empty result, which the attachment test uses to show
    // that a text article carries no encoded lines.
    std::vector<std::string> out;
    bool inside = false;
    for (const std::string &l : article) {
        if (l == "BEGIN--cut here--cut here----")
            inside = true;
        else if (l == "END--cut here--cut here----")
            inside = false;
        else if (inside)
            out.push_back(l.rfind("..", 0) == 0 ? l.substr(1) : l);
    }
    return out;
}

TEST_F(PostingFakeTest, AttachmentInsideTheTextOrInNumberedParts)
{
    // encodedLineCount = (size + 44) / 45 + 3.
    struct Case {
        const char *what;
        size_t size;
        std::string body;
        std::vector<std::string> partSubjects;  // empty: inside the text article
        std::vector<size_t> partLines;          // encoded lines of each article
    } cases[] = {
        {"small, no text", 100, "", {}, {6}},
        {"900 lines with the text", 896 * 45, "one\r\n", {}, {899}},
        {"901 lines with the text", 897 * 45, "one\r\n", {"a.zip (01/01) \"Pictures\""}, {900}},
        {"1900 lines", 1897 * 45, "", {"a.zip (01/02) \"Pictures\"", "a.zip (02/02) \"Pictures\""}, {950, 950}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The decoder writes to a directory of its own, so the a.zip read back can't be the source
        // file.
        TempDir out;
        dir.write("a.zip", everyByteValue(c.size));
        dir.write("body.txt", c.body);
        FakeNntpServer fake;
        // One pair of replies for the text article; the loop adds a pair for each numbered part.
        fake.answer("340 ok").article("240 ok");
        for (size_t i = 0; i < c.partSubjects.size(); ++i)
            fake.answer("340 ok").article("240 ok");
        connectTo(fake);
        PostNotes notes;
        EXPECT_EQ(postArticle(headersFor("alt.binaries.test", "Pictures"), dir.file("body.txt"), dir.file("a.zip"), engine, &notes),
                  "");
        engine.connection.close();
        auto sent = articles(fake);
        ASSERT_EQ(sent.size(), 1 + c.partSubjects.size());
        EXPECT_EQ(headerOf(sent[0], "Subject"), "Pictures");
        // Counts the text lines only, even when the encoded lines follow in the same article.
        EXPECT_EQ(headerOf(sent[0], "Lines"), std::to_string(c.body.empty() ? 0 : 1));
        std::vector<std::vector<std::string>> encoded;
        if (c.partSubjects.empty()) {
            encoded.push_back(encodedPart(sent[0]));
            // The attachment block is the encoded lines plus four more: the "UUENCODED by" line,
            // an empty line and the two markers. For the 100 byte file these are the last 6 + 4 =
            // 10 lines.
            std::vector<std::string> tail(sent[0].end() - long(c.partLines[0]) - 4, sent[0].end());
            EXPECT_EQ(tail[0], "UUENCODED by " + productVersion);
            EXPECT_EQ(tail[1], "");
            EXPECT_EQ(tail[2], "BEGIN--cut here--cut here----");
            EXPECT_EQ(tail.back(), "END--cut here--cut here----");
        } else {
            EXPECT_EQ(encodedPart(sent[0]).size(), 0u) << "the text article ends before the parts";
            for (size_t i = 0; i < c.partSubjects.size(); ++i) {
                const auto &part = sent[i + 1];
                EXPECT_EQ(headerOf(part, "Subject"), c.partSubjects[i]);
                // Unlike the text article, a part counts its whole block: 950 encoded lines give
                // "Lines: 954".
                EXPECT_EQ(headerOf(part, "Lines"), std::to_string(c.partLines[i] + 4));
                // Each part is an article in its own right, and a news server refuses a Message-ID
                // it already has.
                EXPECT_NE(headerOf(part, "Message-ID"), headerOf(sent[0], "Message-ID"));
                encoded.push_back(encodedPart(part));
            }
        }
        for (size_t i = 0; i < encoded.size(); ++i)
            EXPECT_EQ(encoded[i].size(), c.partLines[i]) << "article " << i;
        UuDecoder dec;
        // The articles go in by part order, and all parts together must rebuild the file.
        decodeArticles(dec, out.path(), encoded);
        EXPECT_EQ(dec.errorText, "");
        EXPECT_EQ(out.read("a.zip"), everyByteValue(c.size));
        EXPECT_TRUE(notes.logWritten);
        // With the attachment inside the text, the block of encoded lines plus four is cut off
        // before comparing. With separate parts the log must equal the text article alone, so the
        // parts leave no trace in it.
        EXPECT_EQ(dir.read("news.log"), joinLines(std::vector<std::string>(sent[0].begin(), sent[0].end() - (c.partSubjects.empty() ? long(c.partLines[0]) + 4 : 0))))
            << "no attachment lines in news.log";
    }
}

TEST_F(PostingFakeTest, AttachmentFailures)
{
    // 1900 encoded lines, hence two parts and three POST commands with the text article.
    dir.write("a.zip", everyByteValue(1897 * 45));
    {
        SCOPED_TRACE("a part refused");
        FakeNntpServer fake;
        fake.answer("340 ok").article("240 ok").answer("340 ok").article("240 ok").answer("440 no more");
        connectTo(fake);
        EXPECT_EQ(postArticle(headersFor("misc.test", "S"), "", dir.file("a.zip"), engine), "440 no more");
        engine.connection.close();
        // Two complete articles and the empty entry of the refused POST make three.
        EXPECT_EQ(articles(fake).size(), 3u) << "nothing is sent after the refusal";
    }
    {
        SCOPED_TRACE("an attachment that cannot be read");
        // The fake gets no script, since the client must find the attachment unreadable before it
        // sends its first command.
        FakeNntpServer fake;
        connectTo(fake);
        PString failure = postArticle(headersFor("misc.test", "S"), "", dir.file("missing.zip"), engine);
        EXPECT_EQ(failure, "Unable to open attachment " + dir.file("missing.zip"));
        engine.connection.close();
        ASSERT_TRUE(fake.waitFinished());
        EXPECT_TRUE(fake.received().empty()) << "no text article goes out without its attachment";
    }
}

TEST_F(PostingFakeTest, SendKeepsACopyInOutgoingNews)
{
    MailStore store(dir.path());
    store.loadFolders();
    // The line "From here" is there for the folder copy, where a line starting with "From " would
    // look like the start of a new message.
    PostDraft draft = draftFor("misc.test", "Copy me", {"line one", "From here"});
    FakeNntpServer fake;
    fake.answer("340 ok").article("240 ok");
    connectTo(fake);
    // The null pointer stands for a new post; a follow-up passes the article it answers.
    EXPECT_TRUE(sendPost(draft, nullptr, engine, store));
    // The streamed text is evaluated only when the check fails, so boxes[0] isn't touched while
    // the list is empty.
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    EXPECT_EQ(dir.read("post.msg"), "line one\r\nFrom here\r\n");
    int at = store.findFolder("Outgoing News");
    // findFolder gives a negative number for an unknown folder, so this must hold before the index
    // is used.
    ASSERT_GE(at, 0);
    std::string folder = dir.read(store.folders.at(at)->fileName);
    EXPECT_NE(folder.find("From Jane \r\n"), std::string::npos) << folder;
    EXPECT_NE(folder.find("Subject: Copy me\r\n"), std::string::npos);
    // The ">" is added in the folder only: post.msg above keeps "From here" unchanged.
    EXPECT_NE(folder.find("\r\nX-status: N\r\n\r\nline one\r\n>From here\r\n"), std::string::npos) << folder;
}

// A false result from sendPost must come with exactly one box that gives the reason.
TEST_F(PostingFakeTest, SendFailuresKeepTheComposerOpen)
{
    MailStore store(dir.path());
    store.loadFolders();
    PostDraft draft = draftFor("misc.test", "S", {"text"});
    {
        SCOPED_TRACE("refused by the server");
        FakeNntpServer fake;
        fake.answer("340 ok").article("441 435 Duplicate");
        connectTo(fake);
        EXPECT_FALSE(sendPost(draft, nullptr, engine, store));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Posting failed - 441 435 Duplicate");
        EXPECT_EQ(boxes[0].caption, "Post Article");
        // The flags also carry the button choice, so only the icon bits are compared.
        EXPECT_EQ(boxes[0].flags & MB_ICONMASK, unsigned(MB_ICONEXCLAMATION));
        EXPECT_EQ(dir.read("post.msg"), "text\r\n") << "the text is kept for the user";
        // The folder isn't even created when nothing was posted.
        EXPECT_LT(store.findFolder("Outgoing News"), 0);
        engine.connection.close();
    }
    {
        SCOPED_TRACE("post.msg cannot be written");
        boxes.clear();
        std::string saved = settings.mailDirectory;
        // Points at a directory that doesn't exist, so post.msg can't be created. The setting is
        // put back right after the call.
        settings.mailDirectory = dir.path() + "missing/";
        EXPECT_FALSE(sendPost(draft, nullptr, engine, store));
        settings.mailDirectory = saved;
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Unable to save to temporary file.");
    }
}

// A news.log that cannot be written must not let an older one pass for the article just posted.
TEST_F(PostingFakeTest, NoCopyFromAnOlderNewsLog)
{
    // Reading through this link works and gives text containing "Linux", while writing fails. If
    // the copy were taken from the stale log, that word would turn up in the folder.
    ASSERT_EQ(::symlink("/proc/version", dir.file("news.log").c_str()), 0);
    MailStore store(dir.path());
    store.loadFolders();
    PostDraft draft = draftFor("misc.test", "New", {"new text"});
    FakeNntpServer fake;
    fake.answer("340 ok").article("240 ok");
    connectTo(fake);
    // The result tells whether the article was posted; the missing copy is reported only by the
    // box.
    EXPECT_TRUE(sendPost(draft, nullptr, engine, store)) << "the article itself went out";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unable to write news.log - no copy kept in \"Outgoing News\".");
    int at = store.findFolder("Outgoing News");
    // The folder may or may not exist at this point. Either is accepted, as long as the old text
    // isn't in it.
    if (at >= 0) {
        EXPECT_EQ(dir.read(store.folders.at(at)->fileName).find("Linux"), std::string::npos);
    }
}

// Needs neither server nor fixture, since the draft is computed from the article alone.
TEST(FollowupDraft, FieldsReferencesAndQuotation)
{
    Article a;
    a.newsgroups = "misc.test";
    a.from = "Ann <ann@x.y>";
    a.messageId = "<m1@x.y>";
    a.keywords = "kw";
    a.summary = "sum";
    a.distribution = "world";
    // The header line goes in as an article line too, and the quotation repeats it. The subject
    // field is set separately in the loop.
    addArticleLine(a, "Subject: whatever");
    addArticleLine(a, "");
    addArticleLine(a, "quoted");
    // "Re: " is recognised only in this spelling, so "RE: Hello" gets another one in front. The
    // new id with its space takes 9 characters: 246 + 9 = 255 still fits, while 247 + 9 = 256
    // doesn't, and the old references then stay as they were, without the new id.
    struct Case {
        std::string subject, references;
        std::string wantSubject, wantReferences;
    } cases[] = {
        {"Hello", "", "Re: Hello", " <m1@x.y>"},
        {"Re: Hello", "<r0@x.y>", "Re: Hello", "<r0@x.y> <m1@x.y>"},
        {"RE: Hello", std::string(246, 'r'), "Re: RE: Hello", std::string(246, 'r') + " <m1@x.y>"},
        {"", std::string(247, 'r'), "Re: ", std::string(247, 'r')},
    };
    for (const Case &c : cases) {
        a.subject = c.subject;
        a.references = c.references;
        PostDraft d = followupDraft(a);
        EXPECT_EQ(d.subject, c.wantSubject);
        EXPECT_EQ(followupReferences(a), c.wantReferences) << c.references.size();
        EXPECT_EQ(d.newsgroups, "misc.test");
        EXPECT_EQ(d.keywords, "kw");
        EXPECT_EQ(d.summary, "sum");
        EXPECT_EQ(d.distribution, "world");
        // Empty lines are kept but get no ">" in front.
        EXPECT_EQ(d.text, (std::vector<std::string>{"In article <m1@x.y> Ann <ann@x.y> writes:", ">Subject: whatever",
                                                    "", ">quoted"}));
    }
}

TEST_F(PostingFakeTest, CancelOnlyOnesOwnArticle)
{
    engine.article.newsgroups = "misc.test";
    engine.article.subject = "Mine";
    engine.article.messageId = "<jdoe.7.0000ABCD@lab.test>";
    dir.write("sig.txt", "-- \r\nJane\r\n");
    settings.signame = dir.file("sig.txt");
    struct Case {
        std::string from;
        bool allowed;
    } cases[] = {
        {"jdoe@lab.test (Jane Doe)", true},
        {"Jane Doe <JDoe@Lab.TEST>", true},
        {"jdoe@other.test", false},
        {"someone@lab.test (jdoe@lab.test)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        engine.article.from = c.from;
        boxes.clear();
        answers = {IDOK};
        FakeNntpServer fake;
        fake.answer("340 ok").article("240 ok");
        // The connection is opened for the forbidden cases as well, so an empty list of articles
        // proves that the client chose not to post.
        connectTo(fake);
        cancelArticle(engine);
        engine.connection.close();
        auto sent = articles(fake);
        if (!c.allowed) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Not allowed to cancel other peoples articles");
            EXPECT_EQ(boxes[0].caption, "Cancel Article");
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Do you wish to cancel the article");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(headerOf(sent[0], "Control"), "cancel <jdoe.7.0000ABCD@lab.test>");
        EXPECT_EQ(headerOf(sent[0], "Subject"), "Mine");
        // The body of a cancel is just the two signature lines. The empty line before them,
        // checked next, is the end of the headers.
        EXPECT_EQ(headerOf(sent[0], "Lines"), "2");
        EXPECT_EQ(std::vector<std::string>(sent[0].end() - 3, sent[0].end()),
                  (std::vector<std::string>{"", "-- ", "Jane"}));
    }
}

TEST_F(PostingFakeTest, CancelRetriesAfterAFailure)
{
    engine.article.from = "jdoe@lab.test";
    engine.article.messageId = "<x@lab.test>";
    FakeNntpServer fake;
    fake.answer("340 ok").article("441 not now").answer("340 ok").article("240 ok");
    connectTo(fake);
    // Used up in order: confirm the cancel, agree to try again, confirm once more. The retry
    // starts over at the confirmation, which is why three boxes appear.
    answers = {IDOK, IDYES, IDOK};
    cancelArticle(engine);
    engine.connection.close();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].text, "Error cancelling article (441 not now) - try again?");
    EXPECT_EQ(boxes[1].caption, "Cancel article");
    // Each attempt sends a POST and a complete article, the refused one included.
    EXPECT_EQ(articles(fake).size(), 2u);
    // Cancelling files no copy, so no folder file comes into being.
    EXPECT_FALSE(dir.exists("MAIL0000.MFL"));
}

} // namespace
