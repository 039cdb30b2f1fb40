// The channel's operations that act as a user would: commands, clicks, list selections, keys and
// typing, edit texts, dialog buttons, the file and font dialogs, closing windows and quitting.
// Input goes to the QWindow the way real input does, so a modal window blocks it as it blocks a
// user.

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>
#include <QWindow>
#include <vector>

#include "platform/win/automation.h"
#include "platform/win/automation_ops.h"
#include "platform/win/automation_targets.h"
#include "platform/win/common_dialogs.h"
#include "platform/win/display_text.h"
#include "platform/win/font_dialog.h"
#include "platform/win/input_hold.h"
#include "platform/win/mdi.h"
#include "platform/win/list_box.h"
#include "platform/win/message_box.h"
#include "platform/win/text_view.h"
#include "platform/win/window.h"

QT_BEGIN_NAMESPACE
// Qt's own entry points for synthetic input that goes the way of real input (modality and
// shortcuts included); exported by QtGui for its test library.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow *window, const QPointF &local, const QPointF &global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow *w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString &text, bool autorep, ushort count);
QT_END_NAMESPACE

using namespace automation;

namespace {

// Zero stands for "no exit command set"; quitOp tests for it before it promises to quit.
int quitCommand = 0;

const QJsonObject okReply{{"ok", true}};

QWindow *windowOf(QWidget *w)
{
    // Only a top-level widget is sure to have a QWindow of its own, and a widget that was never
    // made native has none yet. winId() forces its creation. The result can still be null, so
    // callers test it.
    QWidget *top = w->window();
    if (!top->windowHandle())
        top->winId();
    return top->windowHandle();
}

// Qt takes two presses at one place within its double-click interval for a double click. Each
// click is therefore stamped past that interval after the one before, and the second press of a
// double click just after the first.
ulong pressStamp(bool secondOfPair)
{
    // One count serves all clicks and is not tied to the clock. With an interval of 400 ms a first
    // click is stamped 401, the second press of its pair 402, and the next separate click 803,
    // which is too late to pair with 402.
    static ulong stamp = 0;
    stamp += secondOfPair ? 1 : ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval()) + 1;
    return stamp;
}

// Clicks the left button at a point given in w's own coordinates. When w's top-level has no
// QWindow nothing is sent, and the caller is not told.
void mouseClick(QWidget *w, QPoint local, bool doubleClick = false, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWindow *win = windowOf(w);
    if (!win)
        return;
    // The event is handed to the top-level's QWindow, and Qt finds the widget under the point by
    // itself. The point must therefore be in the top-level's coordinates, and a widget lying over
    // w there would get the click instead.
    QPoint inWindow = w->mapTo(w->window(), local);
    QPointF global = win->mapToGlobal(inWindow);
    // A handler run by the press or the release may close and delete the window. The guard then
    // turns null, and the release or second press still due is dropped instead of going to a dead
    // pointer.
    QPointer<QWindow> guard(win);
    // Qt makes the second press of a pair a double click itself: one more would be a second one.
    int clicks = doubleClick ? 2 : 1;
    ulong stamp = 0;
    for (int i = 0; i < clicks && guard; ++i) {
        stamp = pressStamp(i > 0);
        // The state argument gives the buttons held after the event: left for the press, none for
        // the release. Both halves of one click share a stamp.
        qt_handleMouseEvent(win, inWindow, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, mods,
                            stamp);
        if (guard)
            qt_handleMouseEvent(win, inWindow, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, mods,
                                stamp);
    }
}

// A key of 0 means none was found. parseKey takes it as "still looking", while strokeFor lets it
// stand for characters that are carried by the text alone.
struct KeyStroke {
    int key = 0;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    QString text;
};

