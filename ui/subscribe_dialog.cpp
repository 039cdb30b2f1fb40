#include "ui/subscribe_dialog.h"

#include <QListWidget>
#include <set>

#include "news/group_maintenance.h"
#include "news/news_engine.h"
#include "platform/win/display_text.h"
#include "platform/win/message_box.h"
#include "platform/win/wait_cursor.h"

namespace {

constexpr unsigned announceNewGroupsMessage = WM_USER + 1;

// Each entry keeps its name's bytes: the shown text need not convert back to them.
constexpr int nameRole = Qt::UserRole;

std::string entryName(const QListWidgetItem *item)
{
    QByteArray b = item->data(nameRole).toByteArray();
    return std::string(b.constData(), size_t(b.size()));
}

QListWidgetItem *makeEntry(const std::string &name)
{
    auto *item = new QListWidgetItem(toDisplay(name));
    item->setData(nameRole, QByteArray(name.data(), qsizetype(name.size())));
    return item;
}

// Where the name goes in a list kept in the byte order of allGroups.
int sortedRow(const QListWidget *l, const std::string &name)
{
    int lo = 0, hi = l->count();
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (entryName(l->item(mid)) < name)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace

SubscribeDialog::SubscribeDialog(Window *parent, NewsEngine &e, bool showNew)
    : Dialog(parent, "SUBSCRIBE_DLG"), engine(e), showNewGroups(showNew)
{
}

std::string SubscribeDialog::hierarchyOf(const std::string &name) { return name.substr(0, name.find('.')); }

QListWidget *SubscribeDialog::list(int id) const { return qobject_cast<QListWidget *>(findControl(this, id)); }

void SubscribeDialog::setupWindow()
{
    WaitCursor wait;
    // allGroups is sorted, so a component mostly repeats the one before it; the set catches those
    // that come back after a name like "comp-x" (its "-" sorts before the ".").
    std::set<std::string> seen;
    QListWidget *top = list(hierarchyListId);
    // Four short names fit the small list; a scroll bar across it would hide one of them.
    top->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ++filling;
    for (const GroupPointer &g : engine.groups.allGroups) {
        std::string h = hierarchyOf(g->name);
        if (seen.insert(h).second)
            top->addItem(makeEntry(h));
    }
    --filling;
    // A click on the entry that is already selected changes no selection, yet it means that
    // entry as much as a click on any other: the hierarchy is shown again (after a search), the
    // group moves. (A press that did change the selection has been handled by then: its
    // hierarchy is the one shown, its group has left the list.)
    QObject::connect(top, &QListWidget::itemPressed, top, [this](QListWidgetItem *item) {
        if (item && item->isSelected() && !filling)
            showHierarchy(entryName(item));
    });
    for (int id : {subscribedListId, unsubscribedListId}) {
        QListWidget *l = list(id);
        // One line each: tens of thousands of groups are laid out without measuring every one.
        l->setUniformItemSizes(true);
        QObject::connect(l, &QListWidget::itemPressed, l, [this, id, l](QListWidgetItem *item) {
            if (item && item->isSelected() && !filling)
                moveGroup(id, l->row(item));
        });
    }
    if (showNewGroups) {
        command(newGroupsButtonId);
        // Once the dialog is on screen, above it.
        postMessage(handle(), announceNewGroupsMessage);
    }
}

void SubscribeDialog::showGroups(const std::function<bool(const GroupEntry &)> &shown)
{
    WaitCursor wait;
    QListWidget *on = list(subscribedListId), *off = list(unsubscribedListId);
    ++filling;
    on->clear();
    off->clear();
    for (const GroupPointer &g : engine.groups.allGroups)
        if (shown(*g))
            (g->subscribed() ? on : off)->addItem(makeEntry(g->name));
    --filling;
}

void SubscribeDialog::showHierarchy(const std::string &top)
{
    if (top == shownHierarchy)
        return;
    shownHierarchy = top;
    // The hierarchy's groups; a group named like the hierarchy itself (no "." in it) too.
    const std::string prefix = top + ".";
    showGroups([&](const GroupEntry &g) { return g.name.starts_with(prefix) || g.name == top; });
}

void SubscribeDialog::moveGroup(int from, int row)
{
    QListWidget *src = list(from);
    QListWidget *dst = list(from == subscribedListId ? unsubscribedListId : subscribedListId);
    if (row < 0 || row >= src->count())
        return;
    std::string name = entryName(src->item(row));
    ++filling;
    if (from == subscribedListId)
        unsubscribeGroup(engine, name);
    else
        subscribeGroup(engine, name);
    dst->insertItem(sortedRow(dst, name), makeEntry(name));
    delete src->takeItem(row);
    if (row < src->count())
        src->setCurrentRow(row);
    --filling;
}

bool SubscribeDialog::command(int id)
{
    if (id == newGroupsButtonId) {
        shownHierarchy.clear();
        showGroups([](const GroupEntry &g) { return (g.flags & groupNew) != 0; });
        return true;
    }
    return Dialog::command(id);
}

bool SubscribeDialog::message(unsigned msg, uintptr_t, intptr_t)
{
    if (msg != announceNewGroupsMessage)
        return false;
    messageBox(this, "There are new news-groups", "Subscribe", MB_OK);
    return true;
}

bool SubscribeDialog::notify(int controlId, int code)
{
    if (filling)
        return true;
    switch (controlId) {
    case hierarchyListId: {
        if (code != LBN_SELCHANGE)
            return false;
        QListWidgetItem *item = list(hierarchyListId)->currentItem();
        if (!item || !item->isSelected())
            return true;
        showHierarchy(entryName(item));
        return true;
    }
    case searchFieldId: {
        if (code != EN_CHANGE)
            return false;
        const std::string s = controlText(searchFieldId);
        shownHierarchy.clear();
        showGroups([&](const GroupEntry &g) { return !s.empty() && g.name.find(s) != std::string::npos; });
        return true;
    }
    case subscribedListId:
    case unsubscribedListId: {
        if (code != LBN_SELCHANGE)
            return false;
        QListWidgetItem *item = list(controlId)->currentItem();
        if (item && item->isSelected())
            moveGroup(controlId, list(controlId)->row(item));
        return true;
    }
    default: return false;
    }
}

void runSubscribeDialog(Window *parent, NewsEngine &engine, bool showNewGroups)
{
    SubscribeDialog d(parent, engine, showNewGroups);
    d.execute();
}
