#include "ui/folder_choice_dialog.h"

#include <QListWidget>

#include "mail/mail_store.h"
#include "platform/win/dialog.h"
#include "platform/win/display_text.h"
#include "platform/win/list_box.h"

namespace {

constexpr int folderListId = 101;
constexpr int createButtonId = 102;

class FolderChoiceDialog : public Dialog {
public:
    FolderChoiceDialog(Window *parent, MailStore &s, const std::function<void()> &create, int &r)
        : Dialog(parent, "MOVE_DLG"), store(s), createFolder(create), result(r)
    {
    }

    void setupWindow() override { fill(); }

    void ok() override
    {
        int row = list()->currentRow();
        if (row < 0 || !list()->currentItem()->isSelected())
            return;  // stays open until a folder is chosen
        result = row;
        closeDialog(1);
    }

    bool command(int id) override
    {
        if (id == createButtonId) {
            if (createFolder)
                createFolder();
            fill();
            return true;
        }
        return Dialog::command(id);
    }

    bool notify(int controlId, int code) override
    {
        if (controlId == folderListId && code == LBN_DBLCLK) {
            ok();
            return true;
        }
        return false;
    }

private:
    QListWidget *list() const { return qobject_cast<QListWidget *>(findControl(this, folderListId)); }
    void fill()
    {
        list()->clear();
        for (int i = 0; i < store.folders.count(); ++i)
            list()->addItem(toDisplay(store.folders.at(i)->title));
    }

    MailStore &store;
    const std::function<void()> &createFolder;
    int &result;
};

} // namespace

int runFolderChoiceDialog(Window *parent, MailStore &store, const std::function<void()> &createFolder)
{
    int result = -1;
    FolderChoiceDialog d(parent, store, createFolder, result);
    return d.execute() == 1 ? result : -1;
}
