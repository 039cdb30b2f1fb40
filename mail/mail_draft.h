#pragma once
// The fields and body a mail compose window starts with for the article it answers.

#include "mail/send_mail.h"

// New mail and replies go to the Reply-To (else the From) with "Re: " before the subject; forwards
// and bounces go to the address of the last forward or bounce with the subject unchanged. Replies,
// forwards and bounces start with the article's text (quoted, headed or as it is).
MailDraft mailComposeDraft(MailMode mode, const Article &article);
