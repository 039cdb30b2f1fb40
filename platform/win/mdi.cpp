#include "platform/win/mdi.h"

#include <QAction>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QApplication>

#include "platform/win/accelerators.h"
#include "platform/win/display_text.h"

namespace {
class FrameWidget : public QMainWindow {
public:
    explicit FrameWidget(MdiFrame *f) : frame(f) {}
    void closeEvent(QCloseEvent *e) override
    {
        // A disabled frame cannot be closed by the user; otherwise the close query decides.
        if (!frame->isEnabled() || !frame->canClose()) {
            e->ignore();
            return;
        }
        e->accept();
        // The frame is the main window: its close ends the message loop.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    MdiFrame *frame;
};

class ChildWidget : public QMdiSubWindow {
public:
    explicit ChildWidget(MdiChild *c) : child(c)
    {
        // A click on a control that takes no focus passes the focus to the nearest ancestor that
        // takes it on a click. For the active child that would be this window, which hands it
        // straight back: two focus changes that repaint the window's frame and every control on
        // its edges at each click. Once active, a click inside keeps the focus where it is.
        QObject::connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates, Qt::WindowStates now) {
            setFocusPolicy(now & Qt::WindowActive ? Qt::TabFocus : Qt::StrongFocus);
        });
    }
    void closeEvent(QCloseEvent *e) override
    {
        if (!child->canClose()) {
            e->ignore();
            return;
        }
        e->accept();
        child->closed();
    }
    MdiChild *child;
};
} // namespace

MdiFrame::MdiFrame(const std::string &title, const std::string &menuName, const std::string &acceleratorName,
                   int windowMenu)
    : Window(nullptr), windowMenuPosition(windowMenu), base(title)
{
    mainWindow = new FrameWidget(this);
    attach(mainWindow);
    mainWindow->setWindowTitle(toDisplay(title));
    mdiArea = new QMdiArea(mainWindow);
    mdiArea->setBackground(QBrush(QColor(0xC0, 0xC0, 0xC0)));
    mainWindow->setCentralWidget(mdiArea);
    if (const MenuTemplate *t = findMenuResource(menuName))
        menuPtr = std::make_unique<Menu>(mainWindow->menuBar(), *t, [this](int id) { userCommand(id); });
    if (const AcceleratorTable *a = findAcceleratorResource(acceleratorName))
        installAccelerators(mainWindow, *a, [this](int id) { userCommand(id); });
    QObject::connect(mdiArea, &QMdiArea::subWindowActivated, [this](QMdiSubWindow *s) {
        refreshWindowList();
        if (s)
            if (auto *c = dynamic_cast<MdiChild *>(Window::fromWidget(s)))
                childActivated(c);
    });
}

MdiFrame::~MdiFrame()
{
    // Children first, while the frame object still exists.
    for (Window *w : children())
        delete w;
}

MdiChild *MdiFrame::activeChild() const
{
    QMdiSubWindow *s = mdiArea->activeSubWindow();
    return s ? dynamic_cast<MdiChild *>(Window::fromWidget(s)) : nullptr;
}

Window *MdiFrame::commandTarget() const
{
    if (MdiChild *c = activeChild())
        return c;
    return const_cast<MdiFrame *>(this);
}

bool MdiFrame::userCommand(int id)
{
    if (!enabled)
        return false;
    if (menuPtr && menuPtr->hasItem(id) && !menuPtr->isEnabled(id))
        return false;
    dispatchCommand(commandTarget(), id);
    return true;
}

bool MdiFrame::command(int id)
{
    if (id >= firstChildWindowId && id < firstChildWindowId + 0x100) {
        auto list = mdiArea->subWindowList(QMdiArea::CreationOrder);
        int i = id - firstChildWindowId;
        if (i < list.size()) {
            if (list[i]->isMinimized())
                list[i]->showNormal();
            mdiArea->setActiveSubWindow(list[i]);
            // Chosen from the frame's menu: the frame is the active window then, also when
            // the command came while another top-level window (the help viewer) was active.
            mainWindow->activateWindow();
        }
        return true;
    }
    return false;
}

void MdiFrame::enable(bool on)
{
    enabled = on;
    mainWindow->menuBar()->setEnabled(on);
    mdiArea->setEnabled(on);
}

void MdiFrame::tileChildren() { mdiArea->tileSubWindows(); }
void MdiFrame::cascadeChildren() { mdiArea->cascadeSubWindows(); }

void MdiFrame::refreshWindowList()
{
    if (!menuPtr)
        return;
    std::vector<std::pair<int, std::string>> items;
    int checked = 0;
    auto list = mdiArea->subWindowList(QMdiArea::CreationOrder);
    for (int i = 0; i < list.size() && i < 9; ++i) {
        items.push_back({firstChildWindowId + i, "&" + std::to_string(i + 1) + " " + fromDisplay(list[i]->windowTitle())});
        if (list[i] == mdiArea->activeSubWindow())
            checked = firstChildWindowId + i;
    }
    menuPtr->setPopupTail(windowMenuPosition, items, checked);
}

MdiChild::MdiChild(MdiFrame *frame, const std::string &title) : Window(frame), framePtr(frame)
{
    auto *sub = new ChildWidget(this);
    attach(sub);
    clientWidget = new QWidget;
    sub->setWidget(clientWidget);
    sub->setWindowTitle(toDisplay(title));
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    // The sub-window's own Ctrl+W and Ctrl+F4 would take those keys from the accelerator table.
    for (QAction *a : sub->systemMenu()->actions())
        a->setShortcut(QKeySequence());
    frame->area()->addSubWindow(sub);
    frame->refreshWindowList();
}

void MdiChild::activate()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(widget())) {
        if (sub->isMinimized())
            sub->showNormal();
        framePtr->area()->setActiveSubWindow(sub);
    }
}

void MdiChild::closeRequest()
{
    if (widget())
        widget()->close();
}
