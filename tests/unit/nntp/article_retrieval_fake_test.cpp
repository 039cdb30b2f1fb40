// Article retrieval and Xref marking against the scripted peer: articles shaped as a real server
// will not send them on demand, refusals, a connection lost in mid-article, memory running out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/status.h"
#include "news/article_retrieval.h"
#include "tests/unit/news/news_test_support.h"
#include "tests/unit/nntp/news_engine_fixture.h"

namespace {

// Runs article loading and cross-reference marking against a fake server that holds prepared
// replies. A test queues the reply bytes, connects the engine, issues one command, and compares
// the displayed lines, captured errors, NEWS.INI text and requests received. Cases in one test
// share a single engine, so the old connection is closed before the next fake is connected, and
// the marking tests also rebuild their groups. The article tests cover views, header fields,
// broken replies and low memory; the marking tests cover one XHDR reply, and the same reply
// combined with the article.
class ArticleRetrievalTest : public NewsEngineTest {
protected:
    std::vector<std::string> displayLines() const
    {
        std::vector<std::string> out;
        for (const ArticleLine &l : engine.article.lines)
            out.push_back(l.text);
        return out;
    }
    // A new connection to come, no errors yet, and two subscribed groups with misc.a current.
    void freshGroups()
    {
        errors.clear();
        engine.connection.close();
        // The entries belong to allGroups, so this frees what currentGroup points to. The pointer
        // is stale until it is set below, and nothing may use it in between.
        engine.groups.allGroups.freeAll();
        engine.groups.subscribedGroups.freeAll();
        engine.currentGroup = &addGroup("misc.a", true);
        addGroup("misc.b", true);
    }
};

// Ends after the last field without the blank line that closes a header, so a test can append more
// fields first. Each user adds that "\r\n" itself.
const std::string headers = "Path: x!not-for-mail\r\nFrom: Ann <ann@lab.test>\r\nNewsgroups: misc.a,misc.b\r\n"
                            "Subject: Hello there\r\nDate-Received: Wed, 5 Jan 1994\r\nMessage-ID: <m1@lab.test>\r\n";
// What the default view leaves of the block above: Path, Newsgroups and Message-ID are dropped and
// the rest keeps its order of arrival.
const std::vector<std::string> shortHeaders = {"From: Ann <ann@lab.test>", "Subject: Hello there",
                                               "Date-Received: Wed, 5 Jan 1994"};

// Lets a table row join the short headers to its own text lines. The left side is taken by value,
// so the shared constant is copied and stays unchanged. The right side has to be spelled as a
// vector, because a bare braced list cannot be an operand of +.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each row gives an article and the lines it must become. The view's values are, in order, wrap,
// full headers, rot13 and width; an empty view means short headers, no wrap and no rot13.
TEST_F(ArticleRetrievalTest, DisplayLinesForEachView)
{
    // Thirty times five characters make 150. At width 80 the break falls after the sixteenth word,
    // exactly at 80, and leaves 70. With "Subject: " in front, 9 + 70 = 79 characters fit, because
    // a fifteenth word would pass the edge, and the other 80 fill the second line.
    std::string words = "";
    for (int i = 0; i < 30; ++i)
        words += "word ";
    // Without wrap, 600 characters split at the 255 limit into 255 + 255 + 90. With wrap at 80,
    // 300 characters split into three lines of 80 and one of 60.
    std::string wide600(600, 'w'), wide300(300, 'x');
    std::string longSubject = "Subject: " + words;
    // "X-Long: " has 8 characters, so 247 more reach the limit of 255 exactly. The longer line has
    // 268, and its cut falls just before "Subject: tail", so the remainder looks like a header
    // field although it is none.
    std::string long255 = "X-Long: " + std::string(247, 'h'), long300 = long255 + "Subject: tail";
    struct Case {
        const char *what;
        std::string article;  // after the 220 line, up to and with the end line
        ArticleView view;
        std::vector<std::string> lines;
    } cases[] = {
        {"short headers show five fields only", headers + "\r\nbody\r\n.\r\n", {}, shortHeaders + std::vector<std::string>{"", "body"}},
        {"full headers show every line once", headers + "\r\nbody\r\n.\r\n", {false, true, false, 80},
         {"Path: x!not-for-mail", "From: Ann <ann@lab.test>", "Newsgroups: misc.a,misc.b", "Subject: Hello there",
          "Date-Received: Wed, 5 Jan 1994", "Message-ID: <m1@lab.test>", "", "body"}},
        {"a header ended by the end line has no text", "From: a\r\n.\r\n", {}, {"From: a"}},
        {"dots are unstuffed in text and header", "..From: dotted\r\nFrom: b\r\n\r\n..\r\n..x\r\n.x\r\n.\r\n",
         {false, true, false, 80}, {".From: dotted", "From: b", "", ".", ".x", ".x"}},
        {"without wrap a long line is cut at 255", "From: a\r\n\r\n" + wide600 + "\r\n.\r\n", {},
         {"From: a", "", std::string(255, 'w'), std::string(255, 'w'), std::string(90, 'w')}},
        {"wrap breaks after the last blank that fits", "From: a\r\n\r\n" + words + "\r\n.\r\n", {true, false, false, 80},
         {"From: a", "", words.substr(0, 80), words.substr(80)}},
        {"wrap cuts a line without blanks at the width", "From: a\r\n\r\n" + wide300 + "\r\n.\r\n",
         {true, false, false, 80},
         {"From: a", "", std::string(80, 'x'), std::string(80, 'x'), std::string(80, 'x'), std::string(60, 'x')}},
        {"wrap applies to shown header lines", longSubject + "\r\n\r\n.\r\n", {true, false, false, 80},
         {"Subject: " + words.substr(0, 70), words.substr(70), ""}},
        {"rot13 turns the text, never the header", "Subject: Hello\r\n\r\nHello, World 123!\r\n.\r\n",
         {false, false, true, 80}, {"Subject: Hello", "", "Uryyb, Jbeyq 123!"}},
        {"tabs are expanded to stops of eight", "Subject:\tab\r\n\r\na\tb\r\n.\r\n", {},
         {"Subject:        ab", "", "a       b"}},
        {"a header line of exactly 255 characters is one line", long255 + "\r\nFrom: a\r\n\r\nbody\r\n.\r\n",
         {false, true, false, 80}, {long255, "From: a", "", "body"}},
        {"the rest of a longer header line is shown, never read as a header", long300 + "\r\nFrom: a\r\n\r\nb\r\n.\r\n",
         {false, true, false, 80}, {long255, "Subject: tail", "From: a", "", "b"}},
        {"the rest of a longer header line is no field of its own", long300 + "\r\nFrom: a\r\n\r\nb\r\n.\r\n", {},
         {"From: a", "", "b"}},
        {"empty text lines stay", "From: a\r\n\r\n\r\nx\r\n\r\n.\r\n", {}, {"From: a", "", "", "x", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        engine.connection.close();
        FakeNntpServer fake;
        // The reply waits until the request has come in, so the article cannot arrive ahead of the
        // command.
        fake.receive().send("220 1 <m1@lab.test> article\r\n" + c.article);
        connectTo(fake);
        loadArticle(engine, 1, c.view);
        EXPECT_EQ(displayLines(), c.lines);
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_EQ(fake.received().front(), "ARTICLE 1");
    }
}

// The reply holds Subject twice, first with text and then empty, to show that the last one wins.
// The two blanks inside References must survive, since the text after the name is kept as sent.
TEST_F(ArticleRetrievalTest, HeaderFieldsTakeTheTextAfterTheName)
{
    FakeNntpServer fake;
    fake.receive().send("220 7 <m1@lab.test> article\r\n" + headers +
                        "Subject:\r\nReferences: <r1@x>  <r2@x>\r\nReply-To: back@lab.test\r\n"
                        "Summary: sum\r\nKeywords: k1 k2\r\nDistribution: local\r\n\r\ntext\r\n.\r\n");
    connectTo(fake);
    loadArticle(engine, 7, {});
    const Article &a = engine.article;
    EXPECT_EQ(a.from, "Ann <ann@lab.test>");
    EXPECT_EQ(a.newsgroups, "misc.a,misc.b");
    EXPECT_EQ(a.subject, "") << "the later empty Subject replaces the first";
    EXPECT_EQ(a.date, "Wed, 5 Jan 1994") << "Date-Received begins with Date";
    EXPECT_EQ(a.messageId, "<m1@lab.test>");
    EXPECT_EQ(a.references, "<r1@x>  <r2@x>");
    EXPECT_EQ(a.replyTo, "back@lab.test");
    EXPECT_EQ(a.summary, "sum");
    EXPECT_EQ(a.keywords, "k1 k2");
    EXPECT_EQ(a.distribution, "local");
    // "Date-Received: " and its date are 15 characters each, which makes 30; the From line has 24.
    EXPECT_EQ(a.maxLineLength, 30u) << "From: Ann <ann@lab.test> and Date-Received: Wed, 5 Jan 1994";
    // Header lines reach the protocol log, text lines do not.
    EXPECT_TRUE(logged("Message-ID: <m1@lab.test>"));
    EXPECT_FALSE(logged("text"));
}

// The blocks run on one engine and their order matters: the last one needs the article that the
// dropped connection left behind.
TEST_F(ArticleRetrievalTest, FailuresKeepWhatWasLoaded)
{
    {
        SCOPED_TRACE("refused");
        FakeNntpServer fake;
        fake.answer("423 No such article number in this group");
        connectTo(fake);
        loadArticle(engine, 5, {});
        EXPECT_EQ(engine.article.lines.count(), 0);
        EXPECT_EQ(errors, std::vector<std::string>{"423 No such article number in this group"});
    }
    {
        SCOPED_TRACE("dropped in mid-text");
        errors.clear();
        engine.connection.close();
        FakeNntpServer fake;
        // The last piece has no line end when the connection closes. It is discarded, the four
        // complete lines stay, and no error text is reported.
        fake.receive().send("220 5 <m@x> article\r\nFrom: a\r\n\r\nline 1\r\nline 2\r\nhalf a li").closeNow();
        connectTo(fake);
        loadArticle(engine, 5, {});
        EXPECT_EQ(displayLines(), (std::vector<std::string>{"From: a", "", "line 1", "line 2"}));
        EXPECT_TRUE(errors.empty());
    }
    {
        SCOPED_TRACE("no current item");
        // The article still holds From "a" and four lines here, so the empty results show that
        // number 0 clears the old article instead of leaving it on display.
        loadArticle(engine, 0, {});
        EXPECT_EQ(engine.article.lines.count(), 0);
        EXPECT_EQ(engine.article.from, "");
    }
}

// Each of the 2000 lines carries at least 66 characters, over 130,000 bytes in all against a
// budget of 20,000, so loading must stop adding lines partway.
TEST_F(ArticleRetrievalTest, LowMemoryDropsTheRestAndSaysSoOnce)
{
    std::string body;
    for (int i = 0; i < 2000; ++i)
        body += "a text line long enough to be charged as a heap block of its own " + std::to_string(i) + "\r\n";
    FakeNntpServer fake;
    fake.receive().send("220 9 <m@x> article\r\nFrom: a\r\n\r\n" + body + ".\r\n");
    connectTo(fake);
    {
        // The scope ends before the checks, so their own allocations do not run under the budget.
        BudgetScope budget(20000);
        loadArticle(engine, 9, {});
    }
    EXPECT_EQ(errors, std::vector<std::string>{articleLowMemoryText});
    int kept = engine.article.lines.count();
    // The From line and the blank line make two, so more than 2 means some text was kept; all 2002
    // would mean nothing was dropped.
    EXPECT_GT(kept, 2);
    EXPECT_LT(kept, 2002);
    // rfind with position 0 tests whether the string begins with the given text.
    EXPECT_EQ(engine.article.lines.at(kept - 1).text.rfind("a text line", 0), 0u) << "kept lines are whole, in order";
}

// In the NEWS.INI text the first number is the highest article read, and the list after it holds
// the unread ones below. Marking 10 in a fresh group therefore gives "10 1-9". The current group
// is marked even when the server gives no Xref or refuses the command; misc.b then stays without a
// number.
TEST_F(ArticleRetrievalTest, XrefMarksSubscribedCopiesOnly)
{
    struct Case {
        const char *what;
        std::string reply;  // to XHDR XREF 10
        std::string newsIni;
        std::vector<std::string> errors;
    } cases[] = {
        {"cross-posted", "221 xref follows\r\n10 host misc.a:10 misc.b:20 misc.c:30 junk misc.b:x\r\n.\r\n",
         "misc.a Y 10 1-9\r\nmisc.b Y 20 1-19\r\n", {}},
        {"no Xref", "221 xref follows\r\n10 (none)\r\n.\r\n", "misc.a Y 10 1-9\r\nmisc.b Y \r\n", {}},
        {"XHDR refused", "500 What?\r\n", "misc.a Y 10 1-9\r\nmisc.b Y \r\n", {"500 What?"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        freshGroups();
        // misc.c has to be in the database although unsubscribed. Its copy at 30 must not give it
        // a read state, or a line for it would appear in the output.
        addGroup("misc.c", false);
        FakeNntpServer fake;
        fake.receive().send(c.reply);
        connectTo(fake);
        markWithXref(engine, 10, true);
        EXPECT_EQ(newsIni(), c.newsIni);
        EXPECT_EQ(errors, c.errors);
        EXPECT_TRUE(engine.groups.groupsModified);
        EXPECT_EQ(fake.received().front(), "XHDR XREF 10");
    }
}

// Opening an article: in batch mode the XHDR XREF goes with the ARTICLE and the server sees both
// before it answers either (a client that waited for the first reply would wait here for good);
// without batch mode one after the other. Either way the same article, marks and reports, also
// when the article is refused (it still counts as read).
TEST_F(ArticleRetrievalTest, ReadAndMarkAsksForTheXrefWithTheArticle)
{
    const std::string article = "220 10 <m1@lab.test> article\r\n" + headers + "\r\nBody.\r\n.\r\n";
    const std::string xref = "221 xref follows\r\n10 host misc.a:10 misc.b:20\r\n.\r\n";
    struct Case {
        const char *what;
        bool batch;
        std::string articleReply;
        std::vector<std::string> lines, errors;
    } cases[] = {
        {"batch", true, article, shortHeaders + std::vector<std::string>{"", "Body."}, {}},
        {"one by one", false, article, shortHeaders + std::vector<std::string>{"", "Body."}, {}},
        {"refused, batch", true, "423 No such article\r\n", {}, {"423 No such article"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        freshGroups();
        settings.batchMode = c.batch;
        FakeNntpServer fake;
        if (c.batch)
            fake.receive().receive().send(c.articleReply + xref);
        else
            fake.receive().send(c.articleReply).receive().send(xref);
        connectTo(fake);
        readAndMark(engine, 10, {});
        EXPECT_EQ(displayLines(), c.lines);
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(newsIni(), "misc.a Y 10 1-9\r\nmisc.b Y 20 1-19\r\n");
        EXPECT_EQ(fake.received(), (std::vector<std::string>{"ARTICLE 10", "XHDR XREF 10"}));
    }
    // The settings are global and outlive this test, so batch mode is put back on whichever case
    // ran last.
    settings.batchMode = true;
}

} // namespace
