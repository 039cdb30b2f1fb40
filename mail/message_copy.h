#pragma once
// Messages copied out of a folder file: their bytes as they are, with the status line made whole
// (padded to its letter, or added when the header has none) and a line end after the last line.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "mail/folder_scan.h"

class MessageCopy {
public:
    using Output = std::function<void(std::string_view)>;
    MessageCopy(int fd, Output out);

    // Adds the message to the copy. Messages that follow each other in the file are read together.
    void add(const ScannedMessage &message);
    // Reads what is still pending. False when a read failed or the file ended before a message.
    bool finish();

private:
    void range(int64_t from, int64_t to);
    void text(std::string_view text);
    bool readPending();

    int fd;
    Output out;
    bool failed = false;
    int64_t pendingFrom = 0, pendingTo = 0;
    int64_t windowFrom = 0, windowTo = 0;  // the part of the file in the buffer
    std::unique_ptr<char[]> buffer;
};
