#include "platform/win/automation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/base/tick_count.h"
#include "platform/win/common_dialogs.h"
#include "platform/win/console_window.h"
#include "platform/win/display_text.h"
#include "platform/win/event_loop.h"
#include "platform/win/mdi.h"
#include "platform/win/message_box.h"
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

namespace {

std::function<AutomationState()> stateProvider;

QString qs(const std::string &s) { return toDisplay(s); }

// What a request names: a platform window, or one of the standard dialogs that have no window
// object (message boxes, file dialogs).
struct Target {
    Window *window = nullptr;
    QWidget *widget = nullptr;
    std::string title, kind, className;
    const OpenMessageBox *box = nullptr;
};

Target fromWindow(Window *w)
{
    return {.window = w,
            .widget = w->widget(),
            .title = w->title(),
            .kind = windowKindName(w->kind()),
            .className = w->className()};
}

Target fromBox(const OpenMessageBox &b)
{
    return {.widget = b.box, .title = b.caption, .kind = "messagebox", .className = "MessageBox", .box = &b};
}

Target fromFileDialog(const OpenFileDialog &d)
{
    return {.widget = d.dialog, .title = d.title, .kind = "dialog", .className = "FileDialog"};
}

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
    for (Window *w : Window::all())
        if (w->widget())
            out.push_back(fromWindow(w));
    for (const auto &b : openMessageBoxes())
        out.push_back(fromBox(b));
    for (const auto &d : openFileDialogs())
        out.push_back(fromFileDialog(d));
    return out;
}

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

// The window with the focus: an open modal, else the active window (the frame's active child
// standing for the frame).
bool activeTarget(Target &t)
{
    if (QWidget *m = QApplication::activeModalWidget())
        if (targetForWidget(m, t))
            return true;
    QWidget *a = QApplication::activeWindow();
    Window *w = a ? Window::fromWidget(a) : nullptr;
    MdiFrame *frame = frameWindow();
    if (!w)
        w = frame;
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
        if (qs(it->title) == name) {
            t = *it;
            return true;
        }
    // The frame also answers to its own title while a maximised child adds " - [child]".
    if (MdiFrame *f = frameWindow(); f && qs(f->baseTitle()) == name) {
        t = fromWindow(f);
        return true;
    }
    error = "No window titled \"" + name + "\".";
    return false;
}

// Whether a user could reach the widget now: shown, enabled, and not behind a modal window.
bool reachable(QWidget *w, QString &error)
{
    if (!w->isVisible()) {
        error = "The control is not visible.";
        return false;
    }
    if (!w->isEnabled()) {
        error = "The control is disabled.";
        return false;
    }
    // An MDI child is as disabled as its frame; dialogs are windows of their own.
    if (Window *win = Window::fromWidget(w))
        for (Window *p = win; p; p = p->kind() == WindowKind::mdi ? p->parent() : nullptr)
            if (!p->isEnabled()) {
                error = "The window is disabled.";
                return false;
            }
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && w->window() != modal && !modal->isAncestorOf(w)) {
        error = "A modal dialog blocks the window.";
        return false;
    }
    return true;
}

QWindow *windowOf(QWidget *w)
{
    QWidget *top = w->window();
    if (!top->windowHandle())
        top->winId();
    return top->windowHandle();
}

void mouseClick(QWidget *w, QPoint local, bool doubleClick = false, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWindow *win = windowOf(w);
    if (!win)
        return;
    QPoint inWindow = w->mapTo(w->window(), local);
    QPointF global = win->mapToGlobal(inWindow);
    QPointer<QWindow> guard(win);
    int clicks = doubleClick ? 2 : 1;
    for (int i = 0; i < clicks && guard; ++i) {
        qt_handleMouseEvent(win, inWindow, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, mods, 0);
        if (guard)
            qt_handleMouseEvent(win, inWindow, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, mods,
                                0);
    }
    if (doubleClick && guard)
        qt_handleMouseEvent(win, inWindow, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonDblClick, mods,
                            0);
    if (doubleClick && guard)
        qt_handleMouseEvent(win, inWindow, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, mods, 0);
}

struct KeyStroke {
    int key = 0;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    QString text;
};

