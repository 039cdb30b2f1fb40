#pragma once
// The base of every MDI child of the frame: status line, position label, the bar of push buttons
// along the bottom, and the commands the window grays in the frame's menu.

#include <string>
#include <vector>

#include "platform/win/mdi.h"

class QLabel;
class QPushButton;

// Layout metrics from the height h of the system font, computed once at start-up.
struct ListMetrics {
    int titleHeight = 0;    // h + 2
    int buttonHeight = 0;   // h + 4
    int buttonWidth = 0;    // 4 x buttonHeight
    int editRowHeight = 0;  // 3h / 2
};
extern ListMetrics listMetrics;
void initListMetrics();

class ChildWindow : public MdiChild {
public:
    ChildWindow(MdiFrame *frame, const std::string &title);

    // A click sends `command`, or the button's id when that is 0.
    void addButton(int id, const std::string &text, int command = 0);
    void grayCommand(int id);
    const std::vector<int> &grayedCommands() const { return grayed; }
    const std::vector<QPushButton *> &buttons() const { return buttonBar; }

    void setPositionText(const std::string &text);
    bool message(unsigned msg, uintptr_t wParam, intptr_t lParam) override;
    std::string statusText() const override;
    std::string positionText() const override;

    // Lays the window out for its client size now.
    void relayout();

protected:
    // The derived window's part of the layout: the client width and the height left above the
    // button bar.
    virtual void layoutBody(int width, int height) {}
    // A click on a button of the bar; by default the command of the button's id. A window whose
    // button ids are also menu commands with another meaning maps them here.
    virtual void buttonClicked(int id);

    QLabel *statusLine;
    QLabel *positionLabel;

private:
    std::vector<QPushButton *> buttonBar;
    std::vector<int> grayed;
};
