// The channel's operations that read the program's state: windows, controls, the menu, the open
// standard dialogs, the clipboard, the settings, and screenshots.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextBlock>
#include <unistd.h>

#include "platform/win/automation.h"
#include "platform/win/automation_ops.h"
#include "platform/win/automation_targets.h"
#include "platform/win/common_dialogs.h"
#include "platform/win/console_window.h"
#include "platform/win/display_text.h"
#include "platform/win/list_box.h"
#include "platform/win/mdi.h"
#include "platform/win/message_box.h"
#include "platform/win/text_view.h"
#include "platform/win/window.h"

namespace {

// Empty until the program installs a provider; settingsOp tests for that before calling it.
std::function<AutomationState()> stateProvider;

// Fills in what every widget has, then tries one class after another for the rest. The defaults
// set before the chain are written after it, so a widget no branch knows still gets the full set
// of common fields, as a static with empty text.
QJsonObject controlJson(QWidget *c)
{
    QJsonObject o;
    int id = controlId(c);
    o["id"] = id;
    o["role"] = QString::fromStdString(controlRole(c));
    o["enabled"] = c->isEnabled();
    o["visible"] = c->isVisible();
    // Focus may sit in a child of a composite control, so an ancestor of the focus widget counts
    // as focused too. With no focus widget both tests are false.
    o["focused"] = c->hasFocus() || c->isAncestorOf(QApplication::focusWidget());
    bool readonly = false, checked = false;
    QString kind = "static", text;
    if (auto *e = qobject_cast<QLineEdit *>(c)) {
        kind = "edit";
        text = e->text();
        readonly = e->isReadOnly();
        o["caret"] = QJsonArray{0, e->cursorPosition()};
        // selectionStart is -1 when nothing is selected, so the caret stands in: a caret at 3 with
        // no selection gives [3, 0], and characters 2 to 4 selected give [2, 3].
        int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
        o["selection"] = QJsonArray{start, e->selectionLength()};
    } else if (auto *e = qobject_cast<QPlainTextEdit *>(c)) {
        kind = "edit";
        text = e->toPlainText();
        readonly = e->isReadOnly();
        QJsonArray lines;
        // Splitting keeps empty lines, so the first number of the caret pair below indexes this
        // array. The text "a", line end, "b", line end gives three lines, the last one empty.
        for (const QString &l : text.split('\n'))
            lines.append(l);
        o["lines"] = lines;
        QTextCursor cur = e->textCursor();
        o["caret"] = QJsonArray{cur.blockNumber(), cur.positionInBlock()};
        // Character offsets, a line end counting one.
        o["selection"] = QJsonArray{cur.selectionStart(), cur.selectionEnd() - cur.selectionStart()};
    } else if (auto *b = qobject_cast<QCheckBox *>(c)) {
        // Check boxes and radio buttons are also QAbstractButtons, so both must be tried before
        // the general button branch or they would be reported as plain buttons.
        kind = "checkbox";
        text = b->text();
        checked = b->isChecked();
    } else if (auto *b = qobject_cast<QRadioButton *>(c)) {
        kind = "radio";
        text = b->text();
        checked = b->isChecked();
    } else if (auto *b = qobject_cast<QAbstractButton *>(c)) {
        kind = "button";
        text = b->text();
        // A button that is not checkable reports false here.
        checked = b->isChecked();
    } else if (auto *l = qobject_cast<QListWidget *>(c)) {
        kind = "listbox";
        QJsonArray items, selected;
        for (int i = 0; i < l->count(); ++i) {
            items.append(l->item(i)->text());
            if (l->item(i)->isSelected())
                selected.append(i);
        }
        o["items"] = items;
        o["selected"] = selected;
    } else if (auto *l = dynamic_cast<ListBox *>(c)) {
        // This list and the viewer below are found with dynamic_cast, which needs only a virtual
        // function in the class, where qobject_cast needs Q_OBJECT. The contents go out as items,
        // and text stays empty. The caret is an item index, padded with 0 to the pair form the
        // text controls use.
        kind = "listbox";
        QJsonArray items, selected;
        for (int i = 0; i < l->count(); ++i)
            items.append(toDisplay(l->text(i)));
        for (int i : l->selectedIndices())
            selected.append(i);
        o["items"] = items;
        o["selected"] = selected;
        o["caret"] = QJsonArray{l->caretIndex(), 0};
    } else if (auto *v = dynamic_cast<TextView *>(c)) {
        // Each pair puts the vertical value first: line before column, y before x. A client that
        // reads scroll as x, y would swap the two. The content is only in lines; text stays empty.
        kind = "viewer";
        QJsonArray lines;
        for (int i = 0; i < v->shownLineCount(); ++i)
            lines.append(v->shownLine(i));
        o["lines"] = lines;
        TextPosition caret = v->caretPosition(), anchor = v->anchorPosition();
        o["caret"] = QJsonArray{caret.line, caret.column};
        o["anchor"] = QJsonArray{anchor.line, anchor.column};
        o["scroll"] = QJsonArray{v->yPos(), v->xPos()};
        o["range"] = QJsonArray{v->yRange(), v->xRange()};
        o["page"] = QJsonArray{v->yPage(), v->xPage()};
        o["unit"] = QJsonArray{v->yUnit(), v->xUnit()};
    } else if (auto *l = qobject_cast<QLabel *>(c)) {
        text = l->text();
    }
    o["kind"] = kind;
    o["text"] = text;
    o["readonly"] = readonly;
    o["checked"] = checked;
    return o;
}

// The frame's grab shows no popup menus: an open menu is painted in at its place.
QPixmap grabWithPopups(QWidget *w)
{
    // The menus are top-level widgets of their own, so each visible one is grabbed separately and
    // drawn over the picture. Its corner goes through screen coordinates: a menu at (140, 160)
    // over a widget whose origin is at (100, 100) is drawn at (40, 60). Whatever falls outside the
    // widget is clipped.
    QPixmap pix = w->grab();
    QPainter p(&pix);
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *m = qobject_cast<QMenu *>(top);
        if (!m || !m->isVisible())
            continue;
        QPoint at = w->mapFromGlobal(m->mapToGlobal(QPoint(0, 0)));
        p.drawPixmap(at, m->grab());
    }
    return pix;
}

} // namespace

