// The article loader's line handling on arbitrary bytes: the first byte picks the view (word wrap,
// full headers, rot13, a width from 0 to 255), the rest is split into lines at LF. Header lines go
// through addHeaderLine in pieces of 255, as the connection gives them, until one ends the header;
// the remaining lines are cut into display pieces as the text part does. Every field and display
// line stays within 255 characters, the header ends where its first empty or "." line is, and
// cutting a line always terminates.
#include <cstddef>
#include <cstdint>
#include <string>

#include "news/article_display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    ArticleView view;
    view.wordWrap = data[0] & 1;
    view.fullHeaders = data[0] & 2;
    view.rot13 = data[0] & 4;
    view.width = (data[0] >> 3) * 8;
    std::string input(reinterpret_cast<const char *>(data + 1), size - 1);

    Article article;
    bool inHeader = true;
    size_t at = 0;
    while (at <= input.size()) {
        size_t end = input.find('\n', at);
        if (end == std::string::npos)
            end = input.size();
        // A line as the connection gives it: at most 255 bytes, without its line end.
        std::string line = input.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        at = end + 1;
        if (inHeader) {
            std::string first = line.substr(0, 255);
            HeaderLine where = addHeaderLine(article, first, view);
            bool ends = first.empty() || first == ".";
            if ((where != HeaderLine::field) != ends)
                __builtin_trap();
            inHeader = where == HeaderLine::field;
            for (size_t p = 255; inHeader && p < line.size(); p += 255)
                addHeaderRest(article, line.substr(p, 255), view);
            continue;
        }
        line.resize(line.size() < 255 ? line.size() : 255);
        std::string work = line;
        // Each piece takes at least one column; tabs at most add their expansion.
        size_t bound = 8 * work.size() + 1;
        while (!work.empty()) {
            std::string piece = takeDisplayPiece(work, view);
            if (piece.size() > 255 || bound-- == 0)
                __builtin_trap();
            addArticleLine(article, piece);
        }
    }
    for (const PString *f : {&article.from, &article.subject, &article.date, &article.keywords, &article.summary,
                             &article.newsgroups, &article.references, &article.distribution, &article.messageId,
                             &article.replyTo})
        if (f->size() > 255)
            __builtin_trap();
    for (const ArticleLine &l : article.lines)
        if (l.text.size() > 255)
            __builtin_trap();
    return 0;
}
