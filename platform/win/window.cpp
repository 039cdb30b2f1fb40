/*
 * Keeps one list of the live windows and routes commands, notifications and messages to them. A
 * Window enters the list when constructed and leaves it when destroyed. Lookups by handle or
 * widget check that list, so a window that is gone gives null rather than a stale pointer.
 * Commands climb the parent chain, while notifications and messages go to a single window. Posted
 * messages carry only a handle through Qt's event queue, and one receiver resolves it on delivery.
 * The list has no lock, so windows must be created, looked up and destroyed on the GUI thread.
 */
#include "platform/win/window.h"

#include <QApplication>
#include <QEvent>
#include <QMdiSubWindow>
#include <QMutex>
#include <algorithm>
#include <atomic>
#include <map>

#include "platform/win/display_text.h"
#include "platform/win/event_loop.h"

const char *windowKindName(WindowKind kind)
{
    switch (kind) {
    case WindowKind::frame: return "frame";
    case WindowKind::mdi: return "mdi";
    case WindowKind::dialog: return "dialog";
    case WindowKind::messagebox: return "messagebox";
    case WindowKind::busy: return "busy";
    case WindowKind::console: return "console";
    case WindowKind::help: return "help";
    }
    return "dialog";
}

namespace {
// Built on first use, so it is ready whatever the order of static initialisation. New windows go
// at the end, which gives children() its creation order.
std::vector<Window *> &registry()
{
    static std::vector<Window *> r;
    return r;
}
// Starts at 1 because target 0 marks a message for the application itself.
WindowHandle nextHandle = 1;
std::atomic<int> pendingPosts{0};

const char *idProperty = "norvaneControlId";
const char *roleProperty = "norvaneControlRole";
const char *windowProperty = "norvaneWindow";

// Empty until setThreadMessageHandler runs, so the receiver tests it before the call.
std::function<void(unsigned, uintptr_t, intptr_t)> &threadHandler()
{
    static std::function<void(unsigned, uintptr_t, intptr_t)> h;
    return h;
}

// Posted messages travel as events to one receiver on the GUI thread, which finds the window by
// its handle when the event arrives (the window may be gone by then).
class PostedMessage : public QEvent {
public:
    // The static keeps one registered number for the whole process; a second registration would
    // give a type the receiver does not recognise.
    static QEvent::Type eventType()
    {
        static int t = QEvent::registerEventType();
        return static_cast<QEvent::Type>(t);
    }
    PostedMessage(WindowHandle h, unsigned m, uintptr_t w, intptr_t l)
        : QEvent(eventType()), target(h), msg(m), wParam(w), lParam(l)
    {
    }
    WindowHandle target;
    unsigned msg;
    uintptr_t wParam;
    intptr_t lParam;
};

class MessageReceiver : public QObject {
public:
    bool event(QEvent *e) override
    {
        if (e->type() != PostedMessage::eventType())
            return QObject::event(e);
        auto *m = static_cast<PostedMessage *>(e);
        // Counted off before the handler runs, so a handler that asks for the pending count does
        // not see its own message.
        --pendingPosts;
        if (m->target == 0) {
            if (threadHandler())
                threadHandler()(m->msg, m->wParam, m->lParam);
            return true;
        }
        // A handle that no longer resolves ends the message here; it still counts as delivered.
        if (Window *w = Window::fromHandle(m->target))
            sendMessage(w, m->msg, m->wParam, m->lParam);
        return true;
    }
};

MessageReceiver *receiver()
{
    // Created on the GUI thread by the first window.
    static MessageReceiver *r = new MessageReceiver;
    return r;
}
} // namespace

Window::Window(Window *parent) : handleValue(nextHandle++), parentWindow(parent)
{
    receiver();
    registry().push_back(this);
}

// Leaves the list first, so lookups during the teardown no longer find this window. Children are
// not deleted: they lose their parent, and their commands stop climbing there. The QPointer is
// null when Qt has already deleted the widget, which prevents a second delete.
Window::~Window()
{
    auto &r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    for (Window *w : r)
        if (w->parentWindow == this)
            w->parentWindow = nullptr;
    if (widgetPtr) {
        widgetPtr->setProperty(windowProperty, QVariant());
        delete widgetPtr.data();
    }
}

