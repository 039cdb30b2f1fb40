/*
 * Shows the folder titles in a modal list and gives back the position of the selected one. The
 * list is filled at setup and again after Create, while a double click takes the same path as OK.
 * The result rests on rows and folder indexes staying in step.
 */
#include "ui/folder_choice_dialog.h"

#include <QListWidget>

#include "mail/folder_list.h"
#include "platform/win/dialog.h"
#include "platform/win/display_text.h"

namespace {
constexpr int listId = 101;
constexpr int createId = 102;

class FolderChoiceDialog : public Dialog {
public:
    FolderChoiceDialog(Window *owner, const FolderList &folders, const std::function<void()> &create)
        : Dialog(owner, "MOVE_DLG"), folders(folders), create(create)
    {
    }

    void setupWindow() override { fill(); }

    bool command(int id) override
    {
        if (id == createId) {
            if (create)
                create();
            // The callback may have changed the folder list, so the rows are rebuilt; clearing
            // them also drops the selection.
            fill();
            return true;
        }
        return Dialog::command(id);
    }

    bool notify(int controlId, int code) override
    {
        if (controlId == listId && code == LBN_DBLCLK) {
            ok();
            return true;
        }
        return false;
    }

    // OK with no line selected keeps the dialog open.
    void ok() override
    {
        // A Qt list can have a current row that is not selected, so the selection is tested before
        // the row is read.
        if (!list() || list()->selectedItems().isEmpty())
            return;
        chosen = list()->currentRow();
        closeDialog(1);
    }

    int chosen = -1;

private:
    QListWidget *list() const { return qobject_cast<QListWidget *>(findControl(this, listId)); }

    void fill()
    {
        QListWidget *l = list();
        if (!l)
            return;
        l->clear();
        for (int i = 0; i < folders.count(); ++i)
            l->addItem(toDisplay(folders.at(i)->title));
        l->setFocus(Qt::OtherFocusReason);
    }

    // A reference, so that a refill sees folders added by the callback; the list must outlive the
    // dialog.
    const FolderList &folders;
    std::function<void()> create;
};
} // namespace

int chooseMailFolder(Window *owner, const FolderList &folders, const std::function<void()> &create)
{
    FolderChoiceDialog d(owner, folders, create);
    if (d.execute() != 1)
        return -1;
    return d.chosen;
}
