#pragma once
// Reading a folder file message by message. A folder is an optional "/title" line and then
// messages, each opened by a separator line that begins with "From " at the start of a physical
// line. Lines are looked at in pieces of at most 255 characters: only the first piece of a line
// is tested for a separator or a header name; the rest of a long line is passed over.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_reader.h"
#include "core/text.h"

// Bytes a copy of the message inserts before the byte at `at` of the folder file: the blanks that
// pad a short status line, or the status line of a message that has none.
struct CopyEdit {
    int64_t at = 0;
    std::string text;
};

struct ScannedMessage {
    int64_t startOffset = 0;   // the separator line
    int64_t endOffset = 0;     // the next separator line, or the end of the file
    int64_t statusOffset = -1; // the (last) status line of the header
    char status = ' ';
    bool deleted = false;      // letter D, or "***" after "From " on the separator line
    bool endsLine = true;      // false when the message ends the file without a line end
    PString from, subject, date;
    std::vector<CopyEdit> edits;
};

// "From " at the start of a line.
bool isSeparator(std::string_view piece);
// The first word of a line, lower-cased, is the header name.
bool isHeader(std::string_view piece, std::string_view lowerName);
// The rest of a header line after its name and the blanks that follow.
std::string_view headerValue(std::string_view piece);
// A status line padded with blanks to 11 characters; the letter is its 11th character.
std::string paddedStatusLine(std::string_view line);

class FolderScanner {
public:
    explicit FolderScanner(LineReader &in) : in(in) {}

    // From the start of the file: takes the title line, if there is one and the file goes on
    // after it, and reads the line that must be the first separator. Gives whether a title
    // line was found, and the title.
    bool start(std::string &title);
    // The next message, while the current line is a separator that the file goes on after.
    bool next(ScannedMessage &message);
    // After the last message: whether the messages took up the file to its end. Not so when
    // text that is no message stands before the first separator, or when the last line of the
    // file is a separator alone.
    bool wholeFile() const { return !haveCurrent; }
    // The one message whose separator line is at the offset.
    bool messageAt(int64_t offset, ScannedMessage &message);

private:
    bool readCurrent();  // reads the line at the read position into `current`
    void readMessage(ScannedMessage &message);

    LineReader &in;
    char piece[pstringMax];
    std::string current;
    int64_t currentOffset = 0;
    bool haveCurrent = false, endAfterCurrent = true;
};

// The first line of a folder file, as the folder list shows it: the title after "/title", or
// empty with false when the file has no title line (or cannot be read).
bool readFolderTitle(const std::string &path, std::string &title);
