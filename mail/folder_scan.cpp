/*
 * Walks a folder file through a LineReader and turns each message into offsets, header fields and
 * the edits a copy needs. The scanner stays one line ahead: current holds the line that ended the
 * last message, and next accepts it only as a separator. start must run before the first next,
 * since it reads that first line. messageAt seeks and reads its own, which also moves the place
 * where a following next goes on.
 */
#include "mail/folder_scan.h"

#include <cstring>

#include "news/address.h"

bool isSeparator(std::string_view piece) { return piece.substr(0, 5) == "From "; }

bool isHeader(std::string_view piece, std::string_view lowerName)
{
    if (piece.size() < lowerName.size())
        return false;
    for (size_t i = 0; i < lowerName.size(); ++i) {
        char c = piece[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != lowerName[i])
            return false;
    }
    // The name must be a whole word: "Subject: x" matches "subject:", "Subject:x" does not.
    return piece.size() == lowerName.size() || piece[lowerName.size()] == ' ';
}

std::string paddedStatusLine(std::string_view line)
{
    std::string s(line);
    if (s.size() < 11)
        s.append(11 - s.size(), ' ');
    return s;
}

std::string_view headerValue(std::string_view piece)
{
    size_t i = piece.find(' ');
    if (i == std::string_view::npos)
        return {};
    while (i < piece.size() && piece[i] == ' ')
        ++i;
    return piece.substr(i);
}

bool FolderScanner::readCurrent()
{
    haveCurrent = false;
    // Taken before the read, so it is where the line starts, or the file's end when nothing is
    // left.
    currentOffset = in.offset();
    if (in.atEnd())
        return false;
    bool more;
    size_t n = in.readPiece(piece, sizeof piece, more);
    if (more)
        in.skipLine();
    current.assign(piece, n);
    haveCurrent = true;
    endAfterCurrent = in.atEnd();
    return true;
}

bool FolderScanner::start(std::string &title)
{
    bool titled = false;
    if (readCurrent() && firstWord(current) == "/title") {
        titled = true;
        title = afterFirstWord(current);
        if (!endAfterCurrent)
            readCurrent();
        else
            haveCurrent = false;
    }
    return titled;
}

bool FolderScanner::next(ScannedMessage &message)
{
    // A separator with nothing after it is refused but stays current, which is how wholeFile comes
    // to give false.
    if (!haveCurrent || endAfterCurrent || !isSeparator(current))
        return false;
    readMessage(message);
    return true;
}

bool FolderScanner::messageAt(int64_t offset, ScannedMessage &message)
{
    if (!in.seek(offset) || !readCurrent() || !isSeparator(current))
        return false;
    readMessage(message);
    return true;
}

void FolderScanner::readMessage(ScannedMessage &m)
{
    m.startOffset = currentOffset;
    m.statusOffset = -1;
    m.status = ' ';
    m.edits.clear();
    std::string rest = afterFirstWord(current);
    // Sender and date from the separator line stand in until a From: or Date: header replaces
    // them.
    m.from = takeFirstWord(rest);
    m.date = rest;
    m.subject.clear();
    // isSeparator has made sure of five characters, so compare cannot start beyond the end.
    m.deleted = current.compare(5, 3, "***") == 0;
    m.endsLine = !in.lastLineEnd().empty();

    bool header = true;
    for (;;) {
        if (!header) {
            // The body: nothing in it but the next separator matters.
            if (in.skipToLineStarting("From ")) {
                readCurrent();
            } else {
                haveCurrent = false;
                currentOffset = in.offset();
                m.endsLine = !in.lastLineEnd().empty();
            }
            break;
        }
        int64_t at = in.offset();
        if (in.atEnd()) {
            haveCurrent = false;
            currentOffset = at;
            break;
        }
        bool more;
        size_t n = in.readPiece(piece, sizeof piece, more);
        if (more)
            in.skipLine();
        std::string_view line(piece, n);
        // Tested in the header too: a message without a blank line ends at the next separator and
        // gets no status line added.
        if (isSeparator(line)) {
            current.assign(line);
            currentOffset = at;
            haveCurrent = true;
            endAfterCurrent = in.atEnd();
            break;
        }
        m.endsLine = !in.lastLineEnd().empty();
        if (line.empty()) {
            header = false;
            if (m.statusOffset < 0) {
                std::string_view end = in.lastLineEnd();
                // Inserted before the blank line that closes the header, with that line's own
                // ending.
                m.edits.push_back({at, "X-status: N" + std::string(end.empty() ? "\r\n" : end)});
            }
            continue;
        }
        switch (line[0] | 0x20) {
        case 'f':
            if (isHeader(line, "from:"))
                m.from = displayName(headerValue(line));
            break;
        case 's':
            if (isHeader(line, "subject:"))
                m.subject = headerValue(line);
            break;
        case 'd':
            if (isHeader(line, "date:"))
                m.date = headerValue(line);
            break;
        case 'x':
            if (isHeader(line, "x-status:")) {
                m.statusOffset = at;
                m.status = n >= 11 ? line[10] : ' ';
                // "X-status:" has 9 characters, so two blanks go in at its end and the letter's
                // place, the 11th, exists in the copy.
                if (n < 11 && !more)
                    m.edits.push_back({at + int64_t(n), std::string(11 - n, ' ')});
            }
            break;
        }
    }
    if (m.status == 'D')
        m.deleted = true;
    // Each way out of the loop leaves currentOffset at the next separator or the file's end.
    m.endOffset = currentOffset;
}

bool readFolderTitle(const std::string &path, std::string &title)
{
    LineReader in(LineEnds::any, 4096);
    if (!in.open(path))
        return false;
    std::string line = in.readLine(pstringMax);
    if (firstWord(line) != "/title")
        return false;
    title = afterFirstWord(line);
    return true;
}
