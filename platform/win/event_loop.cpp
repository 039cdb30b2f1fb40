#include "platform/win/event_loop.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <vector>

#include "platform/win/automation.h"
#include "platform/win/base/activity_wait.h"
#include "platform/win/base/collection.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"

namespace {
Application *theApp = nullptr;
bool pumpBusy = false;
int handlerDepth = 0;
std::vector<int> modalDepths;  // handler depth at the start of each open modal loop
std::function<void()> modalStartHook;
std::vector<int> wakeFds;
// The idle action belongs to the main loop's level: a timer that fires inside its pump still
// finds the program idle.
bool idleActionRunning = false;
std::map<int, QSocketNotifier *> deviceNotifiers;

// The message loop polls each frame device itself and takes its frames when it is readable: the
// frame then wakes only the GUI thread, which handles it.
void watchInLoop(int fd, bool watched)
{
    auto it = deviceNotifiers.find(fd);
    if (it != deviceNotifiers.end()) {
        // A service that finds its device gone unwatches it from inside the notifier's signal.
        it->second->setEnabled(false);
        it->second->deleteLater();
        deviceNotifiers.erase(it);
    }
    if (!watched)
        return;
    auto *n = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read);
    QObject::connect(n, &QSocketNotifier::activated, [fd] { serviceDevice(fd); });
    deviceNotifiers[fd] = n;
}

void deviceWatchChanged(int fd, bool watched)
{
    if (QThread::currentThread() == qApp->thread())
        watchInLoop(fd, watched);
    else
        QMetaObject::invokeMethod(qApp, [fd, watched] { watchInLoop(fd, watched); }, Qt::QueuedConnection);
}

void setWakeFdsRegistered(bool on)
{
    for (int fd : wakeFds) {
        if (on)
            registerWakeFd(fd);
        else
            unregisterWakeFd(fd);
    }
}

// The X display connection, so a stack wait wakes on user input. Qt's event reader thread drains
// it, so it never stays readable while the GUI thread is busy.
void registerDisplayFd()
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    using GetFd = int (*)(void *);
    auto getFd = reinterpret_cast<GetFd>(dlsym(RTLD_DEFAULT, "xcb_get_file_descriptor"));
    if (getFd) {
        int fd = getFd(x11->connection());
        if (fd >= 0)
            registerWakeFd(fd);
    }
}

void chooseFont()
{
    // Without an explicit font the offscreen platform draws boxes.
    const char *paths[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"};
    for (const char *p : paths)
        QFontDatabase::addApplicationFont(p);
    QFont f("DejaVu Sans");
    f.setPointSize(9);
    f.setStyleHint(QFont::SansSerif);
    QApplication::setFont(f);
}
} // namespace

Application::Application(int &argc, char **argv, const char *name)
{
    theApp = this;
    setenv("QT_NO_GLIB", "1", 1);
    app = new QApplication(argc, argv);
    QApplication::setApplicationName(name);
    QApplication::setQuitOnLastWindowClosed(false);
    chooseFont();
    // Qt's raster engine splits a tall fill (every scroll bar's groove) across the global thread
    // pool and waits for it: a dozen thread wake-ups per repaint, which on a loaded machine cost
    // more than the fill. The program runs no work of its own there.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    installFatalHandler();
    startAutomation();
    registerDisplayFd();
    watchDevicesInLoop(true);
    idleTimer = new QTimer;
    QObject::connect(idleTimer, &QTimer::timeout, [this] { runIdle(); });
    initPostedMessages();
    // A message posted to the application (the network's wake-up) runs the idle action now
    // rather than at the next tick of the idle timer.
    setThreadMessageHandler([this](unsigned, uintptr_t, intptr_t) { runIdle(); });
    QObject::connect(QAbstractEventDispatcher::instance(QThread::currentThread()),
                     &QAbstractEventDispatcher::aboutToBlock, [this] { runIdle(); });
}