bool parseKey(const QString &name, KeyStroke &k)
{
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
    if (!k.key && base.size() >= 2 && base[0] == 'F') {
        bool ok = false;
        int n = base.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 12)
            k.key = Qt::Key_F1 + n - 1;
    }
    if (!k.key && base.size() == 1) {
        QChar c = base[0].toUpper();
        if (c >= 'A' && c <= 'Z')
            k.key = Qt::Key_A + (c.unicode() - 'A');
        else if (c >= '0' && c <= '9')
            k.key = Qt::Key_0 + (c.unicode() - '0');
    }
    if (!k.key)
        return false;
    if (k.key == Qt::Key_Tab && (k.mods & Qt::ShiftModifier))
        k.key = Qt::Key_Backtab;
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

void sendKey(QWindow *win, const KeyStroke &k)
{
    QPointer<QWindow> guard(win);
    qt_handleKeyEvent(win, QEvent::KeyPress, k.key, k.mods, k.text, false, 1);
    if (guard)
        qt_handleKeyEvent(win, QEvent::KeyRelease, k.key, k.mods, k.text, false, 1);
}

QJsonObject controlJson(QWidget *c)
{
    QJsonObject o;
    int id = controlId(c);
    o["id"] = id;
    o["role"] = QString::fromStdString(controlRole(c));
    o["enabled"] = c->isEnabled();
    o["visible"] = c->isVisible();
    o["focused"] = c->hasFocus() || c->isAncestorOf(QApplication::focusWidget());
    bool readonly = false, checked = false;
    QString kind = "static", text;
    if (auto *e = qobject_cast<QLineEdit *>(c)) {
        kind = "edit";
        text = e->text();
        readonly = e->isReadOnly();
        o["caret"] = QJsonArray{0, e->cursorPosition()};
    } else if (auto *e = qobject_cast<QPlainTextEdit *>(c)) {
        kind = "edit";
        text = e->toPlainText();
        readonly = e->isReadOnly();
        QJsonArray lines;
        for (const QString &l : text.split('\n'))
            lines.append(l);
        o["lines"] = lines;
        QTextCursor cur = e->textCursor();
        o["caret"] = QJsonArray{cur.blockNumber(), cur.positionInBlock()};
    } else if (auto *b = qobject_cast<QCheckBox *>(c)) {
        kind = "checkbox";
        text = b->text();
        checked = b->isChecked();
    } else if (auto *b = qobject_cast<QAbstractButton *>(c)) {
        kind = "button";
        text = b->text();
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

QJsonObject errorReply(const QString &error) { return QJsonObject{{"ok", false}, {"error", error}}; }

class Server : public QObject {
public:
    explicit Server(const QString &path);
    ~Server() override;
    bool listening() const { return server.isListening(); }

private:
    void connection();
    void readable();
    void scheduleNext();
    void next();
    void execute(const QJsonObject &req);
    void answer(QJsonObject reply);
    void fail(const QString &error);
    void modalStarted();
    void checkWaiters();
    void stopWaiting();
    void finishWait(const char *state);

    // Actions (command, click, key...) answer when they return or when a modal loop starts
    // inside them, whichever comes first.
    struct Action {
        bool answered = false;
    };
    void runAction(const std::function<QJsonObject()> &action);

    QJsonObject windowsOp();
    QJsonObject dumpOp(const QJsonObject &req);
    QJsonObject menuOp();
    QJsonObject settingsOp();

    QLocalServer server;
    QPointer<QLocalSocket> client;
    QByteArray input;
    bool requestOpen = false;
    std::vector<Action *> actions;
    QTimer waitTimer;
    bool waiting = false;
    uint32_t waitDeadline = 0;
    int idleSeen = 0;
    QString socketPath;
};

Server *theServer = nullptr;

Server::Server(const QString &path) : socketPath(path)
{
    server.setSocketOptions(QLocalServer::UserAccessOption);
    server.setMaxPendingConnections(1);
    if (!server.listen(path))
        return;
    ::chmod(path.toLocal8Bit().constData(), 0600);
    if (server.socketDescriptor() >= 0)
        addPumpWakeFd(static_cast<int>(server.socketDescriptor()));
    connect(&server, &QLocalServer::newConnection, this, &Server::connection);
    waitTimer.setInterval(10);
    connect(&waitTimer, &QTimer::timeout, this, &Server::checkWaiters);
    setModalStartHook([this] { modalStarted(); });
}

Server::~Server()
{
    setModalStartHook(nullptr);
    if (server.socketDescriptor() >= 0)
        removePumpWakeFd(static_cast<int>(server.socketDescriptor()));
    if (client) {
        removePumpWakeFd(static_cast<int>(client->socketDescriptor()));
        client->disconnectFromServer();
    }
    server.close();
}

void Server::connection()
{
    while (QLocalSocket *s = server.nextPendingConnection()) {
        if (client) {
            // One client at a time.
            s->disconnectFromServer();
            s->deleteLater();
            continue;
        }
        client = s;
        input.clear();
        requestOpen = false;
        addPumpWakeFd(static_cast<int>(s->socketDescriptor()));
        connect(s, &QLocalSocket::readyRead, this, &Server::readable);
        connect(s, &QLocalSocket::disconnected, this, [this, s] {
            removePumpWakeFd(static_cast<int>(s->socketDescriptor()));
            if (client == s)
                client = nullptr;
            s->deleteLater();
            stopWaiting();
        });
    }
}

void Server::readable()
{
    if (!client)
        return;
    input += client->readAll();
    if (input.size() > (1 << 20) && !input.contains('\n'))
        input.clear();  // no request is that long
    scheduleNext();
}

void Server::scheduleNext()
{
    if (requestOpen || !input.contains('\n'))
        return;
    // One request per posted event, so a request that opens a modal loop does not hold up the next.
    QTimer::singleShot(0, this, &Server::next);
}

void Server::next()
{
    if (requestOpen || !client)
        return;
    int nl = input.indexOf('\n');
    if (nl < 0)
        return;
    QByteArray line = input.left(nl).trimmed();
    input.remove(0, nl + 1);
    if (line.isEmpty()) {
        scheduleNext();
        return;
    }
    requestOpen = true;
    QJsonParseError err;
    QJsonDocument doc = QJsonDocument::fromJson(line, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        fail("The request is not a JSON object.");
        return;
    }
    execute(doc.object());
}

void Server::answer(QJsonObject reply)
{
    if (!requestOpen)
        return;
    requestOpen = false;
    if (client) {
        client->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + "\n");
        client->flush();
    }
    scheduleNext();
}

void Server::fail(const QString &error) { answer(errorReply(error)); }

void Server::runAction(const std::function<QJsonObject()> &action)
{
    Action a;
    actions.push_back(&a);
    QJsonObject r = action();
    actions.erase(std::remove(actions.begin(), actions.end(), &a), actions.end());
    if (a.answered)
        return;
    a.answered = true;
    if (r.value("ok").toBool() && !r.contains("state"))
        r["state"] = "done";
    answer(r);
}

void Server::modalStarted()
{
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
        if (!(*it)->answered) {
            (*it)->answered = true;
            answer(QJsonObject{{"ok", true}, {"state", "modal"}});
            return;
        }
}

void Server::stopWaiting()
{
    waiting = false;
    waitTimer.stop();
}

void Server::finishWait(const char *state)
{
    stopWaiting();
    answer(QJsonObject{{"ok", true}, {"state", state}});
}

void Server::checkWaiters()
{
    if (!waiting) {
        waitTimer.stop();
        return;
    }
    // Idle must hold on two checks in a row: a handler may just have posted its next step.
    if (loopIdle()) {
        if (++idleSeen >= 2)
            finishWait("idle");
        return;
    }
    idleSeen = 0;
    if (loopModalWaiting()) {
        finishWait("modal");
        return;
    }
    if (deadlinePassed(waitDeadline))
        finishWait("timeout");
}

QJsonObject Server::windowsOp()
{
    QJsonArray list;
    Target active;
    bool hasActive = activeTarget(active);
    for (const Target &t : allTargets()) {
        QWidget *w = t.widget;
        QJsonObject o{{"title", qs(t.title)},
                      {"kind", QString::fromStdString(t.kind)},
                      {"class", qs(t.className)},
                      {"focused", hasActive && active.widget == w},
                      {"visible", w->isVisible()},
                      {"minimized", w->isMinimized()},
                      {"maximized", w->isMaximized()}};
        list.append(o);
    }
    return QJsonObject{{"ok", true}, {"windows", list}};
}

QJsonObject Server::dumpOp(const QJsonObject &req)
{
    Target t;
    QString error;
    if (!resolve(req, t, error))
        return errorReply(error);
    QJsonObject o{{"ok", true},
                  {"title", qs(t.title)},
                  {"kind", QString::fromStdString(t.kind)},
                  {"class", qs(t.className)}};
    QJsonArray controls;
    if (t.window) {
        o["status"] = qs(t.window->statusText());
        o["position"] = qs(t.window->positionText());
        if (auto *c = dynamic_cast<ConsoleWindow *>(t.window)) {
            QJsonArray lines;
            for (const auto &l : c->lines())
                lines.append(qs(l));
            o["lines"] = lines;
        }
        for (QWidget *c : controlsOf(t.window))
            controls.append(controlJson(c));
    } else if (t.box) {
        o["status"] = "";
        o["position"] = "";
        o["text"] = qs(t.box->text);
        QJsonObject label{{"id", -1}, {"role", "text"}, {"kind", "static"}, {"text", qs(t.box->text)},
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

QJsonObject Server::menuOp()
{
    MdiFrame *f = frameWindow();
    if (!f || !f->menu())
        return errorReply("The frame has no menu.");
    QJsonArray items;
    for (const MenuEntry &e : f->menu()->entries()) {
        QJsonObject o{{"id", e.id}, {"text", qs(e.text)}, {"checked", e.checked}, {"enabled", e.enabled},
                      {"popup", qs(e.popup)}};
        if (e.separator)
            o["separator"] = true;
        items.append(o);
    }
    return QJsonObject{{"ok", true}, {"items", items}};
}

QJsonObject Server::settingsOp()
{
    if (!stateProvider)
        return errorReply("The settings are not available.");
    AutomationState s = stateProvider();
    QJsonObject settings, state;
    for (const auto &[k, v] : s.settings)
        settings[qs(k)] = qs(v);
    for (const auto &[k, v] : s.flags)
        state[qs(k)] = v;
    for (const auto &[k, v] : s.texts)
        state[qs(k)] = qs(v);
    return QJsonObject{{"ok", true}, {"settings", settings}, {"state", state}};
}

QWidget *controlFor(const Target &t, const QJsonValue &name, QString &error)
{
    QWidget *c = nullptr;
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

void Server::execute(const QJsonObject &req)
{
    QString op = req.value("op").toString();
    QString error;

    if (op == "hello")
        return answer(QJsonObject{{"ok", true}, {"version", 1}, {"pid", static_cast<qint64>(::getpid())}});
    if (op == "wait_idle") {
        int ms = req.value("timeout_ms").toInt(10000);
        waiting = true;
        idleSeen = 0;
        waitDeadline = getTickCount() + static_cast<uint32_t>(std::max(ms, 0));
        waitTimer.start();
        return;
    }
    if (op == "windows")
        return answer(windowsOp());
    if (op == "dump")
        return answer(dumpOp(req));
    if (op == "menu")
        return answer(menuOp());
    if (op == "settings")
        return answer(settingsOp());
    if (op == "clipboard")
        return answer(QJsonObject{{"ok", true}, {"text", QGuiApplication::clipboard()->text()}});
    if (op == "messagebox") {
        const auto &boxes = openMessageBoxes();
        if (boxes.empty())
            return fail("No message box is open.");
        const OpenMessageBox &b = boxes.back();
        QJsonArray buttons;
        for (const auto &s : b.buttons)
            buttons.append(qs(s));
        return answer(QJsonObject{{"ok", true},
                                  {"text", qs(b.text)},
                                  {"caption", qs(b.caption)},
                                  {"icon", QString::fromStdString(b.icon)},
                                  {"buttons", buttons}});
    }
    if (op == "file_dialog") {
        const auto &d = openFileDialogs();
        if (d.empty())
            return fail("No file dialog is open.");
        const OpenFileDialog &f = d.back();
        return answer(QJsonObject{{"ok", true},
                                  {"title", qs(f.title)},
                                  {"directory", qs(f.directory)},
                                  {"file", qs(f.file)},
                                  {"filter", qs(f.filter)}});
    }
    if (op == "font_dialog")
        return fail("No font dialog is open.");
    if (op == "screenshot") {
        Target t;
        if (!resolve(req, t, error))
            return fail(error);
        QString path = req.value("path").toString();
        if (path.isEmpty())
            return fail("The screenshot needs a path.");
        QPixmap pix = t.kind == "frame" ? grabWithPopups(t.widget) : t.widget->grab();
        if (!pix.save(path, "PNG"))
            return fail("The screenshot could not be written.");
        return answer(QJsonObject{{"ok", true}});
    }
    if (op == "quit") {
        MdiFrame *f = frameWindow();
        if (!f)
            return fail("There is no frame window.");
        // E&xit is out of reach behind a modal dialog or while the frame is disabled.
        if (QApplication::activeModalWidget())
            return fail("A modal dialog blocks the frame window.");
        if (!f->isEnabled())
            return fail("The frame window is disabled.");
        answer(QJsonObject{{"ok", true}});
        QPointer<QWidget> fw = f->widget();
        QTimer::singleShot(0, qApp, [fw] {
            if (!fw)
                return;
            if (Window *w = Window::fromWidget(fw))
                dispatchCommand(w, 103);
        });
        return;
    }

    // The rest act as a user would.
    if (op == "command") {
        return runAction([&]() -> QJsonObject {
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
            if (QWidget *m = QApplication::activeModalWidget(); m && target->widget() && target->widget()->window() != m)
                return errorReply("A modal dialog blocks the window.");
            if (!f->isEnabled() && (target == f || target->kind() == WindowKind::mdi))
                return errorReply("The frame window is disabled.");
            if (f->menu() && f->menu()->hasItem(id) && !f->menu()->isEnabled(id))
                return errorReply("The command is grayed.");
            dispatchCommand(target, id);
            return {{"ok", true}};
        });
    }
    if (op == "click" || op == "key" || op == "type" || op == "set_text" || op == "select" || op == "activate") {
        return runAction([&]() -> QJsonObject {
            Target t;
            QString e;
            if (!resolve(req, t, e))
                return errorReply(e);
            QWidget *c = nullptr;
            if (req.contains("control")) {
                c = controlFor(t, req.value("control"), e);
                if (!c)
                    return errorReply(e);
            } else if (op == "key" || op == "type") {
                c = t.widget;
            } else {
                return errorReply("The request names no control.");
            }
            if (!reachable(c, e))
                return errorReply(e);
            if (op == "click") {
                if (!qobject_cast<QAbstractButton *>(c))
                    return errorReply("The control is not a button.");
                mouseClick(c, c->rect().center());
                return {{"ok", true}};
            }
            if (op == "set_text") {
                QString text = req.value("text").toString();
                if (auto *le = qobject_cast<QLineEdit *>(c)) {
                    if (le->isReadOnly())
                        return errorReply("The control is read-only.");
                    le->setText(text);
                    return {{"ok", true}};
                }
                if (auto *pe = qobject_cast<QPlainTextEdit *>(c)) {
                    if (pe->isReadOnly())
                        return errorReply("The control is read-only.");
                    pe->setPlainText(text);
                    return {{"ok", true}};
                }
                return errorReply("The control is not an edit control.");
            }
            if (op == "select" || op == "activate") {
                auto *l = qobject_cast<QListWidget *>(c);
                if (!l)
                    return errorReply("The control is not a list box.");
                std::vector<int> rows;
                if (req.contains("index"))
                    rows.push_back(req.value("index").toInt());
                else if (req.contains("indices"))
                    for (const QJsonValue &v : req.value("indices").toArray())
                        rows.push_back(v.toInt());
                else if (req.contains("text")) {
                    auto found = l->findItems(req.value("text").toString(), Qt::MatchExactly);
                    if (found.isEmpty())
                        return errorReply("No entry has that text.");
                    rows.push_back(l->row(found.first()));
                }
                if (rows.empty())
                    return errorReply("The request names no entry.");
                for (size_t i = 0; i < rows.size(); ++i) {
                    if (rows[i] < 0 || rows[i] >= l->count())
                        return errorReply("The index is outside the list.");
                    QListWidgetItem *item = l->item(rows[i]);
                    l->scrollToItem(item);
                    QPoint at = l->visualItemRect(item).center();
                    QWidget *vp = l->viewport();
                    if (op == "activate")
                        mouseClick(vp, at, true);
                    else
                        mouseClick(vp, at, false, i == 0 ? Qt::NoModifier : Qt::ControlModifier);
                }
                return {{"ok", true}};
            }
            QWindow *win = windowOf(c);
            if (!win)
                return errorReply("The window is not on screen.");
            if (c != t.widget && c->focusPolicy() != Qt::NoFocus)
                c->setFocus(Qt::OtherFocusReason);
            if (op == "key") {
                KeyStroke k;
                if (!parseKey(req.value("key").toString(), k))
                    return errorReply("Unknown key name.");
                sendKey(win, k);
                return {{"ok", true}};
            }
            QPointer<QWindow> guard(win);
            for (QChar ch : req.value("text").toString()) {
                if (!guard)
                    break;
                KeyStroke k;
                k.text = QString(ch);
                ushort u = ch.unicode();
                if (ch == '\n' || ch == '\r') {
                    k.key = Qt::Key_Return;
                    k.text = "\r";
                } else if (ch == '\t') {
                    k.key = Qt::Key_Tab;
                } else if (u >= 'a' && u <= 'z') {
                    k.key = Qt::Key_A + (u - 'a');
                } else if (u >= 'A' && u <= 'Z') {
                    k.key = Qt::Key_A + (u - 'A');
                    k.mods = Qt::ShiftModifier;
                } else if (u < 0x100) {
                    k.key = u;
                }
                sendKey(win, k);
            }
            return {{"ok", true}};
        });
    }
    if (op == "press") {
        return runAction([&]() -> QJsonObject {
            std::string text = fromDisplay(req.value("button").toString());
            QWidget *b = messageBoxButton(text);
            QWidget *modal = QApplication::activeModalWidget();
            if (!b && modal) {
                for (QAbstractButton *ab : modal->findChildren<QAbstractButton *>())
                    if (withoutMnemonic(fromDisplay(ab->text())) == text && ab->isVisible()) {
                        b = ab;
                        break;
                    }
            }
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
            return {{"ok", true}};
        });
    }
    if (op == "choose_file") {
        return runAction([&]() -> QJsonObject {
            std::string err;
            if (!answerFileDialog(fromDisplay(req.value("path").toString()), req.value("cancel").toBool(), err))
                return errorReply(qs(err));
            return {{"ok", true}};
        });
    }
    if (op == "close") {
        return runAction([&]() -> QJsonObject {
            Target t;
            QString e;
            if (!resolve(req, t, e))
                return errorReply(e);
            if (t.window) {
                t.window->closeRequest();
                return {{"ok", true}};
            }
            if (t.box) {
                t.box->box->close();
                return {{"ok", true}};
            }
            if (auto *d = qobject_cast<QDialog *>(t.widget)) {
                d->reject();
                return {{"ok", true}};
            }
            return errorReply("The window cannot be closed.");
        });
    }
    fail("Unknown operation \"" + op + "\".");
}

} // namespace

void startAutomation()
{
    const char *path = std::getenv("NORVANE_AUTOMATION");
    if (!path || !*path || theServer)
        return;
    struct stat st;
    if (::lstat(path, &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            std::fprintf(stderr, "norvane: NORVANE_AUTOMATION names %s, which exists and is not a socket\n", path);
            std::exit(2);
        }
        QLocalSocket probe;
        probe.connectToServer(QString::fromLocal8Bit(path));
        if (probe.waitForConnected(200)) {
            std::fprintf(stderr, "norvane: another program serves the automation socket %s\n", path);
            std::exit(2);
        }
        ::unlink(path);
    }
    theServer = new Server(QString::fromLocal8Bit(path));
    if (!theServer->listening()) {
        std::fprintf(stderr, "norvane: cannot create the automation socket %s\n", path);
        std::exit(2);
    }
}

void stopAutomation()
{
    delete theServer;
    theServer = nullptr;
}

bool automationActive() { return theServer != nullptr; }

void setAutomationStateProvider(std::function<AutomationState()> provider) { stateProvider = std::move(provider); }
