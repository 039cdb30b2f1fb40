#include "news/article_display.h"

#include <string_view>

#include "core/text.h"

namespace {

// A width below one column would take nothing off a line, for ever.
int wrapWidth(const ArticleView &view) { return view.width > 0 ? view.width : 1; }

// A header line as the display gets it: wrapped into pieces, or whole.
void addHeaderDisplay(Article &article, const std::string &line, const ArticleView &view)
{
    if (!view.wordWrap || line.empty()) {
        addArticleLine(article, line);
        return;
    }
    std::string rest = line;
    while (!rest.empty())
        addArticleLine(article, takeWrapped(rest, wrapWidth(view)));
}

struct HeaderField {
    std::string_view name;
    PString Article::*field;
    bool shortHeader;  // shown without full headers
};

// In the order they are tried: the first name the line begins with wins, so a header named
// Date-Received counts as Date.
const HeaderField headerFields[] = {
    {"From", &Article::from, true},
    {"Date", &Article::date, true},
    {"Subject", &Article::subject, true},
    {"Keywords", &Article::keywords, true},
    {"Summary", &Article::summary, true},
    {"Newsgroups", &Article::newsgroups, false},
    {"References", &Article::references, false},
    {"Distribution", &Article::distribution, false},
    {"Message-ID", &Article::messageId, false},
    {"Reply-To", &Article::replyTo, false},
};

} // namespace

HeaderLine addHeaderLine(Article &article, const std::string &raw, const ArticleView &view)
{
    std::string line = expandTabs(raw);
    if (line == ".")
        return HeaderLine::articleEnd;
    if (line.empty())
        return HeaderLine::headerEnd;
    if (line.compare(0, 2, "..") == 0)
        line.erase(0, 1);
    if (view.fullHeaders)
        addHeaderDisplay(article, line, view);
    for (const HeaderField &h : headerFields) {
        if (line.compare(0, h.name.size(), h.name) != 0)
            continue;
        if (h.shortHeader && !view.fullHeaders)
            addHeaderDisplay(article, line, view);
        article.*h.field = cutText(afterFirstWord(line));
        break;
    }
    return HeaderLine::field;
}

void addHeaderRest(Article &article, const std::string &piece, const ArticleView &view)
{
    if (view.fullHeaders && !piece.empty())
        addHeaderDisplay(article, expandTabs(piece), view);
}

std::string takeDisplayPiece(std::string &work, const ArticleView &view)
{
    std::string piece = view.wordWrap ? takeWrapped(work, wrapWidth(view)) : takeColumns(work, int(pstringMax));
    return view.rot13 ? rot13(piece) : piece;
}
