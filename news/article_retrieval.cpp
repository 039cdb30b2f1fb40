#include "news/article_retrieval.h"

#include <cstdint>
#include <string>

#include "core/debug_log.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/text.h"
#include "net/connection/command_exchange.h"
#include "news/news_engine.h"
#include "news/nntp_session.h"
#include "platform/win/base/heap_budget.h"

namespace {

// Header lines go to the protocol log, as every data line read with receiveLine does.
bool readHeaderPiece(TcpConnection &connection, PString &line, bool &complete)
{
    bool ok = connection.readLine(line, int(pstringMax), complete);
    if (settings.protocolLogOn)
        protocolLog(line);
    return ok;
}

// The text part: each physical line is read in pieces no longer than the working text has room
// for, so a line of any length loads in bounded space. Text lines stay out of the protocol log.
void loadTextLines(TcpConnection &connection, Article &article, const ArticleView &view)
{
    for (;;) {
        std::string work;
        bool first = true, complete = false, addedAny = false;
        do {
            PString piece;
            if (!connection.readLine(piece, int(pstringMax - work.size()), complete))
                return;
            if (first) {
                if (complete && piece == ".")
                    return;
                if (piece.compare(0, 2, "..") == 0)
                    piece.erase(0, 1);
                first = false;
            }
            work += piece;
            // Cut only what is sure to be a whole piece: the rest waits for more of the line.
            while (!work.empty() && (complete || work.size() >= pstringMax)) {
                addArticleLine(article, takeDisplayPiece(work, view));
                addedAny = true;
                progressTick();
            }
        } while (!complete);
        if (!addedAny) {
            addArticleLine(article, std::string());
            progressTick();
        }
    }
}

// The article after the reply to its ARTICLE command.
void readArticle(NewsEngine &engine, const PString &reply, const ArticleView &view)
{
    Article &article = engine.article;
    TcpConnection &connection = engine.connection;
    if (expectReply(reply, articleReply))
        return;
    startProgress("Reading");
    HeaderLine where = HeaderLine::field;
    bool readOk = true;
    while (readOk && where == HeaderLine::field) {
        PString line;
        bool complete = false;
        readOk = readHeaderPiece(connection, line, complete);
        if (!readOk)
            break;
        progressTick();
        where = addHeaderLine(article, line, view);
        // The rest of a longer line: its empty end must not pass for the end of the header.
        while (readOk && !complete && where == HeaderLine::field) {
            readOk = readHeaderPiece(connection, line, complete);
            if (readOk)
                addHeaderRest(article, line, view);
        }
    }
    if (readOk && where == HeaderLine::headerEnd) {
        addArticleLine(article, std::string());
        loadTextLines(connection, article, view);
    }
    endProgress();
    bool overflowed = article.lines.overflowed;
    article.lines.overflowed = false;
    if (overflowed || lowMemory())
        showError(articleLowMemoryText);
}

// The mark in the current group; false when there is nothing to mark (and nothing to ask).
bool markInGroup(NewsEngine &engine, int32_t number, bool read)
{
    GroupDatabase &db = engine.groups;
    db.groupsModified = true;
    if (number <= 0 || !engine.currentGroup)
        return false;
    db.markArticle(*engine.currentGroup, number, read);
    return true;
}

// The cross-posted copies after the reply to XHDR XREF.
void markCopies(NewsEngine &engine, const PString &reply, bool read)
{
    GroupDatabase &db = engine.groups;
    TcpConnection &connection = engine.connection;
    if (expectReply(reply, xhdrReply))
        return;
    PString line;
    if (!receiveDataLine(connection, line))
        return;
    std::string value = afterFirstWord(line);
    if (value == "(none)")
        value.clear();
    // The rest of the reply up to its end line.
    PString rest = line;
    while (rest != "." && receiveDataLine(connection, rest)) {
    }
    if (value.empty())
        return;
    takeFirstWord(value);  // the server's name
    while (!value.empty()) {
        std::string word = takeFirstWord(value);
        size_t colon = word.find(':');
        if (colon == std::string::npos)
            continue;
        GroupEntry *g = db.findGroup(std::string_view(word).substr(0, colon));
        if (!g || !g->subscribed())
            continue;
        std::string digits = word.substr(colon + 1);
        long n = takeInteger(digits);
        if (n > 0 && n <= INT32_MAX)
            db.markArticle(*g, int32_t(n), read);
    }
}

} // namespace

void loadArticle(NewsEngine &engine, int32_t number, const ArticleView &view)
{
    clearArticle(engine.article);
    if (number <= 0)
        return;
    readArticle(engine, sendCommand(engine.connection, "ARTICLE " + decimalText(number)), view);
}

void markWithXref(NewsEngine &engine, int32_t number, bool read)
{
    if (markInGroup(engine, number, read))
        markCopies(engine, sendCommand(engine.connection, "XHDR XREF " + decimalText(number)), read);
}

void readAndMark(NewsEngine &engine, int32_t number, const ArticleView &view)
{
    TcpConnection &connection = engine.connection;
    const std::string n = decimalText(number);
    // Both commands in one write and their replies read in turn: one round trip, not two.
    if (number > 0 && engine.currentGroup && settings.batchMode &&
        sendAhead(connection, "ARTICLE " + n + "\r\nXHDR XREF " + n)) {
        clearArticle(engine.article);
        readArticle(engine, receiveReply(connection), view);
        markInGroup(engine, number, true);
        markCopies(engine, receiveReply(connection), true);
        return;
    }
    loadArticle(engine, number, view);
    markWithXref(engine, number, true);
}
