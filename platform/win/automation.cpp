// The channel's server: the socket, one client at a time, requests read one per posted event and
// answered in order, the ops table, and the waits (wait_idle, actions that open a modal loop).

#include "platform/win/automation.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/win/automation_ops.h"
#include "platform/win/base/tick_count.h"
#include "platform/win/event_loop.h"
#include "platform/win/window.h"

using namespace automation;

namespace {

const Op ops[] = {
    {"hello", OpKind::query, helloOp},
    {"windows", OpKind::query, windowsOp},
    {"dump", OpKind::query, dumpOp},
    {"menu", OpKind::query, menuOp},
    {"settings", OpKind::query, settingsOp},
    {"clipboard", OpKind::query, clipboardOp},
    {"messagebox", OpKind::query, messageboxOp},
    {"file_dialog", OpKind::query, fileDialogOp},
    {"screenshot", OpKind::query, screenshotOp},
    {"quit", OpKind::query, quitOp},  // answers at once; the shut-down follows the answer
    {"command", OpKind::action, commandOp},
    {"click", OpKind::action, clickOp},
    {"select", OpKind::action, selectOp},
    {"drag", OpKind::action, dragOp},
    {"activate", OpKind::action, activateOp},
    {"key", OpKind::action, keyOp},
    {"type", OpKind::action, typeOp},
    {"set_text", OpKind::action, setTextOp},
    {"press", OpKind::action, pressOp},
    {"choose_file", OpKind::action, chooseFileOp},
    {"font_dialog", OpKind::action, fontDialogOp},
    {"close", OpKind::action, closeOp},
};

const Op *findOp(const QString &name)
{
    for (const Op &op : ops)
        if (name == QLatin1String(op.name))
            return &op;
    return nullptr;
}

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
    void waitIdle(const QJsonObject &req);

    // Actions (command, click, key...) answer when they return or when a modal loop starts
    // inside them, whichever comes first.
    struct Action {
        bool answered = false;
        bool untilBusy = false;  // answers as soon as the busy dialog shows
    };
    void runAction(const Op &op, OpCall &call);
    void checkBusy();

    QLocalServer server;
    QPointer<QLocalSocket> client;
    QByteArray input;
    bool requestOpen = false;
    std::vector<Action *> actions;
    QTimer waitTimer;
    // Watches for the busy dialog while an action asked to answer when it shows: the stack's
    // waits wake for input and network frames but not for timers, so the check runs on the
    // dialog's own show.
    class BusyWatch : public QObject {
    public:
        explicit BusyWatch(Server &s) : server(s) {}
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Show && o->isWidgetType())
                if (Window *w = Window::fromWidget(static_cast<QWidget *>(o)); w && w->kind() == WindowKind::busy)
                    server.checkBusy();
            return false;
        }
        Server &server;
    };
    BusyWatch busyWatch{*this};
    bool watchingBusy = false;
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
    // Two idle checks a period apart end a wait; the steps that handlers post run at once, well
    // inside it.
    waitTimer.setInterval(5);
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

namespace {
// True when the peer has closed its end, even though this end has not read the close yet.
bool peerHasClosed(QLocalSocket *s)
{
    char c;
    return ::recv(static_cast<int>(s->socketDescriptor()), &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}
} // namespace

void Server::connection()
{
    while (QLocalSocket *s = server.nextPendingConnection()) {
        // A client that left just before the next one came is gone, whichever of the two
        // notices this pass of the loop takes first.
        if (client && client->bytesAvailable() == 0 && peerHasClosed(client))
            client->abort();
        if (client) {
            // One client at a time. Closed at once: deleteLater does not run inside a pump, and the
            // refused client must see the end of its connection.
            s->abort();
            s->deleteLater();
            continue;
        }
        client = s;
        input.clear();
        requestOpen = false;
        const int fd = static_cast<int>(s->socketDescriptor());
        addPumpWakeFd(fd);
        connect(s, &QLocalSocket::readyRead, this, &Server::readable);
        connect(s, &QLocalSocket::disconnected, this, [this, s, fd] {
            removePumpWakeFd(fd);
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

void Server::runAction(const Op &op, OpCall &call)
{
    Action a;
    a.untilBusy = call.request.value("busy").toBool();
    actions.push_back(&a);
    if (a.untilBusy && !watchingBusy) {
        qApp->installEventFilter(&busyWatch);
        watchingBusy = true;
    }
    // "times" repeats the action as a user repeats a key or click; between two of them the
    // program's pending work (the repaint of what the last one changed) runs as it would
    // before the user's next input.
    const int times = std::max(1, call.request.value("times").toInt(1));
    QJsonObject r;
    for (int i = 0; i < times && !a.answered; ++i) {
        if (i > 0)
            pumpMessages();
        r = op.run(call);
        if (!r.value("ok").toBool())
            break;
    }
    actions.erase(std::remove(actions.begin(), actions.end(), &a), actions.end());
    if (a.untilBusy && watchingBusy)
        checkBusy();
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

void Server::checkBusy()
{
    bool wanted = false;
    for (Action *a : actions)
        wanted = wanted || (a->untilBusy && !a->answered);
    if (!wanted) {
        if (watchingBusy)
            qApp->removeEventFilter(&busyWatch);
        watchingBusy = false;
        return;
    }
    bool shown = false;
    for (Window *w : Window::all())
        shown = shown || (w->kind() == WindowKind::busy && w->widget() && w->widget()->isVisible());
    if (!shown)
        return;
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
        if ((*it)->untilBusy && !(*it)->answered) {
            (*it)->answered = true;
            answer(QJsonObject{{"ok", true}, {"state", "busy"}});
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

void Server::execute(const QJsonObject &req)
{
    QString name = req.value("op").toString();
    if (name == "wait_idle")
        return waitIdle(req);
    const Op *op = findOp(name);
    if (!op)
        return fail("Unknown operation \"" + name + "\".");
    OpCall call{req, {}};
    if (op->kind == OpKind::action)
        runAction(*op, call);
    else
        answer(op->run(call));
    if (call.afterAnswer)
        QTimer::singleShot(0, qApp, call.afterAnswer);
}

void Server::waitIdle(const QJsonObject &req)
{
    int ms = req.value("timeout_ms").toInt(10000);
    waiting = true;
    idleSeen = 0;
    waitDeadline = getTickCount() + static_cast<uint32_t>(std::max(ms, 0));
    waitTimer.start();
    // The first check once the events already queued have run, the second a timer period later:
    // an idle program answers after one period.
    QTimer::singleShot(0, this, &Server::checkWaiters);
}

} // namespace

std::span<const Op> automation::automationOps() { return ops; }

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

