#pragma once
// Stand-ins for the news and mail windows until they exist: list windows on the list-window base
// whose derived parts are only what the engines already give.

#include <memory>
#include <vector>

#include "ui/list_window.h"

class MailStore;
class MailWindowStandIn;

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
    MailWindowStandIn *mailWindow = nullptr;
};

// Stands in for the mail window: the folders of the mail directory in the group pane, the
// messages of the selected folder in the item pane (sender and subject), and the message opened
// in the viewer; its menu commands do nothing yet.
class MailWindowStandIn : public ListWindowStandIn {
public:
    explicit MailWindowStandIn(MdiFrame *frame);
    ~MailWindowStandIn() override;
    bool command(int id) override;
    // The folder store the compose windows file their copies in.
    MailStore &folderStore() { return *store; }

    void fillItemList(bool rescan) override;
    void groupSelected() override;
    void openItem() override;
    void itemSelected() override;

private:
    std::unique_ptr<MailStore> store;
};
