#pragma once
// What the post compose window and the Cancel command do, without their windows: the follow-up's
// pre-filled fields, the Send action with its copy in "Outgoing News", and the cancel of one's own
// article. Questions and warnings go through the engines' question hook.

#include <functional>
#include <string>
#include <vector>

#include "core/text.h"

struct Article;
struct NewsEngine;
class MailStore;

inline constexpr const char *outgoingNewsTitle = "Outgoing News";
inline constexpr const char *postCaption = "Post Article";
inline constexpr const char *postMessageName = "post.msg";

// The five fields of the post compose window, its text and the attachment chosen (empty: none).
struct PostDraft {
    PString newsgroups, subject, keywords, summary, distribution;
    std::vector<std::string> text;
    std::string attachmentFile;
};

// A follow-up to the article: its groups, keywords, summary and distribution, "Re: " before its
// subject (unless that begins with "Re:"), and its display lines quoted after the attribution line.
PostDraft followupDraft(const Article &article);

// The References of a follow-up: the article's references, a blank and its Message-ID while the
// two fit into 254 characters, else its references alone.
PString followupReferences(const Article &article);

// The Send action. `followupOf` is the article answered, or none for a new article. True when the
// composer may close (the article was posted); false keeps it open after a warning box.
bool sendPost(const PostDraft &draft, const Article *followupOf, NewsEngine &engine, MailStore &store);

// The Cancel command on the engine's current article. `loadText` loads it when its text is not
// loaded (the news window's openItem). Posts "cancel " + its Message-ID only when its From address
// is the user's own.
void cancelArticle(NewsEngine &engine, const std::function<void()> &loadText = {});