// Reads names such as "Ctrl+Shift+F5". The caller must pass a fresh KeyStroke, because modifiers
// are added to those already there and a key other than 0 ends the search. On false, k may be
// partly filled.
bool parseKey(const QString &name, KeyStroke &k)
{
    // The last part is the key and all before it are modifiers. An empty name still gives one
    // empty part, so takeLast() has something to take, and the name fails further down as an
    // unknown key.
    QStringList parts = name.split('+');
    QString base = parts.takeLast();
    for (const QString &m : parts) {
        if (m == "Ctrl")
            k.mods |= Qt::ControlModifier;
        else if (m == "Shift")
            k.mods |= Qt::ShiftModifier;
        else if (m == "Alt")
            k.mods |= Qt::AltModifier;
        else
            return false;
    }
    static const std::pair<const char *, int> named[] = {
        {"Enter", Qt::Key_Return}, {"Escape", Qt::Key_Escape}, {"Tab", Qt::Key_Tab},   {"Insert", Qt::Key_Insert},
        {"Delete", Qt::Key_Delete}, {"Home", Qt::Key_Home},    {"End", Qt::Key_End},   {"PageUp", Qt::Key_PageUp},
        {"PageDown", Qt::Key_PageDown}, {"Up", Qt::Key_Up},    {"Down", Qt::Key_Down}, {"Left", Qt::Key_Left},
        {"Right", Qt::Key_Right}, {"Space", Qt::Key_Space}, {"Backspace", Qt::Key_Backspace}};
    for (const auto &[n, key] : named)
        if (base == n)
            k.key = key;
    // "F12" gives n = 12 and so Key_F1 + 11, which is Key_F12. "F13" and "F0" leave the key at 0
    // and are refused. A lone "F" is too short for this branch and is read as the letter below.
    if (!k.key && base.size() >= 2 && base[0] == 'F') {
        bool ok = false;
        int n = base.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 12)
            k.key = Qt::Key_F1 + n - 1;
    }
    // Case does not matter here: "a" and "A" both give Key_A without Shift. A capital has to be
    // asked for as "Shift+A".
    if (!k.key && base.size() == 1) {
        QChar c = base[0].toUpper();
        if (c >= 'A' && c <= 'Z')
            k.key = Qt::Key_A + (c.unicode() - 'A');
        else if (c >= '0' && c <= '9')
            k.key = Qt::Key_0 + (c.unicode() - '0');
    }
    if (!k.key)
        return false;
    // Qt reports Shift+Tab as a key of its own, and focus handling looks for that one. The swap
    // comes before the text is chosen, so a back tab carries no tab character.
    if (k.key == Qt::Key_Tab && (k.mods & Qt::ShiftModifier))
        k.key = Qt::Key_Backtab;
    // Edit widgets insert the text of a key event, not its key code, so the text must match what a
    // keyboard would send. Qt's letter keys have the codes of the capitals: Ctrl+C gives 67 - 65 +
    // 1 = 3, plain A gives 65 + 32 = 97, "a", and Shift+A stays 65.
    if (k.key == Qt::Key_Return)
        k.text = "\r";
    else if (k.key == Qt::Key_Tab)
        k.text = "\t";
    else if (k.key == Qt::Key_Escape)
        k.text = QString(QChar(27));
    else if (k.key >= Qt::Key_A && k.key <= Qt::Key_Z && (k.mods & Qt::ControlModifier))
        k.text = QString(QChar(k.key - Qt::Key_A + 1));
    else if (k.key >= Qt::Key_A && k.key <= Qt::Key_Z && !(k.mods & Qt::AltModifier))
        k.text = QString(QChar((k.mods & Qt::ShiftModifier) ? k.key : k.key + 32));
    return true;
}

