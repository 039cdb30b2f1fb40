/*
 * Brings the group database up to date with the server's list, using the cached file when it can.
 * refreshGroupList loads that file and then asks either for the full list or for the groups added
 * since its date; both replies pass through mergeListReply. groupListLoaded makes later calls
 * return early.
 */
#include "news/group_list_fetch.h"

#include "core/busy.h"
#include "core/status.h"
#include "core/text.h"
#include "net/connection/command_exchange.h"
#include "news/dates.h"
#include "news/news_engine.h"
#include "news/nntp_session.h"
#include "platform/win/base/heap_budget.h"

namespace {

// Reads a LIST or NEWGROUPS reply up to its end line and inserts the names not yet known, with
// `flags`. A failed read ends the merge at once and gives false: the date then stays as it was.
bool mergeListReply(NewsEngine &engine, const char *label, uint8_t flags, bool &newFound)
{
    GroupDatabase &db = engine.groups;
    startProgress(label);
    bool memoryLow = false;
    for (;;) {
        PString line;
        // The progress display is still open here; the callers close it when they get false.
        if (!receiveDataLine(engine.connection, line))
            return false;
        if (line == ".")
            break;
        progressTick();
        std::string name = firstWord(line);
        int i;
        // With memory low the lines are still read up to the ".", or the rest would be taken for
        // the reply to the next command.
        if (name.empty() || memoryLow || db.allGroups.search(name, i))
            continue;
        auto g = std::make_unique<GroupEntry>();
        g->name = std::move(name);
        g->flags = flags;
        if (db.allGroups.atInsert(i, std::move(g)) < 0) {
            db.allGroups.overflowed = false;
            memoryLow = true;
        } else {
            newFound = true;
        }
        if (lowMemory())
            memoryLow = true;
    }
    if (memoryLow)
        showError(tooManyGroupsText);
    db.groupListDate = listDateStamp();
    db.groupListLoaded = true;
    endProgress();
    return true;
}

} // namespace

void mergeGroupList(NewsEngine &engine)
{
    GroupDatabase &db = engine.groups;
    db.groupsModified = true;
    if (db.groupListLoaded)
        return;
    PString reply = sendCommand(engine.connection, "LIST");
    if (expectReply(reply, listReply))
        return;
    // Not passed on: names from the full list get no flags and are not reported as new.
    bool added = false;
    if (!mergeListReply(engine, "Merging groups", 0, added))
        endProgress();
}

bool mergeNewGroups(NewsEngine &engine)
{
    GroupDatabase &db = engine.groups;
    db.groupsModified = true;
    bool newFound = false;
    if (db.groupListDate < neverFetchedDate)
        db.groupListDate = neverFetchedDate;
    // Padding restores the zeros the stored number lacks: 50102 is sent as 050102. Asking from
    // midnight may list known groups again, which the search drops.
    PString reply = sendCommand(engine.connection, "NEWGROUPS " + zeroPadded(db.groupListDate, 6) + " 000000");
    if (expectReply(reply, newgroupsReply))
        return false;
    if (!mergeListReply(engine, "Merging new groups", groupNew, newFound))
        endProgress();
    return newFound;
}

bool refreshGroupList(NewsEngine &engine, const std::string &groupListFile)
{
    GroupDatabase &db = engine.groups;
    if (db.groupListLoaded)
        return false;
    db.loadGroupList(groupListFile);
    bool newFound = false;
    if (!db.groupListLoaded || db.groupListDate <= neverFetchedDate) {
        // A loaded file with too old a date has set this, and mergeGroupList would return without
        // asking.
        db.groupListLoaded = false;
        showBusy("Merging news groups", false);
        mergeGroupList(engine);
        hideBusy();
        db.saveGroupList(groupListFile);
    } else {
        showBusy("Checking for new groups", false);
        newFound = mergeNewGroups(engine);
        // With nothing new the file keeps its older date, so a later run just asks over a longer
        // span.
        if (newFound)
            db.saveGroupList(groupListFile);
        hideBusy();
    }
    return newFound;
}
