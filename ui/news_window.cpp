/*
 * Connects the news engine to a list window: commands and selections go to engine functions, and
 * the engine writes back through a pane adapter and a set of global hooks. The engine holds the
 * current group, the current item and one loaded article, shared by the viewer, printing,
 * archiving and extraction. Code that loads other articles therefore has to put the current one
 * back. Group lines are matched to the engine's groups by name, because the pane sorts them
 * itself, while item lines and article items share an index. Composing and archiving also need the
 * mail window, whose folder store they use.
 */
#include "ui/news_window.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "core/busy.h"
#include "core/settings.h"
#include "core/status.h"
#include "mail/extract.h"
#include "mail/mail_store.h"
#include "mail/post_actions.h"
#include "mail/send_mail.h"
#include "net/hooks.h"
#include "news/article_retrieval.h"
#include "news/group_maintenance.h"
#include "news/group_scan.h"
#include "news/news_engine.h"
#include "news/news_files.h"
#include "news/nntp_session.h"
#include "platform/win/message_box.h"
#include "platform/win/menu.h"
#include "platform/win/display_text.h"
#include "resources/command_ids.h"
#include "ui/article_printout.h"
#include "ui/compose_window.h"
#include "ui/file_dialog.h"
#include "ui/folder_choice_dialog.h"
#include "ui/mail_window.h"
#include "ui/subscribe_dialog.h"
#include "ui/view_checks.h"

namespace {

// What a key of the accelerator table stands for in this window: a menu command or a button of
// the list-window base; 0 for the keys the window leaves alone (F2 to F4, Ctrl+D).
int acceleratorTarget(int id)
{
    switch (id) {
    case cmKeyF5:
    case cmKeyCtrlT: return cmToggle;
    case cmKeyF6:
    case cmKeyCtrlS: return cmSkip;
    case cmKeyF7: return previousButtonId;
    case cmKeyF8: return nextButtonId;
    case cmKeyF9: return viewListButtonId;
    case cmKeyF10: return formatButtonId;
    case cmKeyCtrlU: return cmUnread20;
    case cmKeyCtrlP: return cmPost;
    case cmKeyCtrlF: return cmFollow;
    case cmKeyCtrlM: return cmMail;
    case cmKeyCtrlR: return cmReply;
    case cmKeyCtrlV: return cmMoveArticle;
    case cmKeyCtrlE: return cmExtract;
    default: return 0;
    }
}

// Gives this window's buttons the ids of menu commands, so a click and a menu choice run the same
// code. Other ids, such as those of the base's buttons, pass through unchanged.
int buttonCommand(int id)
{
    switch (id) {
    case skipAllButtonId: return cmSkipAll;
    case postButtonId: return cmPost;
    case followButtonId: return cmFollow;
    case replyButtonId: return cmReply;
    case archiveButtonId: return cmMoveArticle;
    case extractButtonId: return cmExtract;
    default: return id;
    }
}

ArticleView currentView()
{
    // The order is wrapping, full headers, rot13, width. The literal views used for archiving and
    // extraction follow it, with false for wrapping and true for full headers.
    return {settings.wordWrap, settings.fullHeaders, settings.rot13, articleWrapWidth};
}

} // namespace

// The item pane as the engine's scan and selection fill it.
class NewsWindow::Pane : public ItemPane {
public:
    explicit Pane(NewsWindow &w) : window(w) {}
    void clear() override { window.itemPane->resetContent(); }
    // A negative index from addString means the line was not added, and the engine gets false.
    bool addLine(const std::string &line) override { return window.itemPane->addString(line) >= 0; }
    int lineCount() const override { return window.itemPane->count(); }
    void selectLine(int index) override { window.itemPane->setSelection(index); }
    void showSelection(const std::string &status, const std::string &position) override
    {
        window.statusLine->setText(toDisplay(status));
        window.setPositionText(position);
    }

private:
    NewsWindow &window;
};

