/*
 * Registers a text prompt and a folder picker, both with the same frame style.
 */
#include "platform/win/dialog.h"
#include "resources/resources.h"

void registerMailDialogs()
{
    // The prompt below has id 99, not the 101 used in input_dialog.cpp, while the edit is 100 in
    // both; code that sets the prompt depends on that id.
    const unsigned style = DS_MODALFRAME | DS_CAPTION | DS_SYSMENU | DS_VISIBLE;
    // The caption is the caller's; the prompt is the static text.
    registerDialogResource({"INPUT_DLG",
                            "Norvane",
                            180,
                            54,
                            style,
                            {{ControlKind::staticText, 99, "", 6, 6, 168, 10},
                             {ControlKind::edit, 100, "", 6, 18, 168, 12},
                             {ControlKind::defaultButton, 1, "OK", 40, 36, 40, 14},
                             {ControlKind::button, 2, "Cancel", 100, 36, 40, 14}}});
    // The control ids match those in folder_dialog.cpp, only the layout differs: the list takes
    // 184 of the 186 units of width and ends at 96, above the buttons at 108.
    registerDialogResource({"MOVE_DLG",
                            "Select Mail Folder",
                            186,
                            136,
                            style,
                            {{ControlKind::listbox, 101, "", 1, 0, 184, 96},
                             {ControlKind::defaultButton, 1, "&Ok", 8, 108, 32, 14},
                             {ControlKind::button, 2, "&Cancel", 48, 108, 32, 14},
                             {ControlKind::button, 102, "Create", 128, 108, 32, 14}}});
}
