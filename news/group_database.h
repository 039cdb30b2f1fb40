#pragma once
// The newsgroup database: every known group with its subscription flag and read state, the
// sorted collections that hold them, and the operations on the read state.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/text.h"
#include "news/group_name.h"
#include "news/mark_set.h"
#include "platform/win/base/collection.h"

struct ReadState final {
    ReadState();
    ~ReadState();
    ReadState(const ReadState &) = delete;
    ReadState &operator=(const ReadState &) = delete;

    int32_t readTo = 0;     // highest article number scanning has accounted for
    MarkSet unreadMarks;    // the articles still unread

    // A database holds its records by the hundred thousand: they live in slabs (core/record_pool.h).
    static void *operator new(size_t size);
    static void operator delete(void *p);
};

constexpr uint8_t groupSubscribed = 0x01;
constexpr uint8_t groupNew = 0x02;  // learned from NEWGROUPS during this run; never saved

struct GroupEntry final {
    GroupEntry() = default;
    explicit GroupEntry(std::string_view groupName, uint8_t groupFlags = 0) : name(groupName), flags(groupFlags) {}

    GroupName name;         // exactly as the server or the file gave it
    uint8_t flags = 0;
    std::unique_ptr<ReadState> readState;

    bool subscribed() const { return flags & groupSubscribed; }

    static void *operator new(size_t size);
    static void operator delete(void *p);
};

using GroupPointer = std::unique_ptr<GroupEntry>;

// Plain byte-by-byte order of the names, so upper case sorts before lower case.
struct GroupNameLess {
    static std::string_view key(const GroupEntry *g) { return g->name; }
    static std::string_view key(const GroupPointer &g) { return g->name; }
    static std::string_view key(std::string_view s) { return s; }
    template <typename A, typename B> bool operator()(const A &a, const B &b) const
    {
        return key(a).compare(key(b)) < 0;
    }
};

// What a group costs against the heap budget; its read state charges itself.
inline int64_t heapSizeOf(const GroupPointer &g)
{
    return g ? int64_t(sizeof(GroupEntry)) + int64_t(g->name.size()) : 0;
}

// The collection that owns the entries.
class GroupCollection : public SortedCollection<GroupPointer, GroupNameLess> {
public:
    // Frees every entry the predicate holds for, in one pass, keeping the order of the rest.
    template <typename P> void freeWhere(P pred)
    {
        size_t kept = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            if (pred(*items[i])) {
                heapCharge(-heapSizeOf(items[i]));
                items[i].reset();
            } else {
                if (kept != i)
                    items[kept] = std::move(items[i]);
                ++kept;
            }
        }
        items.resize(kept);
    }
};

// allGroups owns the entries; subscribedGroups holds the subscribed ones among them.
struct GroupDatabase {
    GroupDatabase() = default;
    GroupDatabase(const GroupDatabase &) = delete;
    GroupDatabase &operator=(const GroupDatabase &) = delete;

    GroupCollection allGroups;
    SortedCollection<GroupEntry *, GroupNameLess> subscribedGroups;
    bool groupListLoaded = false;   // NEWS.GRP read, or a LIST or NEWGROUPS done, this run
    int32_t groupListDate = 0;      // YYMMDD of the last LIST or NEWGROUPS; 0 when unknown
    bool groupsModified = false;    // the database differs from NEWS.INI on disk

    GroupEntry *findGroup(std::string_view name) const;

    // Marks n read or unread; articles between readTo and n become unread and readTo moves up to
    // n. Sets groupsModified, so that the mark is saved.
    void markArticle(GroupEntry &g, int32_t n, bool read);
    void clearAllMarks(GroupEntry &g);
    void unreadLast(GroupEntry &g, int count);
    void setSubscribed(std::string_view name, bool on);
    void discardUnsubscribed();

    // NEWS.INI (news/group_file.cpp) and NEWS.GRP (news/group_list.cpp).
    void loadGroupFile(const std::string &path);
    void saveGroupFile(const std::string &path);
    void loadGroupList(const std::string &path);
    void saveGroupList(const std::string &path);
};

// The group's read state, created (readTo 0, no marks) when it has none.
ReadState &readStateOf(GroupEntry &g);

bool isArticleRead(GroupEntry &g, int32_t n);
