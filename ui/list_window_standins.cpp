#include "ui/list_window_standins.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "core/busy.h"
#include "core/settings.h"
#include "net/hooks.h"
#include "news/group_maintenance.h"
#include "news/group_scan.h"
#include "news/news_engine.h"
#include "news/news_files.h"
#include "news/nntp_session.h"
#include "resources/command_ids.h"
#include "ui/compose_window.h"
#include "ui/mail_window.h"
#include "ui/view_checks.h"
#include "ui/article_printout.h"
#include "ui/subscribe_dialog.h"

namespace {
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

ListWindowStandIn::ListWindowStandIn(MdiFrame *frame, const std::string &title, const std::vector<int> &grayed)
    : ListWindow(frame, title)
{
    for (int id : grayed)
        grayCommand(id);
}

void ListWindowStandIn::focusFirstList()
{
    if (!widget())
        return;
    frame()->area()->setActiveSubWindow(static_cast<QMdiSubWindow *>(widget()));
    focusPane();
}

NewsWindowStandIn::NewsWindowStandIn(MdiFrame *frame)
    : ListWindowStandIn(frame, "News", {cmFetchMail, cmInsertFolder, cmDeleteFolder, cmCompressFolder, cmDeleteArticle})
{
    itemOrder = cmBySubjectThread;  // articles start in thread order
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
    itemPane->resetContent();
    viewer->clearText();
    statusLine->clear();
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
    if (ListWindowStandIn::command(id))
        return true;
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
    // The news window offers Post only with a group open; the stand-in opens none, so it lets
    // an article be written for the groups the user types.
    case cmPost:
        if (mailWindow)
            openPostCompose(frame(), "Post Article", 0, engine, mailWindow->folderStore());
        return true;
    case cmFollow:
        if (mailWindow && engine.currentGroup)
            openPostCompose(frame(), "Post followup", 1, engine, mailWindow->folderStore());
        return true;
    case cmMail:
        if (mailWindow)
            openMailCompose(frame(), "Mail Article", 0, engine.article, mailWindow->folderStore());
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
