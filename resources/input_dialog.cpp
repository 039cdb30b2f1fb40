/*
 * Registers a prompt for one line of text.
 */
#include "platform/win/dialog.h"
#include "resources/resources.h"

void registerInputDialog()
{
    // The caption and static text 101 are empty, so the caller has to supply them. The buttons run
    // from 40 to 140, centred in the width of 180.
    registerDialogResource({"INPUT_DLG",
                            "",
                            180,
                            64,
                            DS_MODALFRAME | DS_CAPTION | DS_SYSMENU | DS_VISIBLE,
                            {{ControlKind::staticText, 101, "", 8, 6, 164, 10},
                             {ControlKind::edit, 100, "", 8, 20, 164, 12},
                             {ControlKind::defaultButton, 1, "OK", 40, 42, 40, 14},
                             {ControlKind::button, 2, "Cancel", 100, 42, 40, 14}}});
}
