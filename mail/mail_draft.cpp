/*
 * Fills in the recipient, subject and body a compose window starts with, the mode choosing where
 * the address comes from and how the article is quoted.
 */
#include "mail/mail_draft.h"

#include "core/settings.h"
#include "mail/quotation.h"
#include "news/article.h"

MailDraft mailComposeDraft(MailMode mode, const Article &article)
{
    MailDraft d;
    d.mode = mode;
    if (mode == MailMode::forward || mode == MailMode::bounce) {
        d.to = settings.lastForward;
        d.subject = article.subject;
    } else {
        d.to = article.replyTo.empty() ? article.from : article.replyTo;
        // Case-sensitive on purpose: "RE:" gets its own "Re: ".
        const std::string subject = article.subject;
        // "Re: lunch" stays as it is, "lunch" becomes "Re: lunch", and an empty subject stays
        // empty rather than turning into a bare "Re: ".
        d.subject = subject.empty() || subject.rfind("Re:", 0) == 0 ? subject : cutText("Re: " + subject);
    }
    switch (mode) {
    case MailMode::newMail: break;
    case MailMode::reply: d.body = quotation(article, QuoteStyle::attributed); break;
    case MailMode::forward: d.body = quotation(article, QuoteStyle::forwarded); break;
    case MailMode::bounce: d.body = quotation(article, QuoteStyle::asIs); break;
    }
    return d;
}
