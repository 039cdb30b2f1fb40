/*
 * Turns the names in an automation request into live windows and controls, and judges whether a
 * user could act on them. Platform windows, message boxes and file dialogs are all brought into
 * the one Target form. A request goes through resolve() for its window, then controlFor() for a
 * control inside it, then reachable() before any input is sent. Nothing is stored between calls: a
 * Target holds plain pointers to live objects, so it is meant for use at once and not for keeping.
 */
#include "platform/win/automation_targets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "platform/win/common_dialogs.h"
#include "platform/win/display_text.h"
#include "platform/win/input_hold.h"
#include "platform/win/mdi.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"

namespace automation {

namespace {

Target fromWindow(Window *w)
{
    return {.window = w,
            .widget = w->widget(),
            .title = w->title(),
            .kind = windowKindName(w->kind()),
            .className = w->className()};
}

// The Target keeps the address of b, so b must be the list's own entry and outlive the Target.
Target fromBox(const OpenMessageBox &b)
{
    return {.widget = b.box, .title = b.caption, .kind = "messagebox", .className = "MessageBox", .box = &b};
}

Target fromFileDialog(const OpenFileDialog &d)
{
    return {.widget = d.dialog, .title = d.title, .kind = "dialog", .className = "FileDialog"};
}

// Message boxes and file dialogs are matched by their widget first, as they have no window object.
// When nothing matches, t is left as it was.
bool targetForWidget(QWidget *w, Target &t)
{
    for (const auto &b : openMessageBoxes())
        if (b.box == w) {
            t = fromBox(b);
            return true;
        }
    for (const auto &d : openFileDialogs())
        if (d.dialog == w) {
            t = fromFileDialog(d);
            return true;
        }
    if (Window *win = Window::fromWidget(w)) {
        t = fromWindow(win);
        return true;
    }
    return false;
}

} // namespace

MdiFrame *frameWindow()
{
    for (Window *w : Window::all())
        if (auto *f = dynamic_cast<MdiFrame *>(w))
            return f;
    return nullptr;
}

std::vector<Target> allTargets()
{
    std::vector<Target> out;
    // A window without a widget is left out. The order matters to resolve(), which searches from
    // the back: a file dialog wins over a message box or window of the same title.
    for (Window *w : Window::all())
        if (w->widget())
            out.push_back(fromWindow(w));
    for (const auto &b : openMessageBoxes())
        out.push_back(fromBox(b));
    for (const auto &d : openFileDialogs())
        out.push_back(fromFileDialog(d));
    return out;
}

bool activeTarget(Target &t)
{
    // A modal widget that is none of the known kinds does not end the search; the active window is
    // tried next.
    if (QWidget *m = QApplication::activeModalWidget())
        if (targetForWidget(m, t))
            return true;
    // When the program is in the background, or the active window is not a platform window, the
    // frame stands in.
    QWidget *a = QApplication::activeWindow();
    Window *w = a ? Window::fromWidget(a) : nullptr;
    MdiFrame *frame = frameWindow();
    if (!w)
        w = frame;
    // Applies to a frame found either way. Without an active child the frame itself is the target,
    // and a dialog is never swapped for a child.
    if (auto *f = dynamic_cast<MdiFrame *>(w))
        if (MdiChild *c = f->activeChild())
            w = c;
    if (!w)
        return false;
    t = fromWindow(w);
    return true;
}

bool resolve(const QJsonObject &req, Target &t, QString &error)
{
    // A missing or non-text field counts as "active". The three fixed words are tested before any
    // title, so a window titled "frame" cannot be reached by that title.
    QString name = req.value("window").toString("active");
    if (name == "active") {
        if (activeTarget(t))
            return true;
        error = "No window has the focus.";
        return false;
    }
    if (name == "modal") {
        QWidget *m = QApplication::activeModalWidget();
        if (m && targetForWidget(m, t))
            return true;
        error = "No modal dialog or message box is open.";
        return false;
    }
    if (name == "frame") {
        if (MdiFrame *f = frameWindow()) {
            t = fromWindow(f);
            return true;
        }
        error = "There is no frame window.";
        return false;
    }
    // The innermost window of that title wins (a later one is newer).
    std::vector<Target> all = allTargets();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (toDisplay(it->title) == name) {
            t = *it;
            return true;
        }
    // The frame also answers to its own title while a maximised child adds " - [child]".
    if (MdiFrame *f = frameWindow(); f && toDisplay(f->baseTitle()) == name) {
        t = fromWindow(f);
        return true;
    }
    error = "No window titled \"" + name + "\".";
    return false;
}

QWidget *controlFor(const Target &t, const QJsonValue &name, QString &error)
{
    QWidget *c = nullptr;
    // Buttons of a message box go by number only; a role is looked up only in a platform window. A
    // file dialog has neither box nor window, so every name fails for it.
    if (t.box && name.isDouble()) {
        for (QAbstractButton *b : t.box->box->buttons())
            if (controlId(b) == name.toInt())
                c = b;
    }
    if (t.window) {
        if (name.isDouble())
            c = findControl(t.window, name.toInt());
        else if (name.isString())
            c = findControlByRole(t.window, name.toString().toStdString());
    }
    if (!c)
        error = "No such control.";
    return c;
}

bool reachable(QWidget *w, QString &error)
{
    // The order of the tests decides which message is given when several apply. Qt's visible and
    // enabled states already take in the parent widgets, so a control on a hidden page fails here.
    if (!w->isVisible()) {
        error = "The control is not visible.";
        return false;
    }
    if (!w->isEnabled()) {
        error = "The control is disabled.";
        return false;
    }
    if (inputHeld(w)) {
        error = "The window is disabled.";
        return false;
    }
    // An MDI child is as disabled as its frame; dialogs are windows of their own.
    if (Window *win = Window::fromWidget(w))
        for (Window *p = win; p; p = p->kind() == WindowKind::mdi ? p->parent() : nullptr)
            if (!p->isEnabled()) {
                error = "The window is disabled.";
                return false;
            }
    // A widget inside the modal window passes; the modal must not block its own controls.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && w->window() != modal && !modal->isAncestorOf(w)) {
        error = "A modal dialog blocks the window.";
        return false;
    }
    return true;
}

} // namespace automation