// The item pane's selection as the extract command takes it. An entry other than the loaded
// article is loaded with full headers and without wrapping, and loading it marks nothing read.
class NewsWindow::Extraction : public ExtractSelection {
public:
    Extraction(NewsWindow &w, std::vector<int> lines)
        : window(w), engine(w.engine), entries(std::move(lines)), current(w.engine.currentItemIndex),
          loaded(w.engine.article.lines.count() > 0 ? current : -1)
    {
    }
    int count() const override { return int(entries.size()); }
    std::string subject(int k) const override
    {
        int i = entries[size_t(k)];
        // The entries are line numbers taken earlier, so they are checked against the engine's
        // item count; one beyond it yields an empty subject here and no article in load().
        return i < engine.articleItems.count() ? std::string(engine.articleItems.at(i).subject()) : std::string();
    }
    const Article *load(int k) override
    {
        int i = entries[size_t(k)];
        if (i >= engine.articleItems.count())
            return nullptr;
        if (i != loaded) {
            // This moves the engine's selection and replaces its one article. otherLoaded records
            // that, so showCurrentAgain does nothing when only the article already held was used.
            selectItem(engine, i);
            loadArticle(engine, itemNumberAt(engine, i), {false, true, settings.rot13, articleWrapWidth});
            loaded = i;
            otherLoaded = true;
        }
        return engine.article.lines.count() > 0 ? &engine.article : nullptr;
    }
    void showCurrentAgain() override
    {
        if (otherLoaded)
            window.showItemAgain(current);
    }

private:
    NewsWindow &window;
    NewsEngine &engine;
    std::vector<int> entries;
    int current;
    int loaded;  // the entry whose text the article holds, -1 for none
    bool otherLoaded = false;
};

NewsWindow::NewsWindow(MdiFrame *frame)
    : ListWindow(frame, "News"), engine(newsEngine()), pane(std::make_unique<Pane>(*this))
{
    for (int id : {cmFetchMail, cmInsertFolder, cmDeleteFolder, cmDeleteArticle, cmCompressFolder})
        grayCommand(id);
    addButton(skipAllButtonId, "Skip all");
    addButton(postButtonId, "Post");
    addButton(followButtonId, "Follow");
    addButton(replyButtonId, "Reply");
    addButton(archiveButtonId, "Archive");
    addButton(extractButtonId, "Extract");
    itemPane->setTabStops({5, 120, 140});
    itemOrder = cmByDate + engine.articleItems.sortKey;
    // The groups are opened before the pane is filled from them, and the hooks are installed in
    // between, so they are in place when the first group is selected.
    openGroupDatabase(engine);
    // The protocol clients learn of the busy dialog's Cancel only through this hook.
    abortHook = [] { return abortRequested; };
    installHooks();
    fillGroupPane();
    selectGroup(engine, 0);
    setViewMode(false);
}

NewsWindow::~NewsWindow()
{
    // The hooks capture this window and would outlive it. The abort hook gets a function that
    // answers false instead of being emptied, so it can still be called.
    abortHook = [] { return false; };
    sortMenuHook = nullptr;
    newsWindowHooks = {};
}

void NewsWindow::installHooks()
{
    newsWindowHooks.setViewMode = [this](bool on) { setViewMode(on); };
    newsWindowHooks.emptyItemPane = [this] { itemPane->resetContent(); };
    newsWindowHooks.clearViewer = [this] { viewer->clearText(); };
    newsWindowHooks.rescanGroup = [this] { rescanGroup(); };
    // Acts as the ">>" button: in list mode it steps to the next group with items, in view mode to
    // the next item.
    newsWindowHooks.nextUnreadGroup = [this] { ListWindow::command(nextButtonId); };
    newsWindowHooks.groupSelected = [this] { groupSelected(); };
    newsWindowHooks.emptyGroupPane = [this] { groupPane->resetContent(); };
    newsWindowHooks.selectGroup = [this](int i) {
        // The pane sorts its lines itself: find the group's line by its name.
        const auto &subscribed = engine.groups.subscribedGroups;
        // The index counts subscribed groups, not pane lines. An index out of range, or a name
        // with no line, leaves the selection as it is.
        if (i < 0 || i >= subscribed.count())
            return;
        const std::string &name = subscribed.at(i)->name;
        for (int line = 0; line < groupPane->count(); ++line)
            if (groupPane->text(line) == name)
                return groupPane->setSelection(line);
    };
    newsWindowHooks.subscribeDialog = [this](bool showNew) { runSubscribeDialog(this, engine, showNew); };
    newsWindowHooks.appendGroupLine = [this](const std::string &name) {
        // addString returns the place where the sorted pane put the name, so the new line is the
        // one selected.
        groupPane->setSelection(groupPane->addString(name));
    };
    newsWindowHooks.deleteGroupLine = [this](const std::string &name) {
        for (int i = 0; i < groupPane->count(); ++i)
            if (groupPane->text(i) == name) {
                groupPane->deleteString(i);
                // The line that followed, if there was one, has moved up to i and becomes the
                // selection.
                groupPane->setSelection(i);
                return;
            }
    };
    // Lets the engine side report a change of order, so the window's stored item and the menu's
    // check mark follow it.
    sortMenuHook = [this](int id) {
        itemOrder = id;
        checkItemOrder(frame()->menu(), id);
    };
}

