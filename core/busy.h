#pragma once
// The busy state around a long operation: the busy dialog (with Cancel when abortable) and the
// frame window disabled. Operations call the functions below; the window side installs the
// service that shows the dialog, so the engines never link a window.

#include <string>

class BusyService {
public:
    virtual ~BusyService() = default;
    virtual bool dialogOpen() const = 0;
    // Opens the dialog unless one is open, and disables the frame.
    virtual void show(const std::string &text, bool abortable) = 0;
    // As show without Cancel, for an operation that is usually over at once: the dialog opens
    // and the frame is disabled only once it has run for `delayMs`; until then the frame takes no
    // input. The default shows at once.
    virtual void showAfter(const std::string &text, int delayMs)
    {
        (void)delayMs;
        show(text, false);
    }
    // Re-enables the frame if it was enabled before, and closes the dialog.
    virtual void hide() = 0;
    virtual void setCaption(const std::string &text) = 0;
    virtual void disableFrame() = 0;
};

// None installed (no windows: the tools, the protocol tests): an operation runs as it is.
void setBusyService(BusyService *service);

// Opens the busy dialog (with a Cancel button when abortable) unless one is open, and disables
// the frame window. The caption is the text.
void showBusy(const std::string &text, bool abortable);
// The busy state of showBusy without Cancel for an operation that is usually over in a moment
// (loading one article): the frame takes no input from the start, but the dialog opens and the
// frame grays only when the operation is still running after busyDelayMs. A dialog that flashed
// up and vanished for every article read would cost more than the reading.
void showBusyAfterDelay(const std::string &text);
constexpr int busyDelayMs = 300;
// Re-enables the frame window if it was enabled before, and closes the busy dialog.
void hideBusy();
void setBusyCaption(const std::string &text);
// The frame-disabling half of showBusy, without a dialog; hideBusy undoes it.
void disableFrame();

// False from the opening of each busy dialog; set only by the Cancel button of the abortable one.
extern bool abortRequested;
