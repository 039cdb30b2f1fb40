#pragma once
// Window objects of the platform: each wraps a Qt widget and receives commands (menu, accelerator
// and control ids) and messages by number through virtual handlers, as the system's windows expect.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr unsigned WM_USER = 0x0400;

// Show commands of the window placement.
enum ShowCommand : int16_t { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3 };

// Notification codes of controls.
enum NotifyCode : int {
    BN_CLICKED = 0,
    LBN_SELCHANGE = 1,
    LBN_DBLCLK = 2,
    EN_CHANGE = 0x0300,
};

enum class WindowKind { frame, mdi, dialog, messagebox, busy, console, help };
const char *windowKindName(WindowKind kind);

using WindowHandle = int;

class Window {
public:
    explicit Window(Window *parent = nullptr);
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;
    virtual ~Window();

    WindowHandle handle() const { return handleValue; }
    Window *parent() const { return parentWindow; }
    std::vector<Window *> children() const;  // windows whose parent is this one, in creation order

    // The widget that is the window on screen (for an MDI child its sub-window).
    QWidget *widget() const { return widgetPtr.data(); }
    virtual WindowKind kind() const = 0;
    // Qt class shown to the automation channel.
    virtual std::string className() const;

    std::string title() const;
    void setTitle(const std::string &text);

    // A command by number. True when this window handled it; otherwise it goes on to the parent.
    virtual bool command(int id) { return false; }
    // A control's notification (LBN_SELCHANGE, EN_CHANGE...); true when handled. Button clicks
    // arrive as commands.
    virtual bool notify(int controlId, int code) { return false; }
    // A message by number; true when handled.
    virtual bool message(unsigned msg, uintptr_t wParam, intptr_t lParam) { return false; }
    // The close query; false keeps the window open.
    virtual bool canClose() { return true; }
    // The close request a system menu sends.
    virtual void closeRequest();

    virtual bool isEnabled() const;
    virtual void enable(bool on);
    void show(int showCommand);

    // The window's status line and position label, when it has them.
    virtual std::string statusText() const { return {}; }
    virtual std::string positionText() const { return {}; }

    static Window *fromHandle(WindowHandle h);
    // The window that owns the widget (the widget or its nearest ancestor), or null.
    static Window *fromWidget(const QWidget *w);
    static std::vector<Window *> all();

protected:
    void attach(QWidget *w);

private:
    friend QWidget *findControl(const Window *w, int id);
    WindowHandle handleValue;
    Window *parentWindow;
    QPointer<QWidget> widgetPtr;
    // The control last found for an id, checked again before it is used.
    mutable int foundId = -1;
    mutable QPointer<QWidget> foundControl;
};

// Controls are child widgets with a numeric id (or a role for the few without one).
void setControlId(QWidget *control, int id);
void setControlRole(QWidget *control, const char *role);
int controlId(const QWidget *control);      // -1 when none
std::string controlRole(const QWidget *control);
QWidget *findControl(const Window *w, int id);
QWidget *findControlByRole(const Window *w, const std::string &role);
std::vector<QWidget *> controlsOf(const Window *w);

// The window that has the focus (the active top-level window), or null.
Window *activeWindow();

// Offers the command to the window and then to each of its parents until one handles it.
bool dispatchCommand(Window *target, int id);

// Sends a control's notification to its window.
bool dispatchNotify(Window *target, int controlId, int code);

// Runs the message handler at once (the system's SendMessage).
bool sendMessage(Window *target, unsigned msg, uintptr_t wParam = 0, intptr_t lParam = 0);
// Queues the message; its handler runs from the event loop. Safe from any thread. False when the
// window no longer exists when the message is delivered is not reported: the message is dropped.
void postMessage(WindowHandle target, unsigned msg, uintptr_t wParam = 0, intptr_t lParam = 0);
// Queues a message for the application itself (no window): it wakes the GUI loop, and at the
// main loop's level the idle action runs. Safe from any thread, e.g. a frame driver's receiver.
void postThreadMessage(unsigned msg, uintptr_t wParam = 0, intptr_t lParam = 0);
// Creates the queue's receiver on the GUI thread; the application object calls it first.
void initPostedMessages();
void setThreadMessageHandler(std::function<void(unsigned, uintptr_t, intptr_t)> handler);
// A message number private to the process for the name; the same name gives the same number.
unsigned registerWindowMessage(const std::string &name);
// Messages posted and not yet delivered.
int postedMessagesPending();

// Window placement in the order of the win-posn setting: flags, show command, minimised x, y,
// maximised x, y, normal left, top, right, bottom.
void getWindowPlacement(const Window *w, int16_t placement[10]);
void setWindowPlacement(Window *w, const int16_t placement[10]);
