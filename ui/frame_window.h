#pragma once
// The frame window: the MDI frame "Norvane News Reader" with the menu "News_menu" and the
// accelerators "accelerators_1", the program-level commands, the status and error hooks, the
// deferred start and the close query that shuts the program down.

#include <string>

#include "platform/win/mdi.h"

class MailWindow;
class NewsWindow;

constexpr unsigned WM_STATUS_TEXT = WM_USER + 100;  // lParam: the zero-terminated text
constexpr unsigned WM_DEFERRED_START = WM_USER + 200;

class FrameWindow : public MdiFrame {
public:
    FrameWindow();
    ~FrameWindow() override;

    // Places and shows the frame, then posts itself the deferred start.
    void showAndStart();

    bool command(int id) override;
    bool message(unsigned msg, uintptr_t wParam, intptr_t lParam) override;
    bool canClose() override;

    // Runs inside the first message loop.
    void deferredStart();
    void aboutBox();

    NewsWindow *newsWindow = nullptr;
    MailWindow *mailWindow = nullptr;

protected:
    void childActivated(MdiChild *child) override;

private:
    bool shutDownDone = false;
};

// The text of the about box.
std::string aboutText();
