/*
 * Opens a mail window filled from a draft made out of the article and the mode, and on sending
 * turns the edited fields back into a draft for sendMail.
 */
#include "mail/mail_draft.h"
#include "mail/send_mail.h"
#include "news/article.h"
#include "ui/body_editor.h"
#include "ui/compose_window.h"

MailComposeWindow::MailComposeWindow(MdiFrame *frame, const std::string &caption, int mode, const Article &article,
                                     MailStore &mailStore)
    : ComposeWindow(frame, caption, mode, &article, mailStore, {{idTo, "To:"}, {idSubject, "Subject:"}, {idCc, "Cc:"}})
{
    MailDraft d = mailComposeDraft(static_cast<MailMode>(mode), article);
    setFieldText(idTo, d.to);
    setFieldText(idSubject, d.subject);
    setBodyLines(d.body);
}

bool MailComposeWindow::send()
{
    std::vector<std::string> fields, lines;
    if (!takeText(fields, lines))
        return false;
    MailDraft d;
    d.mode = static_cast<MailMode>(composeMode);
    // The indices follow the order of the labels given to the base constructor: 0 is To, 1 is
    // Subject, 2 is Cc. Reordering that list means reordering these. If takeText refused the text,
    // nothing gets this far.
    d.to = fields[0];
    d.subject = fields[1];
    d.cc = fields[2];
    d.body = std::move(lines);
    d.attachmentPath = attachmentPath;
    // A bounce goes out from the article's author as the article is now.
    d.bounced = answered;
    return sendMail(d, store);
}

MailComposeWindow *openMailCompose(MdiFrame *frame, const std::string &caption, int mode, const Article &article,
                                   MailStore &store)
{
    auto *w = new MailComposeWindow(frame, caption, mode, article, store);
    w->show(SW_SHOWNORMAL);
    w->body()->setFocus(Qt::OtherFocusReason);
    return w;
}
