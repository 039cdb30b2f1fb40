/*
 * Posting and cancelling both build their headers through commonHeaders and hand them to
 * postArticle behind the busy dialog, which is hidden before a box reports a failure. A follow-up
 * starts as a draft made from the article, and sendPost needs that same article again to add the
 * References. sendPost writes the body to a file first and files a copy from news.log only after
 * the post has succeeded.
 */
#include "mail/post_actions.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/ask.h"
#include "core/busy.h"
#include "core/replaced_file.h"
#include "core/settings.h"
#include "mail/article_post.h"
#include "mail/mail_store.h"
#include "mail/outgoing_copy.h"
#include "mail/quotation.h"
#include "news/address.h"
#include "news/article.h"
#include "news/news_engine.h"

namespace {

constexpr unsigned warning = MB_OK | MB_ICONEXCLAMATION;

bool writeText(const std::string &path, const std::vector<std::string> &lines)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::string bytes;
    for (const std::string &l : lines) {
        bytes += l;
        bytes += "\r\n";
    }
    bool ok = writeAll(fd, bytes.data(), bytes.size());
    // The close comes first in the expression, so the descriptor is released even after a failed
    // write, and an error that shows only at the close counts as well.
    return ::close(fd) == 0 && ok;
}

// The fields a draft and an article have in common, by name.
template <class Fields> PostHeaders commonHeaders(const Fields &f)
{
    PostHeaders h;
    h.newsgroups = f.newsgroups;
    h.subject = f.subject;
    h.keywords = f.keywords;
    h.summary = f.summary;
    h.distribution = f.distribution;
    return h;
}

} // namespace

PString followupReferences(const Article &article)
{
    // With the blank the longest result is 255 characters: lengths of 200 and 54 are joined, while
    // 200 and 55 leave the new id out.
    if (article.references.size() + article.messageId.size() <= 254)
        return article.references + " " + article.messageId;
    return article.references;
}

PostDraft followupDraft(const Article &article)
{
    PostDraft d;
    d.newsgroups = article.newsgroups;
    // Only a "Re:" at the very start and in this letter case counts: "Re: x" stays as it is, "re:
    // x" becomes "Re: re: x".
    d.subject = cutText(article.subject.rfind("Re:", 0) == 0 ? article.subject : "Re: " + article.subject);
    d.keywords = article.keywords;
    d.summary = article.summary;
    d.distribution = article.distribution;
    d.text = quotation(article, QuoteStyle::attributed);
    return d;
}

bool sendPost(const PostDraft &draft, const Article *followupOf, NewsEngine &engine, MailStore &store)
{
    const std::string bodyFile = settings.mailDirectory + postMessageName;
    if (!writeText(bodyFile, draft.text)) {
        askUser("Unable to save to temporary file.", postCaption, warning);
        return false;
    }
    PostHeaders headers = commonHeaders(draft);
    if (followupOf)
        headers.references = followupReferences(*followupOf);

    showBusy("Posting article", false);
    PostNotes notes;
    PString failure = postArticle(headers, bodyFile, draft.attachmentFile, engine, &notes);
    hideBusy();
    if (!failure.empty()) {
        askUser("Posting failed - " + failure, postCaption, warning);
        return false;
    }
    // An older news.log on the disk is some earlier article: never file it as this one.
    if (!notes.logWritten)
        askUser("Unable to write news.log - no copy kept in \"Outgoing News\".", postCaption, warning);
    else
        keepOutgoingCopy(store, outgoingNewsTitle, settings.mailDirectory + newsLogName, postCaption);
    // A missing copy does not make this false: the article is already out, and an open composer
    // would invite a second posting.
    return true;
}

void cancelArticle(NewsEngine &engine, const std::function<void()> &loadText)
{
    Article &article = engine.article;
    if (article.lines.count() == 0 && article.messageId.empty() && loadText)
        loadText();
    // Taken after loadText, so that the headers hold whatever it has put into the article.
    PostHeaders headers = commonHeaders(article);
    headers.references = article.references;
    headers.control = "cancel " + article.messageId;

    if (lowerCase(addressOf(article.from)) != lowerCase(settings.user + "@" + settings.site)) {
        askUser("Not allowed to cancel other peoples articles", "Cancel Article", warning);
        return;
    }
    for (;;) {
        if (askUser("Do you wish to cancel the article", "Cancel Article", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return;
        showBusy("Cancelling article", false);
        PString failure = postArticle(headers, "", "", engine);
        hideBusy();
        if (failure.empty())
            return;
        // Only Yes goes round again, back to the confirming question with the same headers; No and
        // Cancel both leave.
        if (askUser("Error cancelling article (" + failure + ") - try again?", "Cancel article",
                    MB_YESNOCANCEL | MB_ICONEXCLAMATION) != IDYES)
            return;
    }
}
