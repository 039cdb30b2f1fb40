#pragma once
// A message as a POP3 server sends it after RETR, turned into the text of the work file: the
// dot-stuffing undone, "From " lines quoted, any X-status made "X-status: N", and the sender and
// date of its header noted. It is fed the pieces of the server's lines, at most 255 bytes each.

#include <string>
#include <string_view>

class PopMessageReader {
public:
    // One piece; `complete` tells whether the server's line ended with it. What goes to the work
    // file is appended to out. False for the closing ".", which is not part of the message.
    bool take(std::string_view piece, bool complete, std::string &out);

    std::string sender, date;  // the text after "From:" and "Date:" of the header, first of each

private:
    bool header = true, lineStart = true, dropLine = false;
    bool fromSeen = false, dateSeen = false;
};
