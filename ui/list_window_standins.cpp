#include "ui/list_window_standins.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "core/busy.h"
#include "core/settings.h"
#include "mail/mail_store.h"
#include "net/hooks.h"
#include "news/group_maintenance.h"
#include "news/news_engine.h"
#include "news/news_files.h"
#include "news/nntp_session.h"
#include "platform/win/display_text.h"
#include "resources/command_ids.h"
#include "ui/compose_window.h"
#include "ui/view_checks.h"
#include "ui/article_printout.h"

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

NewsWindowStandIn::NewsWindowStandIn(MdiFrame *frame)
    : ListWindowStandIn(frame, "News", {cmFetchMail, cmInsertFolder, cmDeleteFolder, cmCompressFolder, cmDeleteArticle})
{
    itemOrder = cmBySubjectThread;  // articles start in thread order
    // The protocol clients learn of the busy dialog's Cancel only through this hook.
    abortHook = [] { return abortRequested; };
    openGroupDatabase(newsEngine());
}

NewsWindowStandIn::~NewsWindowStandIn()
{
    abortHook = [] { return false; };
}

bool NewsWindowStandIn::command(int id)
{
    NewsEngine &engine = newsEngine();
    switch (id) {
    case cmReconnect: reconnectNews(); return true;
    // The group commands on the engine; their window steps wait for the news window's panes.
    // Subscribe waits for its dialog: the start of a first run sends it, and until the dialog
    // exists a fetch of the whole list there would only delay the start.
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
    // The news window offers Post only with a group open; the stand-in opens none, so it lets
    // an article be written for the groups the user types.
    case cmPost:
        if (mailWindow)
            openPostCompose(frame(), "Post Article", 0, engine, mailWindow->store());
        return true;
    case cmFollow:
        if (mailWindow && engine.currentGroup)
            openPostCompose(frame(), "Post followup", 1, engine, mailWindow->store());
        return true;
    case cmMail:
        if (mailWindow)
            openMailCompose(frame(), "Mail Article", 0, engine.article, mailWindow->store());
        return true;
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
    mailStore = std::make_unique<MailStore>(settings.mailDirectory);
    mailStore->loadFolders();
}

MailWindowStandIn::~MailWindowStandIn() = default;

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