void NewsWindow::fillGroupPane()
{
    groupPane->resetContent();
    auto &subscribed = engine.groups.subscribedGroups;
    for (int i = 0; i < subscribed.count(); ++i) {
        if (groupPane->addString(subscribed.at(i)->name) < 0) {
            showError("Unable to display all subscribed news groups. Display Truncated");
            // They stay in allGroups, flagged subscribed, so they are saved as subscribed.
            while (subscribed.count() > i)
                subscribed.atRemove(subscribed.count() - 1);
            break;
        }
    }
}

// The scope operator is needed because this method hides the engine's function of the same name,
// as it also does in itemSelected.
void NewsWindow::fillItemList(bool rescan)
{
    // The engine's filling ends with the base's step: the first line selected and made current.
    ::fillItemList(engine, rescan, *pane);
}

void NewsWindow::groupSelected()
{
    itemPane->resetContent();
    viewer->clearText();
    statusLine->clear();
    selectLineGroup();
}

// Makes the selected line's group current without touching the panes or the status line, which is
// why focusFirstList calls this and not groupSelected. A name that is not found gives selectGroup
// -1.
void NewsWindow::selectLineGroup()
{
    std::string name = cutText(groupPane->text(groupPane->selection()));
    int index = -1;
    if (!engine.groups.subscribedGroups.search(std::string_view(name), index))
        index = -1;
    selectGroup(engine, index);
}

void NewsWindow::itemSelected()
{
    if (engine.currentGroup)
        ::itemSelected(engine, itemPane->selection(), *pane);
}

void NewsWindow::openItem()
{
    itemSelected();
    if (engine.currentItem) {
        showBusyAfterDelay("Loading article");
        int32_t number = engine.currentItem->number;
        // Loads the article with the current view settings and marks it read. The item's line and
        // the status text show that mark, so both are redone afterwards.
        readAndMark(engine, number, currentView());
        hideBusy();
        refreshItemLine(engine.currentItemIndex);
        pane->showSelection(itemStatusText(engine), itemPositionText(engine.currentItemIndex, itemPane->count()));
    }
    // The viewer is filled before the base's step, because setViewMode opens the item again when
    // it finds the viewer empty.
    viewer->setArticle(engine.article);
    ListWindow::openItem();
}

// Steps through 1, 2, 3, 4 and back to 1: 3 % 4 + 1 is 4, and 4 % 4 + 1 is 1. The lines change
// when the base refills the item pane.
void NewsWindow::cycleFormat() { settings.titleFormat = uint16_t(settings.titleFormat % 4 + 1); }

void NewsWindow::refreshItemLine(int i)
{
    // The line must exist in the pane and in the engine's items; any other index is ignored.
    if (i >= 0 && i < itemPane->count() && i < engine.articleItems.count())
        itemPane->setString(i, formatItemLine(engine, i, settings.titleFormat, pstringMax, nameColumnWidth));
}

void NewsWindow::markAndStep(bool toggle)
{
    if (toggle)
        setViewMode(false);
    // Works on the engine's current item, with -1 meaning there is none.
    int i = engine.currentItemIndex;
    if (i < 0)
        return;
    disableFrame();
    showStatus("Fetching Xrefs header");
    int32_t number = itemNumberAt(engine, i);
    // Toggling reverses the present read state, while skipping marks the article read whatever it
    // was.
    markWithXref(engine, number, toggle ? !itemIsRead(engine, i) : true);
    hideBusy();
    refreshItemLine(i);
    int line = itemPane->selection();
    // Moves on to the next line and makes it current without opening it. On the last line the
    // selection stays.
    if (line >= 0 && line < itemPane->count() - 1) {
        itemPane->setSelection(line + 1);
        itemSelected();
    }
}

void NewsWindow::saveArticle(bool append)
{
    if (engine.article.lines.count() == 0)
        openItem();
    // Opening may still leave no text, for instance with no current item, and then no file name is
    // asked for.
    if (engine.article.lines.count() == 0)
        return;
    // The pattern is a local, so unlike the file name it starts as the same value for each save.
    std::string pattern = "*.*";
    if (!chooseFile(settings.saveFilename, pattern, std::string("All Files\0*.*\0", 14), false))
        return;
    if (!writeArticleLines(settings.saveFilename, append, engine.article))
        messageBox(this, append ? "Error appending to file" : "Error saving to file",
                   append ? "Append article" : "Save article", MB_OK);
}

