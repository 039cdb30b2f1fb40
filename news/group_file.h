#pragma once
// NEWS.INI: one line per subscribed group or group with a read state,
//   name Y|N [readTo {first[-last]}...]
// with the runs of unread articles in increasing order.

#include <string>
#include <vector>

#include "news/group_database.h"
#include "core/line_reader.h"

// The longest run one range of a line may span; wider ranges are rejected when read.
constexpr int32_t widestRange = 32000;

// Appends the group's line, without its line end.
void appendGroupLine(std::string &out, const GroupEntry &g);

struct GroupLineResult {
    GroupPointer entry;         // none for a line without a name
    bool marksLost = false;     // a mark block could not be stored
};

// Bad ranges shown per file; a damaged file must not bury the user in message boxes.
constexpr int rangeMessageLimit = 10;

// Working room kept from one line to the next.
struct GroupLineScratch {
    // A working text of up to 254 characters, a piece to top it up, and room for the number reader
    // to look 8 bytes ahead of any position in the text.
    char text[400] = {};
    std::vector<MarkSet::Range> ranges;
    int rangeMessages = rangeMessageLimit;  // bad ranges still to be shown; counts down
};

// Reads one line of the file, in pieces, and skips to the start of the next line. Bad ranges are
// reported with showError while scratch.rangeMessages is above 0.
GroupLineResult readGroupLine(LineReader &in, GroupLineScratch &scratch);

// Reads every line of `in` into the database as loadGroupFile does, without the progress counter.
// Gives true when the memory-low state began.
bool readGroupLines(GroupDatabase &db, LineReader &in, bool withProgress = false);