std::vector<Window *> Window::children() const
{
    std::vector<Window *> out;
    for (Window *w : registry())
        if (w->parentWindow == this)
            out.push_back(w);
    return out;
}

std::string Window::className() const { return widget() ? widget()->metaObject()->className() : ""; }

// Stores this object's address on the widget as an integer; fromWidget reads it back and checks it
// against the list.
void Window::attach(QWidget *w)
{
    widgetPtr = w;
    w->setProperty(windowProperty, QVariant::fromValue<qulonglong>(reinterpret_cast<uintptr_t>(this)));
}

std::string Window::title() const { return widget() ? fromDisplay(widget()->windowTitle()) : ""; }
void Window::setTitle(const std::string &text)
{
    if (widget())
        widget()->setWindowTitle(toDisplay(text));
}

void Window::closeRequest()
{
    if (widget())
        widget()->close();
}

bool Window::isEnabled() const { return widget() && widget()->isEnabled(); }
void Window::enable(bool on)
{
    if (widget())
        widget()->setEnabled(on);
}

void Window::show(int showCommand)
{
    QWidget *w = widget();
    if (!w)
        return;
    switch (showCommand) {
    case SW_HIDE: w->hide(); break;
    case SW_SHOWMINIMIZED: w->showMinimized(); break;
    case SW_SHOWMAXIMIZED: w->showMaximized(); break;
    // SW_SHOWNORMAL and numbers not listed above both end up here.
    default: w->showNormal(); break;
    }
}

Window *Window::fromHandle(WindowHandle h)
{
    for (Window *w : registry())
        if (w->handleValue == h)
            return w;
    return nullptr;
}

// Climbs from the widget through its parents. The stored address is only compared with the live
// windows, not dereferenced, and when it matches none of them the climb goes on.
Window *Window::fromWidget(const QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        QVariant v = w->property(windowProperty);
        if (v.isValid()) {
            auto *win = reinterpret_cast<Window *>(static_cast<uintptr_t>(v.toULongLong()));
            for (Window *r : registry())
                if (r == win)
                    return win;
        }
    }
    return nullptr;
}

// Returns a copy, so a caller may open or close windows while walking it, but pointers to windows
// destroyed meanwhile stay in the copy.
std::vector<Window *> Window::all() { return registry(); }

void setControlId(QWidget *control, int id) { control->setProperty(idProperty, id); }
void setControlRole(QWidget *control, const char *role) { control->setProperty(roleProperty, QString(role)); }

int controlId(const QWidget *control)
{
    QVariant v = control->property(idProperty);
    return v.isValid() ? v.toInt() : -1;
}

std::string controlRole(const QWidget *control)
{
    QVariant v = control->property(roleProperty);
    return v.isValid() ? v.toString().toStdString() : std::string();
}

// findChildren descends through all levels, so the fromWidget test drops controls that belong to
// another window nested inside this one. Id 0 is a valid id here.
std::vector<QWidget *> controlsOf(const Window *w)
{
    std::vector<QWidget *> out;
    if (!w || !w->widget())
        return out;
    for (QWidget *c : w->widget()->findChildren<QWidget *>())
        if ((controlId(c) >= 0 || !controlRole(c).empty()) && Window::fromWidget(c) == w)
            out.push_back(c);
    return out;
}

QWidget *findControl(const Window *w, int id)
{
    if (!w || !w->widget())
        return nullptr;
    // A negative id is also what controlId gives for a widget without one. Going through
    // controlsOf leaves out plain widgets, so -1 finds the first control that has only a role.
    // This path does not use the kept control.
    if (id < 0) {
        for (QWidget *c : controlsOf(w))
            if (controlId(c) == id)
                return c;
        return nullptr;
    }
    // Handlers look up the same control again and again (a key repeated, a dialog's fields read
    // one by one); the last one found is kept while it lives, has that id and stays this window's.
    if (QWidget *c = w->foundControl.data(); c && w->foundId == id && controlId(c) == id && Window::fromWidget(c) == w)
        return c;
    for (QWidget *c : w->widget()->findChildren<QWidget *>())
        if (controlId(c) == id && Window::fromWidget(c) == w) {
            // Only a hit is stored; a failed search leaves the earlier control in place.
            w->foundId = id;
            w->foundControl = c;
            return c;
        }
    return nullptr;
}