void NewsWindow::print()
{
    if (engine.article.lines.count() == 0)
        openItem();
    if (engine.article.lines.count() == 0)
        return;
    ArticlePrintRequest r;
    // The request points at the engine's lines and does not copy them, so another article must not
    // be loaded while it is in use.
    r.lines = &engine.article.lines;
    // The current group is the group pane's selected line, the current item its selected article.
    r.heading = newsHeadingLine(engine.currentGroup ? std::string(engine.currentGroup->name) : std::string(),
                                engine.currentItem ? engine.currentItem->number : 0);
    r.title = newsPrintTitle;
    r.font = settings.viewerFont;
    // The text itself is unchanged, so the viewer is only measured again and redrawn.
    r.repaint = [this] {
        viewer->recalcExtent(true);
        viewer->viewport()->update();
    };
    printCommand(this, r);
}

void NewsWindow::viewSwitch(int id)
{
    toggleViewFlag(frame()->menu(), id);
    // In list mode only the flag and its check mark change.
    if (itemPane->count() > 0 && viewMode)
        openItem();
}

// Leaves view mode and empties the item pane and the viewer before the connection is renewed, so
// they do not go on showing what was read over the earlier one.
void NewsWindow::reconnect()
{
    setViewMode(false);
    itemPane->resetContent();
    viewer->clearText();
    reconnectNews();
}

void NewsWindow::unsubscribeSelected()
{
    int i = groupPane->selection();
    if (i >= 0)
        unsubscribeGroup(engine, groupPane->text(i));  // takes the line off and selects the next
}

void NewsWindow::focusFirstList()
{
    if (!widget())
        return;
    frame()->area()->setActiveSubWindow(static_cast<QMdiSubWindow *>(widget()));
    // The status line keeps what the start showed (the server's greeting).
    if (groupPane->count() > 0) {
        groupPane->setSelection(0);
        selectLineGroup();
    }
    groupPane->setFocus(Qt::OtherFocusReason);
}

void NewsWindow::extract()
{
    // While reading, the article on screen is the one meant, so the pane's selection is set to it
    // before it is taken. archive() does the same.
    if (viewMode && engine.currentItemIndex >= 0)
        itemPane->setSelection(engine.currentItemIndex);
    Extraction selection(*this, itemPane->getSelection());
    extractArticles(selection);
}

void NewsWindow::archive()
{
    if (viewMode && engine.currentItemIndex >= 0)
        itemPane->setSelection(engine.currentItemIndex);
    std::vector<int> lines = itemPane->getSelection();
    if (lines.empty() || !engine.currentGroup || !mailWindow)
        return;
    MailStore &store = mailWindow->folderStore();
    // Each group has a folder of its own: for a group named comp.misc the title is "News:
    // comp.misc".
    const std::string title = "News: " + engine.currentGroup->name;
    const MailFolder *target = nullptr;
    if (int f = store.findFolder(title); f >= 0) {
        target = store.folders.at(f).get();
    } else {
        // Yes creates the folder, No lets the user choose another one, and Cancel leaves target
        // null, which ends the command.
        int answer = messageBox(this, "The folder \"" + title + "\" does not exist. Create it?", "Archive article(s)",
                                MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDYES) {
            if (store.createFolder(title)) {
                target = store.folders.at(store.findFolder(title)).get();
            } else {
                messageBox(this, "Unable to create folder", "Archive article", MB_OK);
            }
        } else if (answer == IDNO) {
            MailWindow *mail = mailWindow;
            int f = chooseMailFolder(this, store.folders, [mail] { dispatchCommand(mail, cmInsertFolder); });
            if (f >= 0)
                target = store.folders.at(f).get();
        }
    }
    if (!target)
        return;

    int current = engine.currentItemIndex;
    // The shown article goes in as it is when it was loaded with full headers.
    int loaded = engine.article.lines.count() > 0 && settings.fullHeaders ? current : -1;
    bool otherLoaded = false, failed = false;
    showBusy("Archiving selected article(s)", false);
    for (int i : lines) {
        // With full headers off, loaded starts at -1, so even the article on screen is loaded
        // again with its full headers before it is stored.
        if (i != loaded) {
            selectItem(engine, i);
            loadArticle(engine, itemNumberAt(engine, i), {false, true, settings.rot13, articleWrapWidth});
            loaded = i;
            otherLoaded = true;
        }
        // The first failure ends the loop. Articles stored before it stay in the folder, and the
        // message is shown once the busy state is over.
        if (!store.appendMessageLines(engine.article.lines, engine.article.from, engine.article.date, target)) {
            failed = true;
            break;
        }
    }
    hideBusy();
    if (failed)
        messageBox(this, "Error encountered copying articles", "Archive article(s)", MB_OK);
    // Needed only if the loop replaced the engine's article; otherwise the viewer and the engine
    // still agree.
    if (otherLoaded)
        showItemAgain(current);
}

