#pragma once
// The list windows' common part as the frame sees them, and the stand-in for the mail window
// until it exists: a list window on the list-window base whose derived part is only what the
// mail store already gives.

#include <memory>
#include <vector>

#include "ui/list_window.h"

class MailStore;

// A list window that grays its own list of commands when it gets the focus.
class ListWindowStandIn : public ListWindow {
public:
    ListWindowStandIn(MdiFrame *frame, const std::string &title, const std::vector<int> &grayed);
    // Gives the focus to the window's first list.
    void focusFirstList();
    // The View menu's order item of this window (604..608), checked while it has the focus.
    int itemOrder = 0;
};

// Stands in for the mail window: the folders of the mail directory in the group pane, the
// messages of the selected folder in the item pane (sender and subject), and the message opened
// in the viewer; its menu commands do nothing yet.
class MailWindowStandIn : public ListWindowStandIn {
public:
    explicit MailWindowStandIn(MdiFrame *frame);
    ~MailWindowStandIn() override;
    bool command(int id) override;

    void fillItemList(bool rescan) override;
    void groupSelected() override;
    void openItem() override;
    void itemSelected() override;

    // The folder store, which the news window archives into.
    MailStore &mailStore() { return *store; }
    // Lists the folders again after one was added.
    void refillFolderPane();

private:
    std::unique_ptr<MailStore> store;
};
