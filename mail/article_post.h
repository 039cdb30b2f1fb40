#pragma once
// The NNTP POST exchange of an article: its header lines in their order, the text and the
// signature, an attachment uuencoded inside the text or in numbered articles of its own, and the
// copy of the text article in news.log.

#include <string>

#include "core/text.h"

struct NewsEngine;

// What the composer or the cancel command hands to posting; each value at most 255 characters.
struct PostHeaders {
    PString newsgroups, subject, keywords, summary, references, distribution, control;
};

// What posting tells beside its failure text.
struct PostNotes {
    // news.log holds the text article just sent, whole: the only case in which a copy may be
    // taken from it.
    bool logWritten = false;
};

inline constexpr const char *newsLogName = "news.log";
inline constexpr const char *postingStatusText = "Posting being sent - please wait a while";
inline constexpr const char *postProgressLabel = "Posting";

// An empty bodyFile or attachmentFile means none. Gives the empty text on success, otherwise the
// reply (or the connection's own text) that ended the exchange. Nothing is sent when the
// attachment file cannot be read.
PString postArticle(const PostHeaders &headers, const std::string &bodyFile, const std::string &attachmentFile,
                    NewsEngine &engine, PostNotes *notes = nullptr);

// The Path value: the host name of the program's own address, or else the site, then "!" + user.
std::string pathValue();
