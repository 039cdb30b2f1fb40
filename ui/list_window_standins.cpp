#include "ui/list_window_standins.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "core/busy.h"
#include "core/settings.h"
#include "net/hooks.h"
#include "news/group_maintenance.h"
#include "news/group_scan.h"
#include "news/news_engine.h"
#include "news/news_files.h"
#include "news/nntp_session.h"
#include "platform/win/display_text.h"
#include "resources/command_ids.h"
#include "ui/view_checks.h"
#include "ui/article_printout.h"
#include "ui/subscribe_dialog.h"

namespace {
int listLineHeight = 0;

// The panes' place: a blank area that asks for a list window's usual size when cascaded.
class PaneArea : public QFrame {
public:
    QSize sizeHint() const override { return {480, 300}; }
};

// The View commands both list windows share: the flags and this window's item order.
bool viewCommand(ListWindowStandIn &w, int id)
{
    if (toggleViewFlag(w.frame()->menu(), id))
        return true;
    if (id < cmByDate || id > cmUnsorted)
        return false;
    w.itemOrder = id;
    checkItemOrder(w.frame()->menu(), id);
    return true;
}

// The accelerator commands of both list windows and the menu command each one stands for.
int acceleratorCommand(int id, bool news)
{
    switch (id) {
    case cmKeyF5: return news ? cmToggle : 0;
    case cmKeyF6: return news ? cmSkip : 0;
    case cmKeyCtrlU: return news ? cmUnread20 : 0;
    case cmKeyCtrlS: return news ? cmSkip : 0;
    case cmKeyCtrlT: return news ? cmToggle : 0;
    case cmKeyCtrlP: return news ? cmPost : 0;
    case cmKeyCtrlF: return news ? cmFollow : 0;
    case cmKeyCtrlM: return cmMail;
    case cmKeyCtrlR: return cmReply;
    case cmKeyCtrlV: return cmMoveArticle;
    case cmKeyCtrlE: return cmExtract;
    default: return 0;
    }
}
// Print in the news window: the loaded article under the heading of its group and number.
void printNewsArticle(Window *window, NewsEngine &engine)
{
    ArticlePrintRequest r;
    r.lines = &engine.article.lines;
    r.heading = newsHeadingLine(engine.currentGroup ? std::string(engine.currentGroup->name) : std::string(),
                                engine.currentItem ? engine.currentItem->number : 0);
    r.title = newsPrintTitle;
    r.font = settings.viewerFont;
    printCommand(window, r);
}
} // namespace

ListWindowStandIn::ListWindowStandIn(MdiFrame *frame, const std::string &title, std::vector<int> g)
    : MdiChild(frame, title), grayed(std::move(g))
{
    auto *layout = new QVBoxLayout(client());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *body = new PaneArea;
    body->setAutoFillBackground(true);
    QPalette p = body->palette();
    p.setColor(QPalette::Window, Qt::white);
    body->setPalette(p);
    body->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(body, 1);
    status = new QLabel;
    status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status->setContentsMargins(4, 1, 4, 1);
    setControlRole(status, "status");
    layout->addWidget(status);
    widget()->resize(widget()->sizeHint());
}

bool ListWindowStandIn::message(unsigned msg, uintptr_t, intptr_t lParam)
{
    if (msg != WM_USER + 100)
        return false;
    status->setText(toDisplay(lParam ? reinterpret_cast<const char *>(lParam) : ""));
    return true;
}

std::string ListWindowStandIn::statusText() const { return fromDisplay(status->text()); }

void ListWindowStandIn::focusFirstList()
{
    if (!widget())
        return;
    frame()->area()->setActiveSubWindow(static_cast<QMdiSubWindow *>(widget()));
    if (auto *body = client()->findChild<QFrame *>())
        body->setFocus(Qt::OtherFocusReason);
}

