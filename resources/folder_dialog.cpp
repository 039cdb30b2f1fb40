/*
 * Registers the folder picker, a scrolling list above a row of three buttons.
 */
#include "platform/win/dialog.h"
#include "resources/resources.h"

void registerFolderDialog()
{
    // Create has id 102, so its click is told apart from OK (1) and Cancel (2). The list ends at 8
    // + 84 = 92, above the buttons at 100.
    registerDialogResource({"MOVE_DLG",
                            "Select Mail Folder",
                            160,
                            120,
                            DS_MODALFRAME | DS_CAPTION | DS_SYSMENU | DS_VISIBLE,
                            {{ControlKind::listbox, 101, "", 8, 8, 144, 84, CS_VSCROLL},
                             {ControlKind::defaultButton, 1, "&Ok", 8, 100, 40, 14},
                             {ControlKind::button, 2, "&Cancel", 60, 100, 40, 14},
                             {ControlKind::button, 102, "Create", 112, 100, 40, 14}}});
}
