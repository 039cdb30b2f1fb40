/*
 * Runs mail commands against a folder store and keeps two panes, a viewer and the status line in
 * step with it. Pane lines and store entries share their indices, for folders and for items alike,
 * so a removal or insertion has to be made on both sides. Selecting a folder only makes it
 * current; a rescan reads its items, selecting an item makes that one current, and opening it
 * loads the text into store->message, which the viewer, printing, saving and the compose windows
 * then use. Commands not known here fall through to the base window.
 */
#include "ui/mail_window.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <vector>

#include "core/settings.h"
#include "mail/extract.h"
#include "mail/mail_store.h"
#include "mail/pop_fetch.h"
#include "mail/send_mail.h"
#include "news/article.h"
#include "platform/win/display_text.h"
#include "platform/win/message_box.h"
#include "resources/command_ids.h"
#include "ui/article_printout.h"
#include "ui/compose_window.h"
#include "ui/file_dialog.h"
#include "ui/folder_choice_dialog.h"
#include "ui/input_dialog.h"
#include "ui/view_checks.h"

namespace {
constexpr const char *incomingTitle = "Incoming Mail";

// The hourglass while the store reads or writes a folder.
class Hourglass {
public:
    // Qt keeps override cursors on a stack, so each one set needs its restore. Callers put the
    // object in a block of its own where the pointer must be back before a later step, such as a
    // warning box.
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
};

void warn(Window *owner, const std::string &text, const std::string &caption)
{
    messageBox(owner, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

// The mail side's selection for the extract command: the selected items in list order, each
// loaded from the folder as the viewer would load it.
class MailExtractSelection : public ExtractSelection {
public:
    // The current item's index is kept at construction, because load() moves the store's selection
    // as the extraction goes along.
    MailExtractSelection(MailStore &store, std::vector<int> indices, std::function<void()> showAgain)
        : store(store), indices(std::move(indices)), showAgain(std::move(showAgain)), shown(store.currentItemIndex)
    {
    }
    int count() const override { return static_cast<int>(indices.size()); }
    std::string subject(int k) const override { return store.items.at(indices[k]).subject; }
    const Article *load(int k) override
    {
        // The item has to be made current before its text is loaded. Each successful load returns
        // the address of the same store.message, so a caller must finish with one message before
        // asking for the next.
        store.selectItem(indices[k]);
        if (!store.loadItemText(settings.wordWrap, settings.fullHeaders, 80))
            return nullptr;
        return &store.message;
    }
    void showCurrentAgain() override
    {
        store.selectItem(shown);
        if (showAgain)
            showAgain();
    }

private:
    MailStore &store;
    std::vector<int> indices;
    std::function<void()> showAgain;
    int shown;
};
} // namespace

MailWindow::MailWindow(MdiFrame *frame)
    : ListWindow(frame, "Mail"), store(std::make_unique<MailStore>(settings.mailDirectory))
{
    addButton(mailFetchButtonId, "Fetch", cmFetchMail);
    addButton(mailMailButtonId, "Mail", cmMail);
    addButton(mailReplyButtonId, "Reply", cmReply);
    addButton(mailMoveButtonId, "Move", cmMoveArticle);
    addButton(mailDeleteButtonId, "Delete", cmDeleteArticle);
    addButton(mailPrintButtonId, "Print", cmPrint);
    for (int id : {cmReconnect, cmZapAllSubscribed, cmDiscardUnsubscribed, cmToggle, cmSkip, cmPost, cmFollow,
                   cmCancel, cmReadAll, cmUnreadAll, cmUnread20, cmUnread10, cmSubscribe, cmUnsubscribe, cmCatchUp})
        grayCommand(id);
    itemPane->setTabStops({10, 110, 270});
    store->loadFolders();
    // Fetched mail is shown by looking this title up, so the folder is made when it is missing.
    // That happens before folderCreated is set, because the loop below adds a line for each folder
    // and the callback would add this one a second time.
    if (store->findFolder(incomingTitle) == -1)
        store->createFolder(incomingTitle);
    for (int i = 0; i < store->folders.count(); ++i)
        groupPane->addString(store->folders.at(i)->title);
    // The pane sorts as the folder list does, so the entry lands at the folder's index.
    store->folderCreated = [this](int at) { groupPane->insertString(at, store->folders.at(at)->title); };
}

// Defined here, where MailStore is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
MailWindow::~MailWindow() = default;

// The reverse of sortCommand, which stores the id less cmByDate.
int MailWindow::itemOrderCommand() const { return cmByDate + store->items.sortMode; }

std::string MailWindow::itemLine(int index) const
{
    if (index < 0 || index >= store->items.count())
        return std::string();
    const MailItem &m = store->items.at(index);
    // The widths fit the tab stops set in the constructor: the sender starts at 10 and gets 100,
    // up to 110, and the subject starts there and gets 160, up to 270, where the date begins.
    return std::string(1, m.status) + "\t" + itemPane->fitText(m.from, 100) + "\t" +
           itemPane->fitText(m.subject, 160) + "\t" + std::string(m.date);
}

void MailWindow::rebuildLine(int index)
{
    if (index < 0 || index >= itemPane->count() || index >= store->items.count())
        return;
    // The line is replaced by a delete and an insert, so the selection is set again afterwards.
    // The index must be valid in the pane and in the store, or nothing is changed.
    itemPane->deleteString(index);
    itemPane->insertString(index, itemLine(index));
    itemPane->setSelection(index);
}

void MailWindow::showItemStatus()
{
    const int i = store->currentItemIndex;
    if (!store->currentItem) {
        statusLine->clear();
        setPositionText("");
        return;
    }
    const MailItem &m = *store->currentItem;
    statusLine->setText(toDisplay(" [" + std::string(1, m.status) + "] " + std::string(m.subject) + ", by " +
                                  std::string(m.from) + ",  " + std::string(m.date)));
    // Positions count from 1 for the reader: index 0 of 12 lines shows as "1 of 12".
    setPositionText(std::to_string(i + 1) + " of " + std::to_string(itemPane->count()));
}

int MailWindow::selectedFolderIndex() const
{
    int i = groupPane->selection();
    return i >= 0 && i < store->folders.count() ? i : -1;
}

void MailWindow::groupSelected()
{
    itemPane->resetContent();
    viewer->clearText();
    statusLine->clear();
    setPositionText("");
    // The folder becomes current but is not scanned, so the item pane stays empty until a double
    // click, a step with the buttons or a switch to view mode fills it.
    store->selectFolder(groupPane->selection());
}

void MailWindow::fillItemList(bool rescan)
{
    if (!store->currentFolder)
        return;
    if (rescan) {
        // The scan reads the current folder, and its object ends with this block, so the pointer
        // is back before the pane is filled. Without a rescan the pane is rebuilt from the items
        // already in the store.
        Hourglass wait;
        store->scanFolderCompressing();
    }
    // Pane position i is item i, so a line is made from its item when it is first shown.
    itemPane->setContent(store->items.count(), [this](int i) { return itemLine(i); });
    ListWindow::fillItemList(rescan);
}

void MailWindow::itemSelected()
{
    if (!store->currentFolder)
        return;
    store->selectItem(itemPane->selection());
    showItemStatus();
}

void MailWindow::openItem()
{
    // The pane's selection is taken over first, so whatever line is selected now is the one that
    // gets loaded.
    itemSelected();
    if (store->currentItem) {
        const int i = store->currentItemIndex;
        {
            Hourglass wait;
            store->loadItemText(settings.wordWrap, settings.fullHeaders, 80);
        }
        char status = store->itemStatus(i);
        // Only a blank or 'N' status turns into 'R'. An item already marked 'A', 'F' or 'B' by
        // answerMessage keeps its letter when it is read again.
        if (status == ' ' || status == 'N')
            store->setItemStatus(i, 'R');
        // The line and the status text are made from the item's status, so both are redone after
        // it may have changed.
        rebuildLine(i);
        showItemStatus();
    }
    // The viewer is filled before the base switches to view mode, since setViewMode calls openItem
    // once more when it finds the viewer empty.
    viewer->setArticle(store->message);
    ListWindow::openItem();
}

bool MailWindow::notify(int controlId, int code)
{
    if (controlId == groupPaneId && code == PN_INSERT)
        return command(cmInsertFolder);
    if (controlId == groupPaneId && code == PN_DELETE)
        return command(cmDeleteFolder);
    if ((controlId == itemPaneId && code == PN_DELETE) || (controlId == viewerControlId && code == VN_DELETE))
        return command(cmDeleteArticle);
    return ListWindow::notify(controlId, code);
}

// Mail's own ids are tried first and the rest go to the base. The function keys name the base's
// buttons and are handed to it directly.
bool MailWindow::command(int id)
{
    switch (id) {
    case cmFetchMail: fetchMailCommand(); return true;
    case cmPrint: printMessage(); return true;
    case cmInsertFolder: insertFolder(); return true;
    case cmDeleteFolder: deleteFolder(); return true;
    case cmCompressFolder: compressFolder(); return true;
    case cmSaveToFile: saveMessage(false); return true;
    case cmAppendToFile: saveMessage(true); return true;
    case cmExtract: extractMessages(); return true;
    case cmDeleteArticle: deleteItems(); return true;
    case cmMoveArticle: moveItems(); return true;
    case cmReply: answerMessage('A', "Mail article", MailMode::reply); return true;
    case cmForward: answerMessage('F', "Forward article", MailMode::forward); return true;
    case cmBounce: answerMessage('B', "Bounce article", MailMode::bounce); return true;
    // New mail to the author of what is loaded; with nothing loaded, an empty message.
    case cmMail: openMailCompose(frame(), "Mail article", int(MailMode::newMail), store->message, *store); return true;
    case cmFullHeaders:
    case cmWordWrap:
    case cmRot13: viewToggle(id); return true;
    case cmEditCopy: viewer->copySelection(); return true;
    case cmKeyCtrlM: return command(cmMail);
    case cmKeyCtrlR: return command(cmReply);
    case cmKeyCtrlV: return command(cmMoveArticle);
    case cmKeyCtrlE: return command(cmExtract);
    // The key counts as handled here although it does nothing, so it goes no further.
    case cmKeyCtrlD: return true;
    case cmKeyF7: return ListWindow::command(previousButtonId);
    case cmKeyF8: return ListWindow::command(nextButtonId);
    case cmKeyF9: return ListWindow::command(viewListButtonId);
    case cmKeyF10: return ListWindow::command(formatButtonId);
    default: break;
    }
    // The order commands are taken as one range, which relies on their ids being consecutive;
    // sortCommand relies on the same when it subtracts cmByDate.
    if (id >= cmByDate && id <= cmUnsorted) {
        sortCommand(id);
        return true;
    }
    return ListWindow::command(id);
}

void MailWindow::answerMessage(char letter, const char *caption, MailMode mode)
{
    if (!store->currentFolder || !store->currentItem)
        return;
    // The compose window is filled from store->message, so the text is loaded first if there is
    // none. Opening takes the selection from the pane again, which is why the current item is
    // tested a second time.
    if (store->message.lines.count() == 0)
        openItem();
    if (!store->currentItem)
        return;
    const int i = store->currentItemIndex;
    // A reply, forward or bounce marks the item when its window opens, sent or not.
    store->setItemStatus(i, letter);
    // If this switch opens the item again, the letter just written stays, as openItem replaces
    // only a blank or 'N'. Writing it before the first openItem call would not mark an item that
    // is being loaded any sooner for the reader.
    setViewMode(true);
    rebuildLine(i);
    showItemStatus();
    openMailCompose(frame(), caption, int(mode), store->message, *store);
}

void MailWindow::fetchMailCommand()
{
    FetchOutcome outcome = fetchMail(*store);
    // The busy dialog disabled the frame and its boxes belonged to it: the window the fetch
    // was asked from takes the focus back.
    if (widget())
        frame()->area()->setActiveSubWindow(static_cast<QMdiSubWindow *>(widget()));
    focusPane();
    // The view moves to the incoming folder only when something was stored; otherwise the user
    // stays where they were.
    if (!outcome.ran || outcome.stored == 0)
        return;
    int incoming = store->findFolder(incomingTitle);
    if (incoming < 0)
        return;
    if (viewMode)
        setViewMode(false);
    groupPane->setSelection(incoming);
    // rescanGroup scans the store's current folder, so the selected line has to be made current
    // first. This also clears the previous folder's items.
    groupSelected();
    rescanGroup();
}

void MailWindow::insertFolder()
{
    if (viewMode)
        setViewMode(false);
    std::string title;
    if (!inputDialog(this, "Insert folder", "Title", title, 79))
        return;
    if (store->findFolder(title) != -1) {
        warn(this, "A folder with that title already exists", "Insert Folder");
        return;
    }
    if (!store->createFolder(title)) {
        warn(this, "Unable to create folder", "Insert folder");
        return;
    }
    // No line is added here: the folderCreated callback has put it in the pane, and the title is
    // looked up to find where it landed.
    groupPane->setSelection(store->findFolder(title));
}

int MailWindow::confirmFolderCommand(const std::string &question, const std::string &caption)
{
    if (viewMode)
        setViewMode(false);
    int at = selectedFolderIndex();
    if (at < 0)
        return -1;
    const std::string title = store->folders.at(at)->title;
    if (messageBox(this, question + " \"" + title + "\"", caption, MB_OKCANCEL) != IDOK)
        return -1;
    return at;
}

void MailWindow::deleteFolder()
{
    int at = confirmFolderCommand("Delete the folder named", "Delete Folder");
    if (at < 0)
        return;
    bool erased = store->deleteFolder(at);
    // The store has dropped the folder whether or not its file went.
    groupPane->deleteString(at);
    // The next folder moves up into the freed index. Of 4 folders, deleting index 1 selects the
    // one that was at 2; deleting index 3 leaves 3 lines, so no line is selected here.
    if (at < groupPane->count())
        groupPane->setSelection(at);
    // Clears the deleted folder's items and passes the new selection to the store. The warning
    // waits until the panes are in order.
    groupSelected();
    if (!erased)
        warn(this, "Unable to delete folder", "Delete Folder");
}

void MailWindow::compressFolder()
{
    int at = confirmFolderCommand("Compress the folder named", "Compress Folder");
    if (at < 0)
        return;
    const std::string title = store->folders.at(at)->title;
    // The store compresses its current folder, which need not be the line selected in the pane, so
    // the two are brought together first.
    store->selectFolder(store->findFolder(title));
    bool done;
    {
        Hourglass wait;
        done = store->compressFolder();
    }
    if (!done)
        warn(this, "Unable to compress folder", "Compress Folder");
    // The items are read again even after a failure, so the pane shows what the folder holds now.
    rescanGroup();
}

void MailWindow::afterRemovedInView(int index)
{
    if (itemPane->count() == 0) {
        viewer->clearText();
        setViewMode(false);
        return;
    }
    // Call this after the line has gone from the pane, as the count must be the new one. Deleting
    // index 1 of 5 opens the item that followed it, now at 1; deleting index 4 leaves 4 lines, and
    // min(4, 3) opens the new last one.
    itemPane->setSelection(std::min(index, itemPane->count() - 1));
    openItem();
}

void MailWindow::deleteItems()
{
    if (!store->currentFolder)
        return;
    if (viewMode) {
        int i = itemPane->selection();
        if (i < 0)
            return;
        // In view mode the shown item goes without a question. The pane's line is removed only
        // after the store's item, so a failure leaves both in place.
        if (!store->deleteItem(i)) {
            messageBox(this, "Unable to delete item", "Delete Mail Item", MB_OK);
            return;
        }
        itemPane->deleteString(i);
        afterRemovedInView(i);
        return;
    }
    std::vector<int> chosen = itemPane->getSelection();
    if (chosen.empty())
        return;
    if (messageBox(this, "Delete selected item(s)", "Delete Mail Item(s)", MB_OKCANCEL) != IDOK)
        return;
    // Working from the highest index down keeps the remaining ones valid. With 1 and 3 chosen,
    // deleting 1 first would move the other item to 2. An item that cannot be deleted keeps its
    // line and the loop goes on.
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
        if (!store->deleteItem(*it)) {
            messageBox(this, "Unable to delete item", "Delete Mail Item", MB_OK);
            continue;
        }
        itemPane->deleteString(*it);
    }
    if (itemPane->count() > 0) {
        itemPane->setSelection(0);
        itemSelected();
    } else {
        store->selectItem(-1);
        showItemStatus();
    }
}

void MailWindow::moveItems()
{
    if (!store->currentFolder)
        return;
    std::vector<int> chosen;
    if (viewMode) {
        if (itemPane->selection() >= 0)
            chosen.push_back(itemPane->selection());
    } else {
        chosen = itemPane->getSelection();
    }
    if (chosen.empty())
        return;
    int target = chooseMailFolder(this, store->folders, [this] { insertFolder(); });
    if (target < 0 || target >= store->folders.count())
        return;
    const MailFolder &folder = *store->folders.at(target);
    // The mode is read again because insertFolder, offered by the folder dialog, leaves view mode.
    // A single item chosen while reading then takes the list path below.
    if (viewMode) {
        int i = chosen[0];
        // The copy comes first and a failed copy skips the delete, so the item is not lost from
        // its folder.
        if (!store->copyItem(i, folder) || !store->deleteItem(i)) {
            messageBox(this, "Unable to move item", "Move Mail Item", MB_OK);
            return;
        }
        itemPane->deleteString(i);
        afterRemovedInView(i);
        return;
    }
    // Everything is copied before anything is deleted, so the indices hold during the copying. The
    // first failure ends it, and copied is then the number of leading entries that made it.
    size_t copied = 0;
    while (copied < chosen.size() && store->copyItem(chosen[copied], folder))
        ++copied;
    // Deletes the copied entries from the last to the first. With 2, 5 and 7 chosen and the copy
    // of 7 failing, copied is 2, so 5 and then 2 are deleted and 7 stays. The test comes before
    // the decrement because size_t cannot go below 0.
    for (size_t k = copied; k-- > 0;) {
        int i = chosen[k];
        if (!store->deleteItem(i))
            continue;
        itemPane->deleteString(i);
        if (itemPane->count() > 0)
            itemPane->setSelection(std::min(i, itemPane->count() - 1));
    }
    if (copied < chosen.size())
        messageBox(this, "Error encountered moving articles - aborted", "Move Mail Item(s)", MB_OK);
    itemSelected();
}

void MailWindow::saveMessage(bool append)
{
    if (!store->currentFolder)
        return;
    if (store->message.lines.count() == 0)
        openItem();
    // Opening may still leave no text, for instance with no item selected, and then no file is
    // asked for.
    if (store->message.lines.count() == 0)
        return;
    // The filter holds zero bytes, so its length is given: 10 for the name with its zero and 4 for
    // the pattern with its own. Without it the string would end after "All Files".
    if (!chooseFile(settings.saveFilename, settings.savePath, std::string("All Files\0*.*\0", 14), false))
        return;
    if (!writeArticleLines(settings.saveFilename, append, store->message)) {
        if (append)
            messageBox(this, "Error appending to file", "Append article", MB_OK);
        else
            messageBox(this, "Error saving to file", "Save article", MB_OK);
    }
}

void MailWindow::printMessage()
{
    if (!store->currentFolder)
        return;
    ArticlePrintRequest r;
    // The request points into the store's message rather than holding a copy, and its callbacks
    // use this window, so both must last as long as the printing does.
    r.lines = &store->message.lines;
    int folder = selectedFolderIndex();
    r.heading = mailHeadingLine(folder >= 0 ? std::string(store->folders.at(folder)->title) : std::string(),
                                store->currentItemIndex);
    r.title = mailPrintTitle;
    r.font = settings.viewerFont;
    r.repaint = [this] { viewer->setArticle(store->message); };
    r.openItem = [this] { openItem(); };
    printCommand(this, r);
}

void MailWindow::extractMessages()
{
    if (!store->currentFolder)
        return;
    std::vector<int> chosen = viewMode ? std::vector<int>{itemPane->selection()} : itemPane->getSelection();
    // In view mode the selection is taken unchecked and may be -1, which is dropped here.
    chosen.erase(std::remove(chosen.begin(), chosen.end(), -1), chosen.end());
    if (chosen.empty())
        return;
    // Extracting loads other items into store->message. By the time this callback runs the earlier
    // item is selected again, and in view mode its text is reloaded for the viewer.
    MailExtractSelection selection(*store, chosen, [this] {
        if (viewMode && store->currentItem) {
            store->loadItemText(settings.wordWrap, settings.fullHeaders, 80);
            viewer->setArticle(store->message);
        }
    });
    extractArticles(selection);
    showItemStatus();
}

void MailWindow::viewToggle(int id)
{
    toggleViewFlag(frame()->menu(), id);
    // Wrapping and headers are applied while the text is loaded, so a message on screen is opened
    // again. In list mode the new setting takes effect at the next opening.
    if (itemPane->count() > 0 && viewMode)
        openItem();
}

void MailWindow::sortCommand(int id)
{
    // The mode is set before the rescan, which fills the pane in the new order.
    store->items.sortMode = static_cast<uint8_t>(id - cmByDate);
    checkItemOrder(frame()->menu(), id);
    rescanGroup();
}