GroupPaneStandIn::GroupPaneStandIn(QWidget *parent) : QListWidget(parent)
{
    setControlId(this, 201);
    QObject::connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (!silent)
            if (Window *w = Window::fromWidget(parentWidget()))
                dispatchNotify(w, 201, LBN_SELCHANGE);
    });
}

int GroupPaneStandIn::addString(const std::string &text)
{
    auto folded = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    auto less = [&](const std::string &a, const std::string &b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [&](unsigned char x, unsigned char y) { return folded(x) < folded(y); });
    };
    int i = 0;
    while (i < count() && !less(text, this->text(i)))
        ++i;
    ++silent;
    auto *item = new QListWidgetItem(toDisplay(text));
    item->setData(Qt::UserRole, QByteArray(text.data(), qsizetype(text.size())));
    insertItem(i, item);
    --silent;
    return i;
}

void GroupPaneStandIn::deleteString(int index)
{
    ++silent;
    delete takeItem(index);
    --silent;
}

void GroupPaneStandIn::resetContent()
{
    ++silent;
    clear();
    --silent;
}

void GroupPaneStandIn::setSelection(int index)
{
    ++silent;
    if (index >= 0 && index < count())
        setCurrentRow(index);
    else
        clearSelection();
    --silent;
}

int GroupPaneStandIn::selection() const
{
    QListWidgetItem *i = currentItem();
    return i && i->isSelected() ? row(i) : -1;
}

std::string GroupPaneStandIn::text(int index) const
{
    QListWidgetItem *i = item(index);
    if (!i)
        return {};
    QByteArray b = i->data(Qt::UserRole).toByteArray();
    return std::string(b.constData(), size_t(b.size()));
}

NewsWindowStandIn::NewsWindowStandIn(MdiFrame *frame)
    : ListWindowStandIn(frame, "News", {cmFetchMail, cmInsertFolder, cmDeleteFolder, cmCompressFolder, cmDeleteArticle})
{
    itemOrder = cmBySubjectThread;  // articles start in thread order
    // The group pane above the place of the item pane.
    auto *layout = static_cast<QVBoxLayout *>(client()->layout());
    groupPane = new GroupPaneStandIn(client());
    layout->insertWidget(0, groupPane, 3);
    layout->setStretch(1, 5);
    // The protocol clients learn of the busy dialog's Cancel only through this hook.
    abortHook = [] { return abortRequested; };
    NewsEngine &engine = newsEngine();
    openGroupDatabase(engine);
    for (GroupEntry *g : engine.groups.subscribedGroups)
        groupPane->addString(g->name);
    selectGroup(engine, 0);

    newsWindowHooks.groupSelected = [this] { groupSelected(); };
    newsWindowHooks.emptyGroupPane = [this] { groupPane->resetContent(); };
    newsWindowHooks.selectGroup = [this](int i) { groupPane->setSelection(i); };
    newsWindowHooks.subscribeDialog = [this](bool showNew) { runSubscribeDialog(this, newsEngine(), showNew); };
    newsWindowHooks.appendGroupLine = [this](const std::string &name) {
        groupPane->setSelection(groupPane->addString(name));
    };
    newsWindowHooks.deleteGroupLine = [this](const std::string &name) {
        for (int i = 0; i < groupPane->count(); ++i)
            if (groupPane->text(i) == name) {
                groupPane->setSelection(i);
                groupPane->deleteString(i);
                groupPane->setSelection(i);
                return;
            }
    };
}

NewsWindowStandIn::~NewsWindowStandIn()
{
    newsWindowHooks = {};
    abortHook = [] { return false; };
}

void NewsWindowStandIn::groupSelected()
{
    message(WM_USER + 100, 0, 0);  // clears the status line
    selectLineGroup();
}

void NewsWindowStandIn::selectLineGroup()
{
    NewsEngine &engine = newsEngine();
    int i = -1;
    int line = groupPane->selection();
    if (line < 0 || !engine.groups.subscribedGroups.search(groupPane->text(line), i))
        i = -1;
    selectGroup(engine, i);
}

