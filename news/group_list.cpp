/*
 * Loads and saves the cached list of group names. Loading merges into allGroups: a name already
 * there keeps its entry untouched, and a new one goes in at the position the search gives, which
 * keeps the order. Saving writes the date line and then each group's name in that order.
 */
#include "news/group_list.h"

#include <climits>

#include "core/replaced_file.h"
#include "core/status.h"
#include "core/text.h"

bool readGroupListLines(GroupDatabase &db, LineReader &in)
{
    std::string first = in.readLine(pstringMax);
    long date = takeInteger(first);
    // Where long is wider than 32 bits, 3000000000 is held at 2147483647 instead of being cut by
    // the cast.
    db.groupListDate = date > INT32_MAX ? INT32_MAX : date < INT32_MIN ? INT32_MIN : int32_t(date);
    bool memoryLow = false;
    while (!in.atEnd()) {
        if (memoryLow) {
            in.skipLine();
            continue;
        }
        std::string name = in.readLine(pstringMax);
        int i;
        if (name.empty() || db.allGroups.search(name, i))
            continue;
        auto g = std::make_unique<GroupEntry>();
        g->name = std::move(name);
        if (db.allGroups.atInsert(i, std::move(g)) < 0) {
            db.allGroups.overflowed = false;
            memoryLow = true;
        }
        if (lowMemory())
            memoryLow = true;
    }
    return memoryLow;
}

void GroupDatabase::loadGroupList(const std::string &path)
{
    LineReader in;
    // groupListLoaded stays as it was, which refreshGroupList uses to choose a full fetch.
    if (!in.open(path))
        return;
    bool memoryLow = readGroupListLines(*this, in);
    in.close();
    if (memoryLow)
        showError("Memory is low - too many groups");
    groupListLoaded = true;
}

void GroupDatabase::saveGroupList(const std::string &path)
{
    ReplacedFile out;
    bool created = out.create(path);
    std::string line = decimalText(groupListDate) + "\r\n";
    out.write(line);
    for (const GroupPointer &g : allGroups) {
        line.assign(g->name);
        line += "\r\n";
        out.write(line);
    }
    // commit() is reached only when create() succeeded.
    if (!created || !out.commit())
        showError("Error - Unable to save news groups.");
}
