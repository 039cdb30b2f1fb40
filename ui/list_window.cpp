/*
 * Switches between two stacked lists, groups above items, and a viewer laid over the same area,
 * and turns button ids and control notifications into steps through them. command() and notify()
 * pick the step, and viewMode decides whether it moves to another item or another group. The steps
 * call virtual methods such as fillItemList, itemSelected and openItem, so a derived window
 * supplies its data by overriding them.
 */
#include "ui/list_window.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include "core/busy.h"
#include "resources/command_ids.h"

ListWindow::ListWindow(MdiFrame *frame, const std::string &title) : ChildWindow(frame, title)
{
    viewer = new ArticleViewer(client());
    viewer->hide();
    groupPane = new ListPane(groupPaneId, "Groups", 2, false, true, false, client());
    itemPane = new ListPane(itemPaneId, "Items", 1, true, false, true, client());
    // The focus policy loop below reaches only these four buttons, since a derived constructor
    // adds its own after this one has run.
    addButton(previousButtonId, "<<");
    addButton(nextButtonId, ">>");
    addButton(viewListButtonId, "View/list");
    addButton(formatButtonId, "Format");
    // Each of the four ends by giving the focus to the viewer or a pane, so a click need not take
    // it first: the focus going to the button and back repaints the window's frame and every
    // control along its edges, which cost as much as reading the next article.
    for (QPushButton *b : buttons())
        b->setFocusPolicy(Qt::TabFocus);
    // Activated without a control that had the focus before: the pane in use takes it.
    QObject::connect(frame->area(), &QMdiArea::subWindowActivated, viewer, [this](QMdiSubWindow *s) {
        // Qt reports a null sub-window when none is active. A control inside this window that
        // already has the focus keeps it.
        if (s && s == widget() && !widget()->isAncestorOf(QApplication::focusWidget()))
            focusPane();
    });
}

void ListWindow::layoutBody(int W, int H)
{
    int t = listMetrics.titleHeight;
    int avail = H - t;
    // The groups get 3/8 of the height under the title, computed in 64 bits so the product cannot
    // overflow. With avail 400, a is 150: the group pane is 148 high, the item pane starts 150
    // lower and is 248 high.
    int a = static_cast<int>(static_cast<int64_t>(avail) * 3 / 8);
    groupPane->setGeometry(-1, t, W + 2, a - 2);
    itemPane->setGeometry(-1, t + a, W + 2, avail - a - 2);
    viewer->setGeometry(-1, t, W + 2, avail);
}

void ListWindow::fillItemList(bool)
{
    if (itemPane->count() > 0) {
        itemPane->setSelection(0);
        itemSelected();
    }
}

void ListWindow::rescanGroup()
{
    showBusy("Scanning group", true);
    fillItemList(true);
    hideBusy();
    focusPane();
}

void ListWindow::openItem()
{
    // setViewMode sets the flag before it may call openItem for an empty viewer, so that inner
    // call skips this branch and the two do not recurse.
    if (!viewMode)
        setViewMode(true);
    viewer->setFocus(Qt::OtherFocusReason);
}

void ListWindow::nextItem()
{
    int i = itemPane->selection();
    // On the last item, or with no selection, the lists come back instead: of 5 items, index 3
    // steps to 4 and index 4 leaves view mode.
    if (i >= 0 && i < itemPane->count() - 1) {
        itemPane->setSelection(i + 1);
        openItem();
    } else {
        setViewMode(false);
    }
}

void ListWindow::previousItem()
{
    int i = itemPane->selection();
    if (i > 0) {
        itemPane->setSelection(i - 1);
        openItem();
    } else {
        setViewMode(false);
    }
}

void ListWindow::setViewMode(bool on)
{
    viewMode = on;
    if (on) {
        if (itemPane->count() == 0)
            rescanGroup();
        if (viewer->lineCount() == 0)
            openItem();
        groupPane->hide();
        itemPane->hide();
        viewer->show();
        viewer->setFocus(Qt::OtherFocusReason);
    } else {
        groupPane->show();
        itemPane->show();
        viewer->hide();
        if (itemPane->count() > 0)
            itemPane->setFocus(Qt::OtherFocusReason);
        else
            groupPane->setFocus(Qt::OtherFocusReason);
    }
}

void ListWindow::focusPane()
{
    if (viewMode)
        viewer->setFocus(Qt::OtherFocusReason);
    else if (itemPane->count() > 0)
        itemPane->setFocus(Qt::OtherFocusReason);
    else
        groupPane->setFocus(Qt::OtherFocusReason);
}

void ListWindow::stepGroups(int direction)
{
    int last = groupPane->count() - 1;
    int i = groupPane->selection();
    // Nothing happens at the end of the list, nor in an empty pane, where last is -1. With a
    // selection of -1, a forward step starts at group 0.
    if (direction > 0 ? i >= last : i <= 0)
        return;
    showBusy("Scanning", true);
    // At least one group is scanned for each click. The walk ends at a group with items, at the
    // end of the list or on an abort, and the group it reached stays selected.
    do {
        i += direction;
        groupPane->setSelection(i);
        groupSelected();
        fillItemList(true);
    } while (itemPane->count() == 0 && (direction > 0 ? i < last : i > 0) && !abortRequested);
    hideBusy();
    focusPane();
}

bool ListWindow::command(int id)
{
    switch (id) {
    case nextButtonId:
        if (viewMode)
            nextItem();
        else
            stepGroups(1);
        return true;
    case previousButtonId:
        if (viewMode)
            previousItem();
        else
            stepGroups(-1);
        return true;
    case viewListButtonId: setViewMode(!viewMode); return true;
    case cmFont:
        // The other window's viewer follows the new font as well.
        if (viewer->chooseViewerFont())
            ArticleViewer::refreshAll();
        return true;
    case formatButtonId:
        if (viewMode) {
            fixedPitchView = !fixedPitchView;
            viewer->viewport()->update();
            viewer->setFocus(Qt::OtherFocusReason);
        } else {
            cycleFormat();
            fillItemList(false);
            focusPane();
        }
        return true;
    default: return false;
    }
}

bool ListWindow::notify(int controlId, int code)
{
    switch (controlId) {
    case groupPaneId:
        if (code == LBN_SELCHANGE)
            groupSelected();
        else if (code == LBN_DBLCLK)
            rescanGroup();
        else
            return false;
        return true;
    case itemPaneId:
        if (code == LBN_DBLCLK)
            openItem();
        else if (code == LBN_SELCHANGE)
            itemSelected();
        else if (code == PN_ESCAPE)
            groupPane->setFocus(Qt::OtherFocusReason);
        else
            return false;
        return true;
    case viewerControlId:
        if (code == VN_NEXTITEM)
            return command(nextButtonId);
        if (code == VN_PREVIOUSITEM)
            return command(previousButtonId);
        if (code == VN_ESCAPE) {
            if (viewMode)
                setViewMode(false);
            return true;
        }
        return false;
    default: return false;
    }
}

bool ListWindow::canClose()
{
    if (viewMode)
        setViewMode(false);
    return false;
}
