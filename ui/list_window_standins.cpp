#include "ui/list_window_standins.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "core/busy.h"
#include "core/settings.h"
#include "net/hooks.h"
#include "news/group_maintenance.h"
#include "news/news_engine.h"
#include "news/news_files.h"
#include "news/nntp_session.h"
#include "resources/command_ids.h"
#include "ui/view_checks.h"
#include "ui/article_printout.h"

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
    openGroupDatabase(newsEngine());
}

NewsWindowStandIn::~NewsWindowStandIn()
{
    abortHook = [] { return false; };
}

bool NewsWindowStandIn::command(int id)
{
    if (ListWindowStandIn::command(id))
        return true;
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