// The key a keyboard sends for one typed character.
KeyStroke strokeFor(QChar ch)
{
    // The text is set first for every character, so even one without a key code below still
    // reaches an edit widget.
    KeyStroke k;
    k.text = QString(ch);
    ushort u = ch.unicode();
    // Either line end counts as the Return key, whose text is a carriage return as in parseKey.
    if (ch == '\n' || ch == '\r') {
        k.key = Qt::Key_Return;
        k.text = "\r";
    } else if (ch == '\t') {
        k.key = Qt::Key_Tab;
    } else if (u >= 'a' && u <= 'z') {
        // The key is the same for both cases of a letter and only Shift tells them apart: "c"
        // gives Key_A + 2 with no modifier, "C" gives Key_A + 2 with Shift.
        k.key = Qt::Key_A + (u - 'a');
    } else if (u >= 'A' && u <= 'Z') {
        k.key = Qt::Key_A + (u - 'A');
        k.mods = Qt::ShiftModifier;
    } else if (u < 0x100) {
        // Qt's codes for printable ASCII keys equal the character codes, so "!" (0x21) is
        // Key_Exclam. From 0x100 on the key stays 0.
        k.key = u;
    }
    return k;
}

void sendKey(QWindow *win, const KeyStroke &k)
{
    // The press alone can close the window, as Escape does in a dialog, so the release is sent
    // only while the window still exists.
    QPointer<QWindow> guard(win);
    qt_handleKeyEvent(win, QEvent::KeyPress, k.key, k.mods, k.text, false, 1);
    if (guard)
        qt_handleKeyEvent(win, QEvent::KeyRelease, k.key, k.mods, k.text, false, 1);
}

// The control the request names, when a user could reach it now. Keys and typing may name only
// the window; every other input needs a control.
QWidget *reachableControl(const QJsonObject &req, bool windowWillDo, Target &t, QString &error)
{
    // Every null return leaves a message in error. The target is resolved first and t stays filled
    // for the caller, which can then tell a named control from the window itself.
    if (!resolve(req, t, error))
        return nullptr;
    QWidget *c = nullptr;
    if (req.contains("control")) {
        c = controlFor(t, req.value("control"), error);
        if (!c)
            return nullptr;
    } else if (windowWillDo) {
        c = t.widget;
    } else {
        error = "The request names no control.";
        return nullptr;
    }
    // This check also covers a bare window, so keys cannot be sent to a window that is hidden,
    // disabled or behind a modal one.
    return reachable(c, error) ? c : nullptr;
}

// The control the request names, when a user could reach it now and it is of that kind.
template <typename T> T *reachableAs(const QJsonObject &req, const char *otherKind, QString &error)
{
    Target t;
    QWidget *c = reachableControl(req, false, t, error);
    if (!c)
        return nullptr;
    // The kind is tested last, so a disabled control of the wrong kind is reported as disabled.
    // otherKind is the whole message for the wrong kind.
    auto *typed = dynamic_cast<T *>(c);
    if (!typed)
        error = otherKind;
    return typed;
}

// Where the keys of a request go: the control it names (or its window) takes the focus, as a
// user's click would give it, and the keys go to that control's window.
QWindow *keyboardFor(const QJsonObject &req, QString &error)
{
    Target t;
    QWidget *c = reachableControl(req, true, t, error);
    if (!c)
        return nullptr;
    // The window is looked up before the focus is touched, so a request that fails here leaves the
    // focus where it was.
    QWindow *win = windowOf(c);
    if (!win) {
        error = "The window is not on screen.";
        return nullptr;
    }
    // A request that names only the window keeps the present focus, so its keys go on to the
    // control that has it. A control that takes no focus is left alone too.
    if (c != t.widget && c->focusPolicy() != Qt::NoFocus)
        c->setFocus(Qt::OtherFocusReason);
    return win;
}

