#pragma once
// The Subscribe dialog: the known groups by top-level hierarchy, by a search text, or those new in
// this run, split into a subscribed and an unsubscribed list. A click in either list moves the
// group to the other at once; the news window's group pane follows through the engine's hooks.

#include <functional>
#include <string>

#include "platform/win/dialog.h"

struct NewsEngine;
struct GroupEntry;
class QListWidget;

enum SubscribeDialogIds : int {
    hierarchyListId = 101,
    searchFieldId = 102,
    subscribedListId = 103,
    unsubscribedListId = 104,
    newGroupsButtonId = 105,
};

class SubscribeDialog : public Dialog {
public:
    SubscribeDialog(Window *parent, NewsEngine &engine, bool showNewGroups);
    void setupWindow() override;
    bool command(int id) override;
    bool notify(int controlId, int code) override;
    bool message(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

    // The first name component: the text before the first ".", or the whole name.
    static std::string hierarchyOf(const std::string &name);

private:
    QListWidget *list(int id) const;
    // Empties both group lists and fills them with the groups `shown` holds for, in the order of
    // allGroups.
    void showGroups(const std::function<bool(const GroupEntry &)> &shown);
    // The groups of the top-level hierarchy, unless they are shown already.
    void showHierarchy(const std::string &top);
    // The group at `row` of list `from` changes sides.
    void moveGroup(int from, int row);

    NewsEngine &engine;
    bool showNewGroups;
    int filling = 0;             // changes made here notify nobody
    std::string shownHierarchy;  // whose groups the two lists show, if a hierarchy's
};

// Runs the dialog modally over `parent`.
void runSubscribeDialog(Window *parent, NewsEngine &engine, bool showNewGroups);
