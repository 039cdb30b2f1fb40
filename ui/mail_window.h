#pragma once
// The mail window: the folders of the mail directory in the folder pane, the messages of the
// selected folder in the item pane, and the message being read in the viewer. It owns the store.

#include <memory>
#include <string>

#include "ui/list_window.h"

class MailStore;
enum class MailMode;

enum MailWindowButtons : int {
    mailFetchButtonId = 105,
    mailMailButtonId = 106,
    mailReplyButtonId = 107,
    mailMoveButtonId = 108,
    mailDeleteButtonId = 109,
    mailPrintButtonId = 110,
};

class MailWindow : public ListWindow {
public:
    explicit MailWindow(MdiFrame *frame);
    ~MailWindow() override;

    // The folder store, which the other windows file their copies in.
    MailStore &folderStore() { return *store; }
    // The View menu's order item (604..608) of the store's item order.
    int itemOrderCommand() const;

    bool command(int id) override;
    bool notify(int controlId, int code) override;

    void fillItemList(bool rescan) override;
    void groupSelected() override;
    void openItem() override;
    void itemSelected() override;

private:
    std::string itemLine(int index) const;
    // The line of the item at the index again, in its place.
    void rebuildLine(int index);
    void showItemStatus();
    // After an item's line left the pane in view mode: the next one opened, or the lists.
    void afterRemovedInView(int index);
    int selectedFolderIndex() const;
    // Leaves view mode and asks the question about the selected folder: its index on OK, else -1.
    int confirmFolderCommand(const std::string &question, const std::string &caption);

    void insertFolder();
    void deleteFolder();
    void compressFolder();
    void deleteItems();
    void moveItems();
    void saveMessage(bool append);
    void printMessage();
    void extractMessages();
    void fetchMailCommand();
    // Reply, Forward and Bounce: the item's letter written, then its compose window opened.
    void answerMessage(char letter, const char *caption, MailMode mode);
    void viewToggle(int id);
    void sortCommand(int id);

    std::unique_ptr<MailStore> store;
};
