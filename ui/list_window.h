#pragma once
// The base of the news and mail windows: a pane of groups (or folders) above a pane of items, an
// article viewer that takes their place while an item is read, and the navigation buttons.

#include "ui/article_viewer.h"
#include "ui/child_window.h"
#include "ui/list_pane.h"

enum ListWindowIds : int {
    groupPaneId = 201,
    itemPaneId = 202,
    previousButtonId = 204,
    nextButtonId = 205,
    viewListButtonId = 206,
    formatButtonId = 207,
};

class ListWindow : public ChildWindow {
public:
    ListWindow(MdiFrame *frame, const std::string &title);

    ArticleViewer *viewer;
    ListPane *groupPane;
    ListPane *itemPane;
    bool viewMode = false;

    virtual void fillItemList(bool rescan);
    virtual void rescanGroup();
    virtual void groupSelected() {}
    virtual void openItem();
    virtual void itemSelected() {}
    virtual void nextItem();
    virtual void previousItem();
    virtual void setViewMode(bool on);
    virtual void cycleFormat() {}
    virtual void focusPane();

    bool command(int id) override;
    bool notify(int controlId, int code) override;
    // Never closed by the user: in view mode the close request goes back to the lists.
    bool canClose() override;

protected:
    void layoutBody(int width, int height) override;

private:
    // ">>" and "<<" in list mode: scans groups in that direction until one has items.
    void stepGroups(int direction);
};
