#pragma once
// The application object and its message loop: the idle action, the non-nesting pump, and the
// bookkeeping of handlers and modal loops that tells whether the program is idle.

#include <QDialog>
#include <functional>

class QApplication;
class Window;

class Application {
public:
    // Creates the Qt application (the glib dispatcher is switched off first: with it the idle
    // signal fires on every pass) with the program's font, and the automation channel when
    // NORVANE_AUTOMATION names a socket. The loop polls every watched frame device itself
    // (activity_wait.h) and takes its frames when it is readable.
    Application(int &argc, char **argv, const char *name);
    virtual ~Application();

    // Creates the main window (initMainWindow), runs the message loop until the main window has
    // closed, and gives the exit code.
    int run();

    static Application *instance();
    Window *mainWindow() const { return mainWindowPtr; }

    // The idle action runs whenever the main loop has nothing left to do, and also every
    // `pollMs` while the idle timer is on (the network delivers work without a UI event).
    void setIdleAction(std::function<void()> action) { idleAction = std::move(action); }
    void setIdleTimer(bool on, int pollMs = 20);

protected:
    virtual Window *initMainWindow() = 0;

private:
    void runIdle();
    QApplication *app;
    Window *mainWindowPtr = nullptr;
    std::function<void()> idleAction;
    class QTimer *idleTimer = nullptr;
};

// The collections' fatal error: a message box with the text, then exit code 212.
void installFatalHandler();

// Removes and dispatches every waiting message; returns at once when already pumping. Never blocks.
void pumpMessages();
bool pumping();

// The message loop of the Qt application polls the watched frame devices itself (on) or no
// longer (off). The application object turns it on.
void watchDevicesInLoop(bool on);

// Counts a command or message handler while it runs.
class HandlerScope {
public:
    HandlerScope();
    ~HandlerScope();
};

// Runs a dialog modally: the automation channel hears of the modal loop, and the owner is
// activated again afterwards. Gives the dialog's result.
int runModal(QDialog *dialog, Window *owner);

// True at the main loop's level with nothing in progress and nothing posted.
bool loopIdle();
// True while a modal dialog or message box waits for the user (no handler running inside it).
bool loopModalWaiting();

// Called when a modal loop starts (the automation channel answers a pending action).
void setModalStartHook(std::function<void()> hook);
std::function<void()> currentModalStartHook();

// Descriptors the stack's waits may wake on; they are withdrawn while a pump runs, because a
// refused (nested) pump would leave them readable and turn those waits into a spin.
void addPumpWakeFd(int fd);
void removePumpWakeFd(int fd);