// Replaces the earlier provider; an empty function makes the settings operation refuse again.
void setAutomationStateProvider(std::function<AutomationState()> provider) { stateProvider = std::move(provider); }

namespace automation {

// The operations from here on are registered as queries, which the server answers only once they
// return. None of them may open a modal loop: the early "modal" answer exists for actions alone,
// and the client would wait until the loop ended.
QJsonObject helloOp(OpCall &)
{
    return QJsonObject{{"ok", true}, {"version", 1}, {"pid", static_cast<qint64>(::getpid())}};
}

QJsonObject windowsOp(OpCall &)
{
    QJsonArray list;
    Target active;
    // The active target is looked up once and matched by widget pointer. When there is none,
    // hasActive keeps every entry unfocused, and the contents of active are not looked at.
    bool hasActive = activeTarget(active);
    for (const Target &t : allTargets()) {
        QWidget *w = t.widget;
        QJsonObject o{{"title", toDisplay(t.title)},
                      {"kind", QString::fromStdString(t.kind)},
                      {"class", toDisplay(t.className)},
                      {"focused", hasActive && active.widget == w},
                      {"visible", w->isVisible()},
                      {"minimized", w->isMinimized()},
                      {"maximized", w->isMaximized()}};
        list.append(o);
    }
    return QJsonObject{{"ok", true}, {"windows", list}};
}

// Describes one target, which resolve picks from the request; its error text goes back unchanged
// when it finds none. A target with neither a window nor a message box still gets its title, kind,
// class and an empty controls array.
QJsonObject dumpOp(OpCall &call)
{
    Target t;
    QString error;
    if (!resolve(call.request, t, error))
        return errorReply(error);
    QJsonObject o{{"ok", true},
                  {"title", toDisplay(t.title)},
                  {"kind", QString::fromStdString(t.kind)},
                  {"class", toDisplay(t.className)}};
    QJsonArray controls;
    if (t.window) {
        o["status"] = toDisplay(t.window->statusText());
        o["position"] = toDisplay(t.window->positionText());
        // A console's text belongs to the window itself, so its lines are added to the reply and
        // not to a control.
        if (auto *c = dynamic_cast<ConsoleWindow *>(t.window)) {
            QJsonArray lines;
            for (const auto &l : c->lines())
                lines.append(toDisplay(l));
            o["lines"] = lines;
        }
        for (QWidget *c : controlsOf(t.window))
            controls.append(controlJson(c));
    } else if (t.box) {
        // A message box has no status or position, but the keys are sent empty so that the reply
        // has the same ones as a window's.
        o["status"] = "";
        o["position"] = "";
        o["text"] = toDisplay(t.box->text);
        // The message is added as a label built by hand, with id -1 and the same nine fields that
        // controlJson gives any control. A field added to the common ones there must be added here
        // as well.
        QJsonObject label{{"id", -1}, {"role", "text"}, {"kind", "static"}, {"text", toDisplay(t.box->text)},
                          {"enabled", true}, {"visible", true}, {"readonly", false}, {"checked", false},
                          {"focused", false}};
        controls.append(label);
        for (QAbstractButton *b : t.box->box->buttons()) {
            QJsonObject bj = controlJson(b);
            bj["text"] = b->text();
            controls.append(bj);
        }
    }
    o["controls"] = controls;
    return o;
}

QJsonObject menuOp(OpCall &)
{
    MdiFrame *f = frameWindow();
    if (!f || !f->menu())
        return errorReply("The frame has no menu.");
    QJsonArray items;
    for (const MenuEntry &e : f->menu()->entries()) {
        QJsonObject o{{"id", e.id},
                      {"text", toDisplay(e.text)},
                      {"checked", e.checked},
                      {"enabled", e.enabled},
                      {"popup", toDisplay(e.popup)}};
        // The key is present only on separators, so a client tests for its presence.
        if (e.separator)
            o["separator"] = true;
        items.append(o);
    }
    return QJsonObject{{"ok", true}, {"items", items}};
}

QJsonObject messageboxOp(OpCall &)
{
    const auto &boxes = openMessageBoxes();
    if (boxes.empty())
        return errorReply("No message box is open.");
    // With several boxes open, only the last in the list is reported; the same goes for file
    // dialogs below.
    const OpenMessageBox &b = boxes.back();
    QJsonArray buttons;
    for (const auto &s : b.buttons)
        buttons.append(toDisplay(s));
    return QJsonObject{{"ok", true},
                       {"text", toDisplay(b.text)},
                       {"caption", toDisplay(b.caption)},
                       {"icon", QString::fromStdString(b.icon)},
                       {"buttons", buttons}};
}

QJsonObject fileDialogOp(OpCall &)
{
    const auto &d = openFileDialogs();
    if (d.empty())
        return errorReply("No file dialog is open.");
    const OpenFileDialog &f = d.back();
    return QJsonObject{{"ok", true},
                       {"title", toDisplay(f.title)},
                       {"directory", toDisplay(f.directory)},
                       {"file", toDisplay(f.file)},
                       {"filter", toDisplay(f.filter)}};
}

// A clipboard that holds no text, such as one with only an image, gives an empty string and not an
// error.
QJsonObject clipboardOp(OpCall &)
{
    return QJsonObject{{"ok", true}, {"text", QGuiApplication::clipboard()->text()}};
}

QJsonObject settingsOp(OpCall &)
{
    if (!stateProvider)
        return errorReply("The settings are not available.");
    // The provider is called anew for each request, so the reply shows the values of that moment.
    AutomationState s = stateProvider();
    QJsonObject settings, state;
    for (const auto &[k, v] : s.settings)
        settings[toDisplay(k)] = toDisplay(v);
    for (const auto &[k, v] : s.flags)
        state[toDisplay(k)] = v;
    // Flags and texts share the one state object: flags stay JSON booleans, texts are strings, and
    // a text with the same key as a flag replaces it because it is written later.
    for (const auto &[k, v] : s.texts)
        state[toDisplay(k)] = toDisplay(v);
    return QJsonObject{{"ok", true}, {"settings", settings}, {"state", state}};
}

QJsonObject screenshotOp(OpCall &call)
{
    Target t;
    QString error;
    if (!resolve(call.request, t, error))
        return errorReply(error);
    // The path is opened by this process, so a relative one starts at the program's working
    // directory, not the client's. The format is PNG whatever the extension.
    QString path = call.request.value("path").toString();
    if (path.isEmpty())
        return errorReply("The screenshot needs a path.");
    // Only the frame gets open menus painted in; other targets are grabbed as they are.
    QPixmap pix = t.kind == "frame" ? grabWithPopups(t.widget) : t.widget->grab();
    if (!pix.save(path, "PNG"))
        return errorReply("The screenshot could not be written.");
    return QJsonObject{{"ok", true}};
}

} // namespace automation
