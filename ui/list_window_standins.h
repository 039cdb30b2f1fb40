#pragma once
// Stand-ins for the list windows until they exist: the news window and the mail window are plain
// MDI children with a status line, and the start-up steps that prepare them do nothing yet.

#include <memory>
#include <vector>

#include "platform/win/mdi.h"

class MailStore;
class MailWindowStandIn;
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
    void focusFirstList();
    // The View menu's order item of this window (604..608), checked while it has the focus.
    int itemOrder = 0;

private:
    QLabel *status;
    std::vector<int> grayed;
};

// Stands in for the news window: File/Reconnect reconnects, Post, Follow up and Mail open their
// compose windows; the rest of its commands do nothing.
class NewsWindowStandIn : public ListWindowStandIn {
public:
    explicit NewsWindowStandIn(MdiFrame *frame);
    ~NewsWindowStandIn() override;
    bool command(int id) override;
    // Where the copies of what is posted and mailed go.
    MailWindowStandIn *mailWindow = nullptr;
};

// Stands in for the mail window: it owns the folder store; its commands do nothing yet.
class MailWindowStandIn : public ListWindowStandIn {
public:
    explicit MailWindowStandIn(MdiFrame *frame);
    ~MailWindowStandIn() override;
    bool command(int id) override;
    MailStore &store() { return *mailStore; }

private:
    std::unique_ptr<MailStore> mailStore;
};

// Stands in for the list panes' metrics from the system font.
void initListMetrics();
// Stands in for the viewer font object made from the viewer-font setting.
void createViewerFont();