Application::~Application()
{
    stopAutomation();
    watchDevicesInLoop(false);
    delete idleTimer;
    // Windows still alive (a console window) go before the Qt application; deleting one may
    // take others with it, so look again after each.
    for (;;) {
        Window *top = nullptr;
        for (Window *w : Window::all())
            if (!w->parent()) {
                top = w;
                break;
            }
        if (!top)
            break;
        delete top;
    }
    delete app;
    theApp = nullptr;
}

Application *Application::instance() { return theApp; }

int Application::run()
{
    mainWindowPtr = initMainWindow();
    if (!mainWindowPtr)
        return 1;
    int code = QApplication::exec();
    // The main window goes with the loop; its children (list windows, busy dialog) go with it.
    delete mainWindowPtr;
    mainWindowPtr = nullptr;
    return code;
}

void Application::setIdleTimer(bool on, int pollMs)
{
    if (on)
        idleTimer->start(pollMs);
    else
        idleTimer->stop();
}

void Application::runIdle()
{
    // Only at the main loop's level: the signal also fires inside modal loops.
    if (idleActionRunning || handlerDepth > 0 || !modalDepths.empty() || pumpBusy || !idleAction)
        return;
    idleActionRunning = true;
    HandlerScope scope;
    idleAction();
    idleActionRunning = false;
}

void installFatalHandler()
{
    setFatalHandler([](const std::string &text) { messageBox(nullptr, text, "Norvane", MB_OK | MB_ICONHAND); });
}

void pumpMessages()
{
    if (pumpBusy)
        return;
    pumpBusy = true;
    setWakeFdsRegistered(false);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    setWakeFdsRegistered(true);
    pumpBusy = false;
}

bool pumping() { return pumpBusy; }

void watchDevicesInLoop(bool on)
{
    setDeviceWatchListener(on ? std::function<void(int, bool)>(deviceWatchChanged) : nullptr);
    if (on)
        return;
    for (auto &[fd, n] : deviceNotifiers)
        delete n;
    deviceNotifiers.clear();
}

HandlerScope::HandlerScope() { ++handlerDepth; }
HandlerScope::~HandlerScope() { --handlerDepth; }

int runModal(QDialog *dialog, Window *owner)
{
    modalDepths.push_back(handlerDepth);
    QTimer::singleShot(0, dialog, [] {
        if (modalStartHook)
            modalStartHook();
    });
    int result = dialog->exec();
    modalDepths.pop_back();
    // Offscreen leaves no active window after a modal closes.
    QWidget *back = owner && owner->widget() ? owner->widget()->window() : nullptr;
    if (!back && theApp && theApp->mainWindow())
        back = theApp->mainWindow()->widget();
    if (back && back->isVisible()) {
        back->activateWindow();
        // The platform may report the closed modal's deactivation after this request.
        QPointer<QWidget> again = back;
        QTimer::singleShot(0, back, [again] {
            if (again && again->isVisible() && !QApplication::activeModalWidget() && !QApplication::activeWindow())
                again->activateWindow();
        });
    }
    return result;
}

bool loopIdle()
{
    if (!modalDepths.empty() || postedMessagesPending() != 0)
        return false;
    if (idleActionRunning)
        return handlerDepth == 1;
    return handlerDepth == 0 && !pumpBusy;
}

bool loopModalWaiting()
{
    // A message posted to the dialog (one that opens a box above it) is still to come.
    return !modalDepths.empty() && modalDepths.back() == handlerDepth && QApplication::activeModalWidget() &&
           postedMessagesPending() == 0;
}

void setModalStartHook(std::function<void()> hook) { modalStartHook = std::move(hook); }
std::function<void()> currentModalStartHook() { return modalStartHook; }

void addPumpWakeFd(int fd)
{
    if (std::find(wakeFds.begin(), wakeFds.end(), fd) == wakeFds.end())
        wakeFds.push_back(fd);
    if (!pumpBusy)
        registerWakeFd(fd);
}

void removePumpWakeFd(int fd)
{
    wakeFds.erase(std::remove(wakeFds.begin(), wakeFds.end(), fd), wakeFds.end());
    unregisterWakeFd(fd);
}
