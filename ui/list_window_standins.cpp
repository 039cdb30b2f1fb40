#include "ui/list_window_standins.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "core/settings.h"
#include "mail/mail_store.h"
#include "resources/command_ids.h"
#include "ui/view_checks.h"

namespace {
// The View commands of the mail window: the flags and its item order.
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

// The accelerator commands of the mail window and the menu command each one stands for.
int acceleratorCommand(int id)
{
    switch (id) {
    case cmKeyCtrlM: return cmMail;
    case cmKeyCtrlR: return cmReply;
    case cmKeyCtrlV: return cmMoveArticle;
    case cmKeyCtrlE: return cmExtract;
    default: return 0;
    }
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

MailWindowStandIn::MailWindowStandIn(MdiFrame *frame)
    : ListWindowStandIn(frame, "Mail",
                        {cmReconnect, cmZapAllSubscribed, cmDiscardUnsubscribed, cmReadAll, cmUnreadAll, cmUnread20,
                         cmUnread10, cmSubscribe, cmUnsubscribe, cmCatchUp, cmPost, cmFollow, cmCancel, cmToggle,
                         cmSkip}),
      store(std::make_unique<MailStore>(settings.mailDirectory))
{
    itemOrder = cmByDate;  // messages start in date order
    store->loadFolders();
    refillFolderPane();
}

void MailWindowStandIn::refillFolderPane()
{
    groupPane->resetContent();
    for (int i = 0; i < store->folders.count(); ++i)
        groupPane->addString(store->folders.at(i)->title);
}

MailWindowStandIn::~MailWindowStandIn() = default;

bool MailWindowStandIn::command(int id)
{
    if (ListWindowStandIn::command(id) || viewCommand(*this, id))
        return true;
    if (int mapped = acceleratorCommand(id))
        return dispatchCommand(this, mapped);
    return id == cmFetchMail || (id >= cmInsertFolder && id <= cmCompressFolder) ||
           (id >= cmReply && id <= cmBounce) || (id >= cmFullHeaders && id <= cmUnsorted) || id == cmPrint ||
           id == cmEditCopy ||
           (id >= cmKeyF2 && id <= cmKeyF10) || id == cmKeyCtrlU || id == cmKeyCtrlD;
}

void MailWindowStandIn::groupSelected()
{
    itemPane->resetContent();
    viewer->clearText();
    statusLine->clear();
    // The pane sorts as the folder list does: entry i is folder i.
    store->selectFolder(groupPane->selection());
}

void MailWindowStandIn::fillItemList(bool rescan)
{
    itemPane->resetContent();
    if (store->currentFolder) {
        if (rescan)
            store->scanFolder();
        for (int i = 0; i < store->items.count(); ++i) {
            const MailItem &m = store->items.at(i);
            itemPane->addString(m.from + "\t" + m.subject);
        }
    }
    ListWindowStandIn::fillItemList(rescan);
}

void MailWindowStandIn::itemSelected()
{
    int i = itemPane->selection();
    store->selectItem(i);
    setPositionText(i < 0 ? "" : std::to_string(i + 1) + "/" + std::to_string(itemPane->count()));
}

void MailWindowStandIn::openItem()
{
    int i = itemPane->selection();
    if (i >= 0) {
        store->selectItem(i);
        setPositionText(std::to_string(i + 1) + "/" + std::to_string(itemPane->count()));
        store->loadItemText(settings.wordWrap, settings.fullHeaders, std::max(1, viewer->xPage()));
        viewer->setArticle(store->message);
    }
    ListWindowStandIn::openItem();
}
