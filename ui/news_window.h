#pragma once
// The news window: the subscribed groups in the group pane, the unread articles of the selected
// group in the item pane, the loaded article in the viewer, and the news commands of the menu,
// the accelerator keys and its six extra buttons.

#include <memory>

#include "ui/list_window.h"

struct NewsEngine;
class MailWindow;

// The news window's own buttons, after the four of the list-window base. Their ids are also menu
// commands of other meanings (Fetch mail, Print, ...), so a click is mapped before it is dispatched.
enum NewsButtonIds : int {
    skipAllButtonId = 105,
    postButtonId = 106,
    followButtonId = 107,
    replyButtonId = 108,
    archiveButtonId = 109,
    extractButtonId = 110,
};

class NewsWindow : public ListWindow {
public:
    explicit NewsWindow(MdiFrame *frame);
    ~NewsWindow() override;

    bool command(int id) override;

    void fillItemList(bool rescan) override;
    void groupSelected() override;
    void openItem() override;
    void itemSelected() override;
    void cycleFormat() override;
    // The first group's line selected and its group current (the Subscribe dialog of a first run
    // may have left another), then the focus in the group pane.
    void focusFirstList();
    // The View menu's order item (604..608), checked again whenever the window gets the focus.
    int itemOrder = 0;

    // The mail window, whose folders Archive/Move writes into.
    void setMailWindow(MailWindow *window) { mailWindow = window; }

protected:
    void buttonClicked(int id) override;

private:
    class Pane;
    class Extraction;

    void fillGroupPane();
    // The group of the group pane's selected line becomes the current group.
    void selectLineGroup();
    // The item pane's line i drawn again from its item (its read mark may have changed).
    void refreshItemLine(int i);
    // Toggle (507) flips the read mark of the current article, Skip (508) marks it read; both then
    // move the selection to the next line without loading it.
    void markAndStep(bool toggle);
    void saveArticle(bool append);
    void print();
    void viewSwitch(int id);
    void reconnect();
    // Unsubscribe (406) on the group pane's selected line; the line after it becomes selected.
    void unsubscribeSelected();
    // Extract (511) on the item pane's selection, only the current line in view mode.
    void extract();
    // Archive/Move (513): the selection (the current line in view mode) appended to the folder
    // "News: " + group, created on request, or to a folder chosen in the dialog.
    void archive();
    // After a command loaded other articles: the current item current again, and shown again in
    // view mode.
    void showItemAgain(int current);
    void installHooks();

    NewsEngine &engine;
    std::unique_ptr<Pane> pane;
    MailWindow *mailWindow = nullptr;
};
