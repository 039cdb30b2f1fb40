#pragma once
// The stand-in for the news window until it exists: list windows on the list-window base
// whose derived parts are only what the engines already give.

#include <memory>
#include <vector>

#include "ui/list_window.h"

class MailWindow;

// A list window that grays its own list of commands when it gets the focus.
class ListWindowStandIn : public ListWindow {
public:
    ListWindowStandIn(MdiFrame *frame, const std::string &title, const std::vector<int> &grayed);
    // Gives the focus to the window's first list.
    virtual void focusFirstList();
    // The View menu's order item of this window (604..608), checked while it has the focus.
    int itemOrder = 0;
};

// Stands in for the news window: File/Reconnect reconnects; the group pane lists the subscribed
// groups and follows the group commands, Subscribe opens its dialog, Post, Follow up and Mail open
// their compose windows; the item pane and the viewer wait for the news window.
class NewsWindowStandIn : public ListWindowStandIn {
public:
    explicit NewsWindowStandIn(MdiFrame *frame);
    ~NewsWindowStandIn() override;
    bool command(int id) override;
    void focusFirstList() override;
    // The group of the pane's selected line becomes the current group.
    void selectLineGroup();
    // The same after emptying the status line (and what the panes below show).
    void groupSelected() override;
    // Where the copies of what is posted and mailed go.
    MailWindow *mailWindow = nullptr;
};
