#pragma once
// The Send action of a mail compose window: the body to post.msg, the SMTP exchange behind the
// busy dialog, and the copy of what was sent in "Outgoing Mail".

#include <string>
#include <vector>

class MailStore;
struct Article;

enum class MailMode { newMail = 0, reply = 1, forward = 2, bounce = 3 };

// What the compose window hands over.
struct MailDraft {
    MailMode mode = MailMode::newMail;
    std::string to, subject, cc, bcc;
    std::vector<std::string> body;
    std::string attachmentPath;      // at most 79 characters; empty for none
    const Article *bounced = nullptr;  // the article a bounce sends on
};

// True when the mail went out and its copy is in "Outgoing Mail" (the caller then closes the
// window). Every failure has been told to the user in a box captioned "Mail Article".
bool sendMail(const MailDraft &draft, MailStore &store);
