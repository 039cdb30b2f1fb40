// What the mail compose window starts with: the address, the subject rule and the quotation.

#include <gtest/gtest.h>

#include "core/settings.h"
#include "mail/mail_draft.h"
#include "mail/quotation.h"
#include "news/article.h"

namespace {

void fill(Article &a, const std::string &subject, const std::string &replyTo = {})
{
    clearArticle(a);
    a.from = "Ann <ann@example.org>";
    a.replyTo = replyTo;
    a.subject = subject;
    a.messageId = "<1@example.org>";
    addArticleLine(a, "Subject: " + subject);
    addArticleLine(a, "");
    addArticleLine(a, "text");
}

TEST(MailComposeDraft, AddressAndSubjectPerMode)
{
    settings.lastForward = "fwd@example.org";
    struct Case {
        MailMode mode;
        std::string subject, replyTo, to, wantSubject;
    } cases[] = {
        {MailMode::reply, "Lunch", "", "Ann <ann@example.org>", "Re: Lunch"},
        {MailMode::reply, "Re: Lunch", "", "Ann <ann@example.org>", "Re: Lunch"},
        // The test is case-sensitive: "RE:" is not the prefix.
        {MailMode::reply, "RE: Lunch", "", "Ann <ann@example.org>", "Re: RE: Lunch"},
        {MailMode::reply, "", "", "Ann <ann@example.org>", ""},
        // Reply-To wins, also for new mail to the author.
        {MailMode::newMail, "Lunch", "list@example.org", "list@example.org", "Re: Lunch"},
        {MailMode::reply, "Lunch", "list@example.org", "list@example.org", "Re: Lunch"},
        // Forward and bounce propose the last forward address and keep the subject.
        {MailMode::forward, "Lunch", "list@example.org", "fwd@example.org", "Lunch"},
        {MailMode::bounce, "Re: Lunch", "", "fwd@example.org", "Re: Lunch"},
    };
    Article a;
    for (const Case &c : cases) {
        fill(a, c.subject, c.replyTo);
        MailDraft d = mailComposeDraft(c.mode, a);
        EXPECT_EQ(d.to, c.to) << c.subject;
        EXPECT_EQ(d.subject, c.wantSubject) << int(c.mode) << " " << c.subject;
        EXPECT_EQ(d.cc, "");
    }
    settings.lastForward.clear();
}

TEST(MailComposeDraft, BodyPerMode)
{
    Article a;
    fill(a, "Lunch");
    using Lines = std::vector<std::string>;
    EXPECT_EQ(mailComposeDraft(MailMode::newMail, a).body, Lines{});
    // Quoted with ">" and no blank; the empty line stays empty.
    EXPECT_EQ(mailComposeDraft(MailMode::reply, a).body,
              (Lines{"In article <1@example.org> Ann <ann@example.org> writes:", ">Subject: Lunch", "", ">text"}));
    EXPECT_EQ(mailComposeDraft(MailMode::forward, a).body,
              (Lines{"--- Forwarded message follows ---", "Subject: Lunch", "", "text"}));
    EXPECT_EQ(mailComposeDraft(MailMode::bounce, a).body, (Lines{"Subject: Lunch", "", "text"}));
}

TEST(Quotation, ALongArticleIsCutAtTheLimitNeverOverrun)
{
    Article a;
    // 300 lines of 250 characters: 75 600 bytes with their line ends.
    for (int i = 0; i < 300; ++i)
        addArticleLine(a, std::string(249, char('a' + i % 26)) + "!");
    struct Case {
        QuoteStyle style;
        size_t articleLines;  // lines of the article quoted whole
        bool lineEndKept;     // the line left out still gives its line end
    } cases[] = {
        // 22 bytes of attribution, then 253 a line: 258 fit, 224 bytes stay free.
        {QuoteStyle::attributed, 258, true},
        {QuoteStyle::forwarded, 259, true},
        // 260 lines of 252 bytes fill the 65 520 exactly: not even a line end is left over.
        {QuoteStyle::asIs, 260, false},
    };
    for (const Case &c : cases) {
        std::vector<std::string> q = quotation(a, c.style);
        size_t bytes = 0;
        for (const std::string &l : q)
            bytes += l.size() + 2;
        EXPECT_LE(bytes, quotationMax);
        size_t heading = c.style == QuoteStyle::asIs ? 0 : 1;
        ASSERT_EQ(q.size(), heading + c.articleLines + (c.lineEndKept ? 1 : 0)) << int(c.style);
        EXPECT_EQ(q[heading + c.articleLines - 1].back(), '!');
        if (c.lineEndKept) {
            EXPECT_EQ(q.back(), "");
        }
    }
}

} // namespace
