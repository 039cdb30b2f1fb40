/*
 * Builds and sends a news post in a compose window. The constructor gives the base its five header
 * fields and prefills them, either from the current group or from a follow-up draft of the
 * engine's article. send() gathers the edited text back into a PostDraft and hands it to sendPost.
 */
#include "mail/post_actions.h"
#include "news/article.h"
#include "news/news_engine.h"
#include "ui/body_editor.h"
#include "ui/compose_window.h"

PostComposeWindow::PostComposeWindow(MdiFrame *frame, const std::string &caption, int mode, NewsEngine &newsEngine,
                                     MailStore &mailStore)
    : ComposeWindow(frame, caption, mode, &newsEngine.article, mailStore,
                    {{idNewsgroups, "Newsgroups:"},
                     {idSubject, "Subject:"},
                     {idKeywords, "Keywords:"},
                     {idSummary, "Summary:"},
                     {idDistribution, "Distribution:"}}),
      engine(newsEngine)
{
    // Mode 0 is a fresh post: only the newsgroup is filled in, and it stays blank when no group is
    // current.
    if (mode == 0) {
        if (engine.currentGroup)
            setFieldText(idNewsgroups, engine.currentGroup->name);
        return;
    }
    PostDraft d = followupDraft(engine.article);
    setFieldText(idNewsgroups, d.newsgroups);
    setFieldText(idSubject, d.subject);
    setFieldText(idKeywords, d.keywords);
    setFieldText(idSummary, d.summary);
    setFieldText(idDistribution, d.distribution);
    setBodyLines(d.text);
}

bool PostComposeWindow::send()
{
    std::vector<std::string> fields, lines;
    if (!takeText(fields, lines))
        return false;
    // The indexes follow the order of the field list given to the base constructor, so reordering
    // that list means changing these lines too.
    PostDraft d;
    d.newsgroups = fields[0];
    d.subject = fields[1];
    d.keywords = fields[2];
    d.summary = fields[3];
    d.distribution = fields[4];
    d.text = std::move(lines);
    d.attachmentFile = attachmentPath;
    // Only mode 1 passes the answered article on; any other mode passes null.
    return sendPost(d, composeMode == 1 ? answered : nullptr, engine, store);
}

PostComposeWindow *openPostCompose(MdiFrame *frame, const std::string &caption, int mode, NewsEngine &engine,
                                   MailStore &store)
{
    auto *w = new PostComposeWindow(frame, caption, mode, engine, store);
    w->show(SW_SHOWNORMAL);
    w->body()->setFocus(Qt::OtherFocusReason);
    return w;
}
