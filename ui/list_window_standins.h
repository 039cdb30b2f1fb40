#pragma once
// The stand-in for the news window until it exists: list windows on the list-window base
// whose derived parts are only what the engines already give.

#include <memory>
#include <vector>

#include "ui/list_window.h"

// A list window that grays its own list of commands when it gets the focus.
class ListWindowStandIn : public ListWindow {
public:
    ListWindowStandIn(MdiFrame *frame, const std::string &title, const std::vector<int> &grayed);
    // Gives the focus to the window's first list.
    void focusFirstList();
    // The View menu's order item of this window (604..608), checked while it has the focus.
    int itemOrder = 0;
};

// Stands in for the news window: File/Reconnect reconnects, the group commands run on the
// engine; its panes stay empty until the news window fills them.
class NewsWindowStandIn : public ListWindowStandIn {
public:
    explicit NewsWindowStandIn(MdiFrame *frame);
    ~NewsWindowStandIn() override;
    bool command(int id) override;
};