void NewsWindow::showItemAgain(int current)
{
    // The viewer shows the loaded article's lines: put the current item back in both.
    selectItem(engine, current);
    // In list mode the viewer is left empty, which makes the next switch to view mode open the
    // item afresh. In view mode that is done at once, with the pane's line set first because
    // openItem starts from it.
    viewer->clearText();
    if (viewMode) {
        itemPane->setSelection(current);
        openItem();
    }
}

void NewsWindow::buttonClicked(int id) { dispatchCommand(this, buttonCommand(id)); }

bool NewsWindow::command(int id)
{
    // The base goes first and takes its own buttons and the font command; the cases below see what
    // it left.
    if (ListWindow::command(id))
        return true;
    switch (id) {
    case cmReconnect: reconnect(); return true;
    case cmPrint: print(); return true;
    case cmEditCopy: viewer->copySelection(); return true;
    case cmZapAllSubscribed: zapAllCommand(engine); return true;
    case cmDiscardUnsubscribed: discardUnsubscribedCommand(engine); return true;
    case cmReadAll: readAllCommand(engine); return true;
    case cmUnreadAll: unreadLastCommand(engine, -1); return true;
    case cmUnread20: unreadLastCommand(engine, 20); return true;
    case cmUnread10: unreadLastCommand(engine, 10); return true;
    case cmCatchUp: catchUpCommand(engine); return true;
    case cmSkipAll: skipAllCommand(engine); return true;
    case cmCatchUpAll: catchUpAllCommand(engine); return true;
    case cmUnsubscribe: unsubscribeSelected(); return true;
    case cmCancel: cancelArticle(engine, [this] { openItem(); }); return true;
    case cmToggle: markAndStep(true); return true;
    case cmSkip: markAndStep(false); return true;
    case cmSaveToFile: saveArticle(false); return true;
    case cmAppendToFile: saveArticle(true); return true;
    case cmFullHeaders:
    case cmWordWrap:
    case cmRot13: viewSwitch(id); return true;
    case cmByDate:
    case cmByName:
    case cmBySubject:
    case cmBySubjectThread:
    case cmUnsorted:
        // The order ids are consecutive from cmByDate, so the difference is the sort key: 0 for
        // cmByDate, the first of them.
        setSortKey(engine, uint8_t(id - cmByDate), *pane);
        focusPane();
        return true;
    case cmSubscribe: subscribeCommand(engine, groupListPath()); return true;
    case cmReply:
    case cmForward:
    case cmFollow:
        // The compose windows file into the mail window's store, so without that window nothing
        // opens, and a followup also needs a group. The command still counts as handled.
        if (!mailWindow || (id == cmFollow && !engine.currentGroup))
            return true;
        // The answer is built from the loaded article, so the text is fetched before the compose
        // window is opened.
        if (engine.article.lines.count() == 0)
            openItem();
        setViewMode(true);
        if (id == cmFollow)
            openPostCompose(frame(), "Post followup", 1, engine, mailWindow->folderStore());
        else
            openMailCompose(frame(), "Mail Article", int(id == cmReply ? MailMode::reply : MailMode::forward),
                            engine.article, mailWindow->folderStore());
        return true;
    case cmMail:
        if (mailWindow)
            openMailCompose(frame(), "Mail Article", int(MailMode::newMail), engine.article,
                            mailWindow->folderStore());
        return true;
    case cmPost:
        if (mailWindow && engine.currentGroup)
            openPostCompose(frame(), "Post Article", 0, engine, mailWindow->folderStore());
        return true;
    case cmMoveArticle: archive(); return true;
    case cmExtract: extract(); return true;
    default: break;
    }
    // Keys come last: each is translated into a menu or button id and dispatched again. None of
    // the results is itself a key id, so this happens once. A 0 leaves the id unhandled.
    if (int target = acceleratorTarget(id))
        return dispatchCommand(this, target);
    return false;
}