QWidget *findControlByRole(const Window *w, const std::string &role)
{
    for (QWidget *c : controlsOf(w))
        if (controlRole(c) == role)
            return c;
    return nullptr;
}

// A modal dialog takes precedence over the active top-level window. The result is also null when
// the widget belongs to no Window.
Window *activeWindow()
{
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    return w ? Window::fromWidget(w) : nullptr;
}

// The parent is read after command() returns, so a handler that destroys its own window must
// return true to end the climb.
bool dispatchCommand(Window *target, int id)
{
    HandlerScope scope;
    for (Window *w = target; w; w = w->parent())
        if (w->command(id))
            return true;
    return false;
}

// Unlike a command, an unhandled notification is not offered to the parents.
bool dispatchNotify(Window *target, int controlId, int code)
{
    if (!target)
        return false;
    HandlerScope scope;
    return target->notify(controlId, code);
}

// False means either a null target or a message the window did not handle.
bool sendMessage(Window *target, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    if (!target)
        return false;
    HandlerScope scope;
    return target->message(msg, wParam, lParam);
}

void postMessage(WindowHandle target, unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    // Counted before posting; otherwise the GUI thread could deliver the message and take the
    // count down first. Qt owns the event once it is posted and deletes it.
    ++pendingPosts;
    QCoreApplication::postEvent(receiver(), new PostedMessage(target, msg, wParam, lParam));
}

// A QObject lives in the thread that creates it and gets its events there, so this has to run on
// the GUI thread before another thread posts.
void initPostedMessages() { receiver(); }

void postThreadMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) { postMessage(0, msg, wParam, lParam); }

// There is one handler; a new one replaces the last.
void setThreadMessageHandler(std::function<void(unsigned, uintptr_t, intptr_t)> handler)
{
    threadHandler() = std::move(handler);
}

int postedMessagesPending() { return pendingPosts.load(); }

// Names are never removed, so the map's size gives the next free number: the first name gets
// 0xC000, the second 0xC001. The lock lets several threads register names.
unsigned registerWindowMessage(const std::string &name)
{
    static QMutex lock;
    static std::map<std::string, unsigned> names;
    QMutexLocker g(&lock);
    auto it = names.find(name);
    if (it != names.end())
        return it->second;
    unsigned id = 0xC000 + static_cast<unsigned>(names.size());
    names[name] = id;
    return id;
}

void getWindowPlacement(const Window *w, int16_t p[10])
{
    QWidget *q = w ? w->widget() : nullptr;
    // A maximised or minimised window reports its normal rectangle, so the size to restore is not
    // lost. If Qt has none, the current geometry is used. A null window gives zeros for the
    // rectangle.
    QRect r = q ? (q->isMaximized() || q->isMinimized() ? q->normalGeometry() : q->geometry()) : QRect();
    if (q && r.isEmpty())
        r = q->geometry();
    int16_t show = !q ? SW_SHOWNORMAL : q->isMinimized() ? SW_SHOWMINIMIZED
                                      : q->isMaximized() ? SW_SHOWMAXIMIZED
                                                         : SW_SHOWNORMAL;
    // Right and bottom are left + width and top + height, not QRect::right(), which is one less.
    // With left 10 and width 300 the right edge is 310, and setWindowPlacement gets 310 - 10 = 300
    // back.
    int16_t v[10] = {0, show, -1, -1, -1, -1, static_cast<int16_t>(r.left()), static_cast<int16_t>(r.top()),
                     static_cast<int16_t>(r.left() + r.width()), static_cast<int16_t>(r.top() + r.height())};
    for (int i = 0; i < 10; ++i)
        p[i] = v[i];
}

// Applies only the normal rectangle, entries 6 to 9; the show command in p[1] is left to the
// caller.
void setWindowPlacement(Window *w, const int16_t p[10])
{
    QWidget *q = w ? w->widget() : nullptr;
    if (!q)
        return;
    int width = p[8] - p[6], height = p[9] - p[7];
    // An empty or inverted rectangle, such as the zeros saved for a null window, leaves the
    // geometry as it is.
    if (width > 0 && height > 0)
        q->setGeometry(p[6], p[7], width, height);
}
