#pragma once
// Turning the lines of a fetched article into the Article record: header lines into its fields
// and display lines, text lines into display pieces with word wrap and rot13.

#include <string>

#include "news/article.h"

// How an article is shown; every caller wraps at 80 columns.
struct ArticleView {
    bool wordWrap = false;
    bool fullHeaders = false;
    bool rot13 = false;
    int width = 80;
};
constexpr int articleWrapWidth = 80;

// Where a line of the header part leaves the loader.
enum class HeaderLine { field, headerEnd, articleEnd };

// One line of the header part as it came from the server. Tabs are expanded and a leading ".."
// loses a dot; "." alone ends the article and an empty line ends the header. Otherwise the line is
// shown when the view asks for it (all of them with full headers, else From, Date, Subject,
// Keywords and Summary) and fills the first field whose name it begins with.
HeaderLine addHeaderLine(Article &article, const std::string &line, const ArticleView &view);
// A further piece of a header line longer than 255 characters: shown with full headers, and
// never taken for a header line of its own.
void addHeaderRest(Article &article, const std::string &piece, const ArticleView &view);

// Cuts the next display piece off the working text of a text line: with word wrap the longest
// front part that fits the width, broken after the last blank or tab that fits; else 255 columns.
// Tabs are expanded and rot13 applied when the view asks for it.
std::string takeDisplayPiece(std::string &work, const ArticleView &view);
