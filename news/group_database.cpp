/*
 * Keeps each group's read state and the two group lists in step. An article counts as unread only
 * while it has a mark, and readTo tells how far marks have been laid down, so the operations here
 * change the two together. allGroups owns the entries and subscribedGroups only points to them,
 * which fixes the order in which entries may be dropped.
 */
#include "news/group_database.h"

#include "core/record_pool.h"
#include "core/status.h"

namespace {
const char memoryLowText[] = "Memory low - unable to complete operation";

constinit RecordPool entryPool(sizeof(GroupEntry), alignof(GroupEntry));
constinit RecordPool readStatePool(sizeof(ReadState), alignof(ReadState));
} // namespace

// The size can be ignored because both record types are final: every request is for exactly one
// record of the pool's size.
void *GroupEntry::operator new(size_t) { return entryPool.allocate(); }
void GroupEntry::operator delete(void *p) { RecordPool::release(p); }
void *ReadState::operator new(size_t) { return readStatePool.allocate(); }
void ReadState::operator delete(void *p) { RecordPool::release(p); }

ReadState::ReadState() { heapCharge(sizeof(ReadState)); }
// Converted to a signed type before the negation, as sizeof is unsigned.
ReadState::~ReadState() { heapCharge(-int64_t(sizeof(ReadState))); }

GroupEntry *GroupDatabase::findGroup(std::string_view name) const
{
    // The pointer stays the property of allGroups and is valid only until the entry is freed
    // there.
    int i;
    return allGroups.search(name, i) ? allGroups.at(i).get() : nullptr;
}

ReadState &readStateOf(GroupEntry &g)
{
    if (!g.readState)
        g.readState = std::make_unique<ReadState>();
    return *g.readState;
}

void GroupDatabase::markArticle(GroupEntry &g, int32_t n, bool read)
{
    groupsModified = true;
    ReadState &rs = readStateOf(g);
    bool stored = true;
    // With readTo 10, marking 15 read stores marks 11 to 15, moves readTo to 15 and then clears
    // 15, so 11 to 14 stay unread. An n at or below readTo changes only its own mark.
    if (rs.readTo < n) {
        stored = storeMarks(rs.unreadMarks, int64_t(rs.readTo) + 1, n);
        rs.readTo = n;
    }
    if (read)
        clearMark(rs.unreadMarks, n);
    else if (stored)
        stored = storeMarks(rs.unreadMarks, n, n);
    if (!stored)
        showError(memoryLowText);
}

// An article beyond readTo without a mark also counts as read. Asking creates the read state if
// the group has none.
bool isArticleRead(GroupEntry &g, int32_t n) { return !hasMark(readStateOf(g).unreadMarks, n); }

void GroupDatabase::clearAllMarks(GroupEntry &g)
{
    if (!g.readState)
        return;
    // readTo stays, so everything up to it now counts as read.
    g.readState->unreadMarks.freeAll();
    groupsModified = true;
}

void GroupDatabase::unreadLast(GroupEntry &g, int count)
{
    if (!g.readState)
        return;
    groupsModified = true;
    ReadState &rs = *g.readState;
    if (count <= 0) {
        rs.unreadMarks.freeAll();
        rs.readTo = 0;
        return;
    }
    // Kept because readTo is lowered before the marks up to its old value are stored.
    int32_t old = rs.readTo;
    // With no marks, readTo 100 and count 10 give 90, and 91 to 100 become unread. If the lowest
    // mark is 50, the result is 39 and everything from 40 to 100 becomes unread, articles read in
    // between included.
    int64_t to = rs.unreadMarks.count() == 0 ? int64_t(rs.readTo) - count
                                             : int64_t(lowestMark(rs.unreadMarks)) - count - 1;
    if (to < 0)
        to = 0;
    if (to > INT32_MAX)
        to = INT32_MAX;
    rs.readTo = static_cast<int32_t>(to);
    if (!storeMarks(rs.unreadMarks, to + 1, old))
        showError(memoryLowText);
}

void GroupDatabase::setSubscribed(std::string_view name, bool on)
{
    GroupEntry *g = findGroup(name);
    if (!g)
        return;
    int i;
    // For a name not in the list, i is the place where it has to be inserted to keep the order.
    bool listed = subscribedGroups.search(name, i);
    if (on) {
        g->flags |= groupSubscribed;
        if (!listed && subscribedGroups.atInsert(i, g) < 0) {
            subscribedGroups.overflowed = false;
            showError("Memory low - unable to subscribe");
        }
    } else {
        g->flags &= uint8_t(~groupSubscribed);
        if (listed)
            subscribedGroups.atRemove(i);
    }
    groupsModified = true;
}

void GroupDatabase::discardUnsubscribed()
{
    // Only subscribed groups remain afterwards, so the full list no longer counts as loaded.
    groupsModified = true;
    groupListLoaded = false;
    // No pointer to a freed entry may stay behind in the subscribed list.
    for (int i = subscribedGroups.count() - 1; i >= 0; --i)
        if (!subscribedGroups.at(i)->subscribed())
            subscribedGroups.atRemove(i);
    // Has to come after the loop, which reads the flags through pointers to these entries.
    allGroups.freeWhere([](const GroupEntry &g) { return !g.subscribed(); });
}