// Clicks the list entries one by one, the later ones with Ctrl held (a double click each for
// activate).
QJsonObject clickListEntries(OpCall &call, bool activate)
{
    QString e;
    auto *l = reachableAs<QListView>(call.request, "The control is not a list box.", e);
    if (!l)
        return errorReply(e);
    // This has to come before the model is read, since the row search and the range check below
    // rely on what the list holds after it.
    if (auto *box = dynamic_cast<ListBox *>(l))
        box->flush();
    QAbstractItemModel *model = l->model();
    const QJsonObject &req = call.request;
    std::vector<int> rows;
    // Only the first of these fields that is present counts: "index" wins over "indices", and
    // "indices" over "text".
    if (req.contains("index"))
        rows.push_back(req.value("index").toInt());
    else if (req.contains("indices"))
        for (const QJsonValue &v : req.value("indices").toArray())
            rows.push_back(v.toInt());
    else if (req.contains("text")) {
        // The search starts at the top and stops at one hit, so of several entries with the same
        // text the first is taken.
        QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, req.value("text").toString(), 1,
                                             Qt::MatchExactly);
        if (found.isEmpty())
            return errorReply("No entry has that text.");
        rows.push_back(found.first().row());
    }
    if (rows.empty())
        return errorReply("The request names no entry.");
    // The range is tested just before each click because the click before may have changed the
    // list. With indices 0 and 99 in a list of ten, entry 0 has already been clicked when the
    // error is returned.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] < 0 || rows[i] >= model->rowCount())
            return errorReply("The index is outside the list.");
        QModelIndex item = model->index(rows[i], 0);
        // An entry outside the view has no place to click, so the scrolling must come before its
        // rectangle is read. That rectangle is in viewport coordinates, which is why the viewport
        // is clicked and not the list.
        l->scrollTo(item);
        QPoint at = l->visualRect(item).center();
        QWidget *vp = l->viewport();
        // For a selection of 2 and 5 the plain click on 2 drops the old selection and the Ctrl
        // click on 5 adds to it. Without Ctrl only 5 would stay selected.
        if (activate)
            mouseClick(vp, at, true);
        else
            mouseClick(vp, at, false, i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    }
    return okReply;
}

} // namespace

// Must be called with an id other than 0 before quitOp can work; 0 takes the command away again.
void setAutomationQuitCommand(int id) { quitCommand = id; }

