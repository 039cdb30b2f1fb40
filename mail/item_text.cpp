// The text of the current item, read from its folder file into the store's Article for display.
#include <cstring>

#include "core/status.h"
#include "mail/mail_store.h"
#include "platform/win/base/heap_budget.h"

namespace {

struct HeaderField {
    const char *name;
    PString Article::*field;
};
// Compared by prefix, case-sensitive, in this order; the first eight are shown without full headers.
const HeaderField headerFields[] = {
    {"To", &Article::to},           {"From", &Article::from},
    {"Date", &Article::date},       {"Subject", &Article::subject},
    {"Keywords", &Article::keywords}, {"Summary", &Article::summary},
    {"Reply-To", &Article::replyTo}, {"Cc", &Article::cc},
    {"Newsgroups", &Article::newsgroups}, {"References", &Article::references},
    {"Distribution", &Article::distribution}, {"Message-ID", &Article::messageId},
};
constexpr int shownFields = 8;

} // namespace

bool MailStore::loadItemText(bool wordWrap, bool fullHeaders, int width)
{
    if (!currentFolder || !currentItem)
        return false;
    LineReader in(LineEnds::any, 64 * 1024);
    if (!in.open(pathOf(*currentFolder)) || !in.seek(currentItem->startOffset))
        return false;
    in.skipLine();
    clearArticle(message);
    bool truncated = false;
    auto add = [&](const std::string &text) {
        if (lowMemory())
            truncated = true;
        addArticleLine(message, text);
        if (message.lines.overflowed) {
            message.lines.overflowed = false;
            truncated = true;
        }
    };

    char piece[pstringMax];
    bool more, ended = false;
    while (!in.atEnd()) {
        size_t n = in.readPiece(piece, sizeof piece, more);
        if (more)
            in.skipLine();
        std::string line(piece, n);
        if (isSeparator(line)) {
            ended = true;
            break;
        }
        if (line.empty()) {
            add("");
            break;
        }
        bool shown = fullHeaders;
        for (int i = 0; i < int(std::size(headerFields)); ++i)
            if (line.compare(0, std::strlen(headerFields[i].name), headerFields[i].name) == 0) {
                message.*headerFields[i].field = afterFirstWord(line);
                shown = shown || i < shownFields;
            }
        if (shown)
            add(fullHeaders ? expandTabs(line) : line);
    }

    // The body: each physical line is cut into display lines from a working text of at most 255
    // characters, topped up from the line as its front is cut off.
    while (!ended && !in.atEnd()) {
        std::string work;
        size_t n = in.readPiece(piece, sizeof piece, more);
        work.assign(piece, n);
        if (isSeparator(work))
            break;
        for (;;) {
            while (more && work.size() < pstringMax) {
                n = in.readPiece(piece, pstringMax - work.size(), more);
                work.append(piece, n);
            }
            if (work.empty()) {
                if (n == 0)
                    add("");
                break;
            }
            add(wordWrap ? takeWrapped(work, width) : takeColumns(work, int(pstringMax)));
            if (work.empty() && !more)
                break;
        }
    }
    if (in.readError())
        return false;
    if (truncated)
        showError("Low memory - Article truncated");
    return true;
}
