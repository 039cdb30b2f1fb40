#pragma once
// The listed messages of the open folder, kept in one of five orders.

#include <cstdint>
#include <memory>

#include "core/text.h"
#include "platform/win/base/collection.h"

struct MailItem {
    PString from, subject, date;
    int64_t startOffset = 0;    // the separator line in the folder file
    int64_t statusOffset = -1;  // the status line; -1 when the message has none
    char status = ' ';
    int32_t when = 0;           // the date as seconds, read once for the date order
};
int64_t heapSizeOf(const MailItem &item);

enum : uint8_t { sortByDate = 0, sortByName = 1, sortBySubject = 2, sortByThread = 3, sortUnsorted = 4 };

class ItemList : public Collection<MailItem> {
public:
    uint8_t sortMode = sortByDate;

    // At the item's place in the order: before the items that compare equal to it; by thread,
    // right after the last item of its subject.
    int insert(MailItem item) override;

    // A scan adds in file order and puts the list in order once at the end, to the same order
    // that inserting each item would have given.
    int append(MailItem item) { return atInsert(count(), std::move(item)); }
    void putInOrder();
};

// The subject without a leading "RE:" (any case) and the blanks after it, upper-cased.
std::string subjectKey(std::string_view subject);