bool NewsWindowStandIn::notify(int controlId, int code)
{
    if (controlId != 201 || code != LBN_SELCHANGE)
        return false;
    groupSelected();
    return true;
}

void NewsWindowStandIn::focusFirstList()
{
    if (!widget())
        return;
    frame()->area()->setActiveSubWindow(static_cast<QMdiSubWindow *>(widget()));
    // The line's group becomes the current one, as the Subscribe dialog may have left another;
    // the status line keeps what the start showed.
    if (groupPane->count() > 0) {
        groupPane->setSelection(0);
        selectLineGroup();
    }
    groupPane->setFocus(Qt::OtherFocusReason);
}

bool NewsWindowStandIn::command(int id)
{
    NewsEngine &engine = newsEngine();
    switch (id) {
    case cmReconnect: reconnectNews(); return true;
    case cmSubscribe: subscribeCommand(engine, groupListPath()); return true;
    case cmUnsubscribe:
        if (groupPane->selection() >= 0)
            unsubscribeGroup(engine, groupPane->text(groupPane->selection()));
        return true;
    // The group commands on the engine; their steps on the item pane and the viewer wait for the
    // news window's panes.
    case cmZapAllSubscribed: zapAllCommand(engine); return true;
    case cmDiscardUnsubscribed: discardUnsubscribedCommand(engine); return true;
    case cmReadAll: readAllCommand(engine); return true;
    case cmUnreadAll: unreadLastCommand(engine, -1); return true;
    case cmUnread20: unreadLastCommand(engine, 20); return true;
    case cmUnread10: unreadLastCommand(engine, 10); return true;
    case cmCatchUp: catchUpCommand(engine); return true;
    case cmSkipAll: skipAllCommand(engine); return true;
    case cmCatchUpAll: catchUpAllCommand(engine); return true;
    case cmPrint: printNewsArticle(this, engine); return true;
    default: break;
    }
    if (viewCommand(*this, id))
        return true;
    if (int mapped = acceleratorCommand(id, true))
        return dispatchCommand(this, mapped);
    // The news window's own commands wait for it.
    return id == cmZapAllSubscribed || id == cmFont || id == cmDiscardUnsubscribed ||
           (id >= cmReadAll && id <= cmCatchUpAll) || (id >= cmReply && id <= cmBounce) ||
           (id >= cmFullHeaders && id <= cmUnsorted) || id == cmEditCopy ||
           (id >= cmKeyF2 && id <= cmKeyF10) || id == cmKeyCtrlD;
}

MailWindowStandIn::MailWindowStandIn(MdiFrame *frame)
    : ListWindowStandIn(frame, "Mail",
                        {cmReconnect, cmZapAllSubscribed, cmDiscardUnsubscribed, cmReadAll, cmUnreadAll, cmUnread20,
                         cmUnread10, cmSubscribe, cmUnsubscribe, cmCatchUp, cmPost, cmFollow, cmCancel, cmToggle,
                         cmSkip})
{
    itemOrder = cmByDate;  // messages start in date order
}

bool MailWindowStandIn::command(int id)
{
    if (viewCommand(*this, id))
        return true;
    if (int mapped = acceleratorCommand(id, false))
        return dispatchCommand(this, mapped);
    return id == cmFetchMail || (id >= cmInsertFolder && id <= cmCompressFolder) ||
           (id >= cmReply && id <= cmBounce) || (id >= cmFullHeaders && id <= cmUnsorted) || id == cmPrint ||
           id == cmEditCopy ||
           (id >= cmKeyF2 && id <= cmKeyF10) || id == cmKeyCtrlU || id == cmKeyCtrlD;
}

void initListMetrics()
{
    QFontMetrics m(QFont("DejaVu Sans", 9));
    listLineHeight = m.height();
}

void createViewerFont() {}
