#pragma once
// The list windows' common part as the frame sees them: a list window that grays its own list of
// commands when it gets the focus and keeps the View menu's order item.

#include <vector>

#include "ui/list_window.h"

class ListWindowStandIn : public ListWindow {
public:
    ListWindowStandIn(MdiFrame *frame, const std::string &title, const std::vector<int> &grayed);
    // Gives the focus to the window's first list.
    virtual void focusFirstList();
    // The View menu's order item of this window (604..608), checked while it has the focus.
    int itemOrder = 0;
};
