/*
 * Runs the group-wide commands of the news window. Each one changes the engine's group lists and
 * read states directly and reaches the window's panes through newsWindowHooks. catchUpGroup does
 * the server work for both catch-up commands, and Skip all builds on Read all. The commands that
 * drop groups confirm first and reset groupListDate, so that the next Subscribe no longer relies
 * on a partial list.
 */
#include "news/group_maintenance.h"

#include "core/ask.h"
#include "core/busy.h"
#include "core/status.h"
#include "core/text.h"
#include "net/connection/command_exchange.h"
#include "net/hooks.h"
#include "news/group_list_fetch.h"
#include "news/news_engine.h"
#include "news/nntp_session.h"

NewsWindowHooks newsWindowHooks;

namespace {

// Calling an empty std::function throws, so a hook not yet installed is skipped.
template <typename F, typename... A> void call(const F &hook, const A &...a)
{
    if (hook)
        hook(a...);
}

// currentItem points into articleItems, so it is reset together with the list; left alone it would
// refer to a freed item.
void freeItemsAndPane(NewsEngine &engine)
{
    engine.articleItems.freeAll();
    engine.currentItem = nullptr;
    engine.currentItemIndex = -1;
    call(newsWindowHooks.setViewMode, false);
    call(newsWindowHooks.emptyItemPane);
}

} // namespace

void catchUpGroup(NewsEngine &engine)
{
    // Set before the checks, so the groups count as modified even without a current group or after
    // a refused GROUP.
    engine.groups.groupsModified = true;
    GroupEntry *g = engine.currentGroup;
    if (!g)
        return;
    ReadState &rs = readStateOf(*g);
    rs.unreadMarks.freeAll();
    PString reply = sendCommand(engine.connection, "GROUP " + g->name);
    if (expectReply(reply, groupReply))
        return;
    // takeInteger takes each number off the front of the text, so the order of the calls matters:
    // "211 120 3001 3120 name" leaves 3120 for last.
    std::string rest = reply;
    takeInteger(rest);  // code
    takeInteger(rest);  // count
    takeInteger(rest);  // first
    long last = takeInteger(rest);
    // readTo has 32 bits. Where long is wider, 5000000000 becomes 2147483647; a negative number
    // becomes 0.
    rs.readTo = last > INT32_MAX ? INT32_MAX : last < 0 ? 0 : int32_t(last);
}

void readAllCommand(NewsEngine &engine)
{
    if (!engine.currentGroup)
        return;
    engine.groups.clearAllMarks(*engine.currentGroup);
    freeItemsAndPane(engine);
    call(newsWindowHooks.clearViewer);
}

void skipAllCommand(NewsEngine &engine)
{
    if (!engine.currentGroup)
        return;
    call(newsWindowHooks.setViewMode, false);
    readAllCommand(engine);
    // Looks for articles still unread after the marks were cleared. The count below depends on
    // this having finished: only an empty list moves on to the next group.
    call(newsWindowHooks.rescanGroup);
    if (engine.articleItems.count() == 0)
        call(newsWindowHooks.nextUnreadGroup);
}

void unreadLastCommand(NewsEngine &engine, int count)
{
    if (!engine.currentGroup)
        return;
    // The read state changes first, because the rescan builds the list from it.
    engine.groups.unreadLast(*engine.currentGroup, count);
    call(newsWindowHooks.setViewMode, false);
    call(newsWindowHooks.rescanGroup);
}

void catchUpCommand(NewsEngine &engine)
{
    if (!engine.currentGroup)
        return;
    // The list is emptied before the server is asked, so it stays empty even if GROUP is refused.
    freeItemsAndPane(engine);
    showBusy("Catching up newsgroup", false);
    catchUpGroup(engine);
    hideBusy();
    call(newsWindowHooks.clearViewer);
}

void catchUpAllCommand(NewsEngine &engine)
{
    if (askUser("Do you really wish to Catch up all groups.", "Catch up All", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    call(newsWindowHooks.groupSelected);
    call(newsWindowHooks.setViewMode, false);
    showBusy("Catching up all newsgroups", true);
    GroupDatabase &db = engine.groups;
    bool aborted = false;
    // The group pane lists the subscribed groups.
    for (int i = 0; i < db.subscribedGroups.count(); ++i) {
        // Cancel takes effect between groups: those already caught up stay so, and the rest are
        // left untouched.
        if (aborted || (aborted = abortHook()))
            break;
        call(newsWindowHooks.selectGroup, i);
        // catchUpGroup works on currentGroup, so the loop moves it along and does not put the
        // earlier one back.
        engine.currentGroup = db.subscribedGroups.at(i);
        showStatus("Catching up " + engine.currentGroup->name);
        catchUpGroup(engine);
    }
    hideBusy();
    call(newsWindowHooks.groupSelected);
}

void zapAllCommand(NewsEngine &engine)
{
    if (askUser("Do you really want to zap (delete) all news groups?", "Zap Groups", MB_YESNO | MB_ICONEXCLAMATION) !=
        IDYES)
        return;
    call(newsWindowHooks.groupSelected);
    call(newsWindowHooks.emptyGroupPane);
    GroupDatabase &db = engine.groups;
    // The flags are cleared while the list can still reach its groups. The list holds plain
    // pointers, so removing them below does not free the entries.
    for (GroupEntry *g : db.subscribedGroups)
        g->flags &= uint8_t(~groupSubscribed);
    while (db.subscribedGroups.count() > 0)
        db.subscribedGroups.atRemove(db.subscribedGroups.count() - 1);
    engine.currentGroup = nullptr;
    // Zero lies below neverFetchedDate, so the group list counts as never fetched.
    db.groupListDate = 0;
    db.groupsModified = true;
}

void discardUnsubscribedCommand(NewsEngine &engine)
{
    if (askUser("Do you really want to discard all unsubscribed news groups?", "Discard Unsubscribed Groups",
                MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return;
    GroupDatabase &db = engine.groups;
    if (engine.currentGroup && !engine.currentGroup->subscribed())
        engine.currentGroup = nullptr;  // its entry is freed
    db.discardUnsubscribed();
    // NEWGROUPS reports only groups created since the date and would not bring the discarded names
    // back; with zero, the list counts as never fetched.
    db.groupListDate = 0;
}

void subscribeCommand(NewsEngine &engine, const std::string &groupListFile)
{
    bool newFound = refreshGroupList(engine, groupListFile);
    call(newsWindowHooks.subscribeDialog, newFound);
}

void subscribeGroup(NewsEngine &engine, const std::string &name)
{
    engine.groups.setSubscribed(name, true);
    call(newsWindowHooks.appendGroupLine, name);
    call(newsWindowHooks.groupSelected);
}

void unsubscribeGroup(NewsEngine &engine, const std::string &name)
{
    engine.groups.setSubscribed(name, false);
    call(newsWindowHooks.deleteGroupLine, name);
    call(newsWindowHooks.groupSelected);
}
