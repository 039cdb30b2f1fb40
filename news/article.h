#pragma once
// One loaded article or mail message: its display lines and the header fields the program uses.

#include <cstdint>
#include <string>

#include "core/text.h"
#include "platform/win/base/collection.h"

// A display line of at most 255 characters; an empty line holds nothing.
struct ArticleLine {
    PString text;
};
int64_t heapSizeOf(const ArticleLine &line);

struct Article {
    Collection<ArticleLine> lines;
    PString newsgroups, to, from, subject, messageId, keywords, summary, references, distribution, replyTo,
        cc, date;
    uint16_t maxLineLength = 0;  // the longest line added since the last clear
};

void clearArticle(Article &article);
// Appends a copy of the text unless memory is low; lines that do not fit are dropped silently
// (the loaders report the loss).
void addArticleLine(Article &article, const std::string &text);

std::string rot13(std::string_view text);

// Writes every line followed by CR LF to the file, rewriting it or appending to it. True only when
// the file opened and every write and the close succeeded.
bool writeArticleLines(const std::string &file, bool append, const Article &article);