namespace automation {

// The command is dispatched straight to its target with no menu opened and no event sent. Qt
// therefore cannot hold it back, and the checks here do by hand what would stop a user at the
// menu.
QJsonObject commandOp(OpCall &call)
{
    const QJsonObject &req = call.request;
    MdiFrame *f = frameWindow();
    if (!f)
        return errorReply("There is no frame window.");
    int id = req.value("id").toInt(-1);
    Window *target = f->commandTarget();
    if (req.contains("window")) {
        Target t;
        QString e;
        if (!resolve(req, t, e))
            return errorReply(e);
        if (!t.window)
            return errorReply("That window takes no commands.");
        target = t.window;
    }
    // A target inside the modal dialog itself passes, so a dialog's own commands can be sent while
    // it is open.
    if (QWidget *m = QApplication::activeModalWidget(); m && target->widget() && target->widget()->window() != m)
        return errorReply("A modal dialog blocks the window.");
    // A disabled frame takes its MDI children with it. A target of another kind, such as a dialog,
    // has a window of its own and may still be commanded.
    if ((!f->isEnabled() || inputHeld(f->widget())) && (target == f || target->kind() == WindowKind::mdi))
        return errorReply("The frame window is disabled.");
    // Only ids found in the frame's menu can be refused as grayed; an id that is not there goes on
    // to the target.
    if (f->menu() && f->menu()->hasItem(id) && !f->menu()->isEnabled(id))
        return errorReply("The command is grayed.");
    dispatchCommand(target, id);
    return okReply;
}

QJsonObject clickOp(OpCall &call)
{
    Target t;
    QString e;
    QWidget *c = reachableControl(call.request, false, t, e);
    if (!c)
        return errorReply(e);
    if (!qobject_cast<QAbstractButton *>(c))
        return errorReply("The control is not a button.");
    // The middle of the button is clicked with a real press and release, so the button goes down
    // and up as under a mouse.
    mouseClick(c, c->rect().center());
    return okReply;
}

// Single clicks, so the entries end up selected together where the list allows more than one.
QJsonObject selectOp(OpCall &call) { return clickListEntries(call, false); }

QJsonObject dragOp(OpCall &call)
{
    QString e;
    auto *v = reachableAs<TextView>(call.request, "The control is not a viewer.", e);
    if (!v)
        return errorReply(e);
    // A request gives [line, column], but TextPosition is filled the other way round: [12, 3]
    // becomes {3, 12}.
    auto position = [](const QJsonValue &value, TextPosition &p) {
        QJsonArray a = value.toArray();
        if (a.size() != 2)
            return false;
        p = {a[1].toInt(), a[0].toInt()};
        return true;
    };
    TextPosition from, to;
    if (!position(call.request.value("from"), from))
        return errorReply("The drag needs \"from\" as [line, column].");
    // Without "to" the drag ends where it began, which makes it a plain click at that position.
    if (!call.request.contains("to"))
        to = from;
    else if (!position(call.request.value("to"), to))
        return errorReply("The drag needs \"to\" as [line, column].");
    QPoint a, b;
    // Both ends are turned into points before anything is sent, so a failed drag leaves the viewer
    // untouched. Nothing is scrolled: both must already be on the visible page.
    if (!v->pointOf(from, a) || !v->pointOf(to, b))
        return errorReply("The text position is not on the visible page.");
    QWidget *vp = v->viewport();
    QWindow *win = windowOf(vp);
    if (!win)
        return errorReply("The window is not on screen.");
    QPointer<QWindow> guard(win);
    auto send = [&](QPoint local, Qt::MouseButtons state, QEvent::Type type) {
        if (!guard)
            return;
        QPoint inWindow = vp->mapTo(vp->window(), local);
        qt_handleMouseEvent(win, inWindow, win->mapToGlobal(inWindow), state, Qt::LeftButton, type,
                            Qt::NoModifier, 0);
    };
    // The order matters: the press fixes the start, one move with the button held stretches to the
    // end, and the release finishes there. The viewer sees no points in between.
    send(a, Qt::LeftButton, QEvent::MouseButtonPress);
    send(b, Qt::LeftButton, QEvent::MouseMove);
    send(b, Qt::NoButton, QEvent::MouseButtonRelease);
    return okReply;
}

// Each entry gets a double click of its own without Ctrl, so several indices are activated one
// after another.
QJsonObject activateOp(OpCall &call) { return clickListEntries(call, true); }

// A combination such as "Ctrl+F4" is sent as one key with its modifiers set; the modifier keys get
// no events of their own.
QJsonObject keyOp(OpCall &call)
{
    QString e;
    QWindow *win = keyboardFor(call.request, e);
    if (!win)
        return errorReply(e);
    KeyStroke k;
    if (!parseKey(call.request.value("key").toString(), k))
        return errorReply("Unknown key name.");
    sendKey(win, k);
    return okReply;
}

QJsonObject typeOp(OpCall &call)
{
    QString e;
    QWindow *win = keyboardFor(call.request, e);
    if (!win)
        return errorReply(e);
    // A key may close the window (Enter on a dialog's default button): the rest is not typed.
    QPointer<QWindow> guard(win);
    // Keys go to the window and Qt passes each to the control with the focus at that moment. A tab
    // in the text may thus move the focus, and the rest is typed into the next field.
    for (QChar ch : call.request.value("text").toString()) {
        if (!guard)
            break;
        sendKey(win, strokeFor(ch));
    }
    return okReply;
}

// Replaces the whole content through the widget's own setter, with no key events. A request
// without "text" empties the control.
QJsonObject setTextOp(OpCall &call)
{
    Target t;
    QString e;
    QWidget *c = reachableControl(call.request, false, t, e);
    if (!c)
        return errorReply(e);
    QString text = call.request.value("text").toString();
    if (auto *le = qobject_cast<QLineEdit *>(c)) {
        // setText() works on a read-only field as well, so a text the user could not change has to
        // be refused here.
        if (le->isReadOnly())
            return errorReply("The control is read-only.");
        le->setText(text);
        return okReply;
    }
    if (auto *pe = qobject_cast<QPlainTextEdit *>(c)) {
        if (pe->isReadOnly())
            return errorReply("The control is read-only.");
        pe->setPlainText(text);
        return okReply;
    }
    return errorReply("The control is not an edit control.");
}

// Looks for the button by its caption in three places, in this order: message boxes, the active
// modal dialog, the busy dialogs. The first place with a match wins.
QJsonObject pressOp(OpCall &call)
{
    std::string text = fromDisplay(call.request.value("button").toString());
    QWidget *b = messageBoxButton(text);
    QWidget *modal = QApplication::activeModalWidget();
    if (!b && modal) {
        // Hidden buttons are passed over, so one with the same caption on a page not shown does
        // not hide the visible one.
        for (QAbstractButton *ab : modal->findChildren<QAbstractButton *>())
            if (withoutMnemonic(fromDisplay(ab->text())) == text && ab->isVisible()) {
                b = ab;
                break;
            }
    }
    // No break ends these loops, so the last match wins. Visibility of the button is not tested
    // here but by the reachable() check below.
    if (!b) {
        // The busy dialog is not modal but is the one dialog a user can press while it shows.
        for (Window *w : Window::all())
            if (w->kind() == WindowKind::busy && w->widget() && w->widget()->isVisible())
                for (QAbstractButton *ab : w->widget()->findChildren<QAbstractButton *>())
                    if (withoutMnemonic(fromDisplay(ab->text())) == text)
                        b = ab;
    }
    if (!b)
        return errorReply("No open dialog has that button.");
    QString e;
    if (!reachable(b, e))
        return errorReply(e);
    mouseClick(b, b->rect().center());
    return okReply;
}

QJsonObject chooseFileOp(OpCall &call)
{
    std::string err;
    if (!answerFileDialog(fromDisplay(call.request.value("path").toString()), call.request.value("cancel").toBool(),
                          err))
        return errorReply(toDisplay(err));
    return okReply;
}

// Absent fields are handed on as empty strings, 0 points and false; answerFontDialog decides what
// they mean.
QJsonObject fontDialogOp(OpCall &call)
{
    const QJsonObject &r = call.request;
    std::string err;
    if (!answerFontDialog(fromDisplay(r.value("face").toString()), r.value("points").toInt(0),
                          fromDisplay(r.value("colour").toString()), r.value("cancel").toBool(), err))
        return errorReply(toDisplay(err));
    return okReply;
}

// An ok reply says that closing was asked for, not that the window has gone: the outcome is not
// checked.
QJsonObject closeOp(OpCall &call)
{
    Target t;
    QString e;
    if (!resolve(call.request, t, e))
        return errorReply(e);
    if (t.window) {
        t.window->closeRequest();
        return okReply;
    }
    if (t.box) {
        t.box->box->close();
        return okReply;
    }
    // A file dialog has neither a window object nor a box entry, so it ends up here and is
    // dismissed as by its Cancel button.
    if (auto *d = qobject_cast<QDialog *>(t.widget)) {
        d->reject();
        return okReply;
    }
    return errorReply("The window cannot be closed.");
}

QJsonObject quitOp(OpCall &call)
{
    MdiFrame *f = frameWindow();
    if (!f)
        return errorReply("There is no frame window.");
    // E&xit is out of reach behind a modal dialog or while the frame is disabled.
    if (QApplication::activeModalWidget())
        return errorReply("A modal dialog blocks the frame window.");
    if (!f->isEnabled())
        return errorReply("The frame window is disabled.");
    if (!quitCommand)
        return errorReply("The program has no exit command.");
    // The shut-down runs after the answer has gone, from the event loop.
    QPointer<QWidget> fw = f->widget();
    // The frame may be gone when this runs, so only a guarded widget pointer is kept and the
    // Window is looked up anew. The id is copied, so a later change of quitCommand does not affect
    // a quit already granted.
    call.afterAnswer = [fw, id = quitCommand] {
        if (!fw)
            return;
        if (Window *w = Window::fromWidget(fw))
            dispatchCommand(w, id);
    };
    return okReply;
}

} // namespace automation
