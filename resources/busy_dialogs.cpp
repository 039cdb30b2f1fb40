/*
 * Registers two small dialogs that show text in a disabled multiline edit, one of them with a
 * Cancel button.
 */
#include "platform/win/dialog.h"
#include "resources/resources.h"

void registerBusyDialogs()
{
    const unsigned style = DS_MODALFRAME | DS_CAPTION | DS_SYSMENU | DS_VISIBLE;
    registerDialogResource({"BUSY_DLG",
                            "Norvane",
                            162,
                            37,
                            style,
                            {{ControlKind::edit, 200, "", 8, 6, 144, 27, CS_MULTILINE | CS_DISABLED}}});
    // Keeps edit id 200, so the same code can fill either box. The edit ends at 6 + 21 = 27, which
    // leaves room for the button at 30.
    registerDialogResource({"BUSYABORT_DLG",
                            "Norvane",
                            162,
                            49,
                            style,
                            {{ControlKind::edit, 200, "", 8, 6, 144, 21, CS_MULTILINE | CS_DISABLED},
                             {ControlKind::defaultButton, 2, "Cancel", 64, 30, 32, 14}}});
}
