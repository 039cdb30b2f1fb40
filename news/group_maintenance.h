#pragma once
// Subscribing and unsubscribing, and the group-wide read-state commands of the Group and Special
// menus: Read all, Skip all, Unread all / 20 / 10, Catch up, Catch up all, Zap, Discard.

#include <functional>
#include <string>

struct NewsEngine;

// What these commands ask of the news window and its article list. The news window installs them;
// until it exists each one does nothing.
struct NewsWindowHooks {
    std::function<void(bool)> setViewMode;
    std::function<void()> emptyItemPane;
    std::function<void()> clearViewer;
    std::function<void()> rescanGroup;
    std::function<void()> nextUnreadGroup;      // the ">>" button: scan on to the next group with unread articles
    std::function<void()> groupSelected;        // empties the item pane and the viewer
    std::function<void()> emptyGroupPane;
    std::function<void(int)> selectGroup;       // line i of the group pane
    std::function<void(bool showNewGroups)> subscribeDialog;
    // The group pane follows a subscription: the name appended (at its place in a sorted pane)
    // and selected; or that name's line deleted and the line now at its index selected.
    std::function<void(const std::string &)> appendGroupLine;
    std::function<void(const std::string &)> deleteGroupLine;
};
extern NewsWindowHooks newsWindowHooks;

// Clears every mark of the current group, then sets readTo to the server's last article. The
// marks are cleared even when GROUP is refused.
void catchUpGroup(NewsEngine &engine);

// The commands on the current group; each does nothing without one.
void readAllCommand(NewsEngine &engine);             // 401
void skipAllCommand(NewsEngine &engine);             // 408
void unreadLastCommand(NewsEngine &engine, int count);  // 402 (count -1), 403 (20), 404 (10)
void catchUpCommand(NewsEngine &engine);             // 407

// 409: after an OK, every subscribed group in turn, until Cancel.
void catchUpAllCommand(NewsEngine &engine);
// 301: after a Yes, no group stays subscribed; read states stay with the groups.
void zapAllCommand(NewsEngine &engine);
// 303: after a Yes, every unsubscribed group is forgotten.
void discardUnsubscribedCommand(NewsEngine &engine);

// 405: the group list brought up to date (NEWS.GRP at `groupListFile`), then the dialog.
void subscribeCommand(NewsEngine &engine, const std::string &groupListFile);
// A click in the dialog's unsubscribed list: the group is subscribed, appended to the group pane
// and selected there.
void subscribeGroup(NewsEngine &engine, const std::string &name);
// 406, and a click in the dialog's subscribed list: the group leaves the subscribed list and the
// group pane, whose line at the same index is selected next.
void unsubscribeGroup(NewsEngine &engine, const std::string &name);
