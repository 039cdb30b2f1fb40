/*
 * Sends one composed mail in steps that each rest on the one before: the body goes to a file,
 * smtpSend is given its path, and mail.log then supplies the copy to be filed. If the body cannot
 * be written or the sending fails, a box tells the user and nothing is filed.
 */
#include "mail/send_mail.h"

#include <cstdio>

#include "core/ask.h"
#include "core/busy.h"
#include "core/settings.h"
#include "mail/mail_store.h"
#include "mail/outgoing_copy.h"
#include "mail/smtp_send.h"
#include "news/article.h"

namespace {

const char *const mailCaption = "Mail Article";
const char *const outgoingTitle = "Outgoing Mail";

void warn(const std::string &text) { askUser(text, mailCaption, MB_OK | MB_ICONEXCLAMATION); }

bool writeBody(const std::string &path, const std::vector<std::string> &body)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = true;
    for (const std::string &line : body) {
        // What lies beyond 255 bytes is dropped, not wrapped: a line of 300 bytes loses its last
        // 45.
        std::string cut = line.substr(0, 255);
        ok = ok && std::fwrite(cut.data(), 1, cut.size(), f) == cut.size() && std::fputs("\r\n", f) >= 0;
    }
    // After a failed write no further line is tried, but the file is still closed.
    return std::fclose(f) == 0 && ok;
}

} // namespace

bool sendMail(const MailDraft &draft, MailStore &store)
{
    const std::string bodyPath = settings.mailDirectory + "post.msg";
    if (!writeBody(bodyPath, draft.body)) {
        warn("Unable to save mail to temporary file.");
        return false;
    }
    // Stays empty except for a bounce, which passes on the original article's sender.
    std::string from;
    if (draft.mode == MailMode::bounce && draft.bounced)
        from = draft.bounced->from;
    // Remembered before the sending, so the address is kept even when that fails.
    if (draft.mode == MailMode::forward || draft.mode == MailMode::bounce)
        settings.lastForward = draft.to;

    bool signature = draft.mode == MailMode::newMail || draft.mode == MailMode::reply;
    SmtpSendOutcome outcome;
    showBusy("Mailing article", false);
    bool sent = smtpSend(from, draft.to, draft.subject, draft.cc, bodyPath, draft.attachmentPath, signature,
                         draft.bcc, &outcome);
    hideBusy();
    if (!sent) {
        warn("Mail failed to be transmitted.");
        return false;
    }

    if (!outcome.logWritten) {
        // Whatever mail.log holds now is not this mail: filing it would pass an older message
        // off as this one.
        warn("Unable to write mail.log - no copy kept in \"Outgoing Mail\".");
        return true;
    }
    return keepOutgoingCopy(store, outgoingTitle, settings.mailDirectory + "mail.log", mailCaption,
                            "Error saving mail to folder.");
}
