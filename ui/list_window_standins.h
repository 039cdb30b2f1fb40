#pragma once
// Stand-ins for the list windows until they exist: the news window and the mail window are plain
// MDI children with a status line, and the start-up steps that prepare them do nothing yet.

#include <QListWidget>
#include <vector>

#include "platform/win/mdi.h"

class QLabel;

// Stands in for the list-window base: an MDI child with a status line that shows every status
// text, which grays its own list of commands when it gets the focus, and cannot be closed.
class ListWindowStandIn : public MdiChild {
public:
    ListWindowStandIn(MdiFrame *frame, const std::string &title, std::vector<int> grayed);
    bool message(unsigned msg, uintptr_t wParam, intptr_t lParam) override;
    bool canClose() override { return false; }
    std::string statusText() const override;
    const std::vector<int> &grayedCommands() const { return grayed; }
    // Gives the focus to the window's first list (here: the window itself).
    virtual void focusFirstList();
    // The View menu's order item of this window (604..608), checked while it has the focus.
    int itemOrder = 0;

private:
    QLabel *status;
    std::vector<int> grayed;
};

// Stands in for the group pane of the list-window base: a list box (control 201) sorted with
// ASCII letters folded to one case, with the calls the news window makes on it. Changes made
// through these calls notify nobody; a user's selection sends LBN_SELCHANGE to the window.
class GroupPaneStandIn : public QListWidget {
public:
    explicit GroupPaneStandIn(QWidget *parent);
    int addString(const std::string &text);  // gives its index
    void deleteString(int index);
    void resetContent();
    void setSelection(int index);
    int selection() const;  // -1 when none
    std::string text(int index) const;

private:
    int silent = 0;
};

// Stands in for the news window: File/Reconnect reconnects; the group pane lists the subscribed
// groups and follows the group commands, Subscribe opens its dialog; the item pane and the viewer
// wait for the news window.
class NewsWindowStandIn : public ListWindowStandIn {
public:
    explicit NewsWindowStandIn(MdiFrame *frame);
    ~NewsWindowStandIn() override;
    bool command(int id) override;
    bool notify(int controlId, int code) override;
    void focusFirstList() override;
    // The group of the pane's selected line becomes the current group.
    void selectLineGroup();
    // The same after emptying the status line (and what the panes below show).
    void groupSelected();

    GroupPaneStandIn *groupPane;
};

// Stands in for the mail window: its commands do nothing yet.
class MailWindowStandIn : public ListWindowStandIn {
public:
    explicit MailWindowStandIn(MdiFrame *frame);
    bool command(int id) override;
};

// Stands in for the list panes' metrics from the system font.
void initListMetrics();
// Stands in for the viewer font object made from the viewer-font setting.
void createViewerFont();
