#pragma once
// The mail folders of the mail directory: the folder list, the item list of the one open folder
// and the text of the one item being read. The only code that reads or writes folder files.

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/line_reader.h"
#include "mail/folder_list.h"
#include "mail/folder_scan.h"
#include "mail/item_list.h"
#include "news/article.h"

class MailStore {
public:
    // The mail directory ends in '/'; empty is the current directory.
    explicit MailStore(std::string mailDirectory);

    FolderList folders;
    MailFolder *currentFolder = nullptr;
    int currentFolderIndex = -1;
    ItemList items;
    MailItem *currentItem = nullptr;
    int currentItemIndex = -1;
    Article message;
    // Told of every folder created, with its index in `folders`: a folder made while sending or
    // posting keeps the folder pane in step as one made from the pane does.
    std::function<void(int index)> folderCreated;

    const std::string &directory() const { return mailDirectory; }
    std::string pathOf(const MailFolder &folder) const { return mailDirectory + folder.fileName; }

    void loadFolders();
    int findFolder(std::string_view title) const { return folders.find(title); }
    bool createFolder(const std::string &title);
    bool deleteFolder(int index);
    void selectFolder(int index);

    void scanFolder();
    bool compressFolder();
    // The scan of a folder just opened, compressed first when deleted messages outnumber a
    // quarter of the listed ones; a failed compress offers Retry and Cancel.
    void scanFolderCompressing();

    void selectItem(int index);
    char itemStatus(int index) const;
    // False when the letter could not be written (the item keeps its old letter).
    bool setItemStatus(int index, char letter);
    // Marks the message deleted and drops its item; false, keeping the item, when the mark
    // could not be written.
    bool deleteItem(int index);
    bool copyItem(int index, const MailFolder &target);

    // Without sync the message is written but may not be on the disk yet (FolderAppend::commit).
    bool appendMessageFile(LineReader &source, const std::string &senderName, const std::string &date,
                           const MailFolder &target, bool sync = true);
    // A target of none appends nothing and succeeds.
    bool appendMessageLines(const Collection<ArticleLine> &lines, const std::string &senderName,
                            const std::string &date, const MailFolder *target);

    bool loadItemText(bool wordWrap, bool fullHeaders, int width);

    // Tests draw the folder names from a known sequence.
    void seedNames(uint32_t seed) { names.seed(seed); }

private:
    // The scan; with `messages`, also every live message's extent in file order (for a compress).
    bool scan(std::vector<ScannedMessage> *messages);
    void adoptFolder(int insertedAt);
    void closeFolder();

    std::string mailDirectory;
    std::mt19937 names;
};

// "From " + the sender's first word + " " + the date.
std::string separatorLine(const std::string &senderName, const std::string &date);
