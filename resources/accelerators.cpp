/*
 * Registers the key table that turns key presses into command numbers.
 */
#include "platform/win/accelerators.h"
#include "resources/command_ids.h"
#include "resources/resources.h"

void registerAccelerators()
{
    // F1 gives the help command itself, while the other keys give numbers of their own: Ctrl+U
    // arrives as 1100. A new key needs a number not yet used in command_ids.h, unless it is meant
    // to act as that command.
    registerAcceleratorResource({"accelerators_1",
                                 {
                                     {"F1", cmHelpIndex},    {"F2", cmKeyF2},        {"F3", cmKeyF3},
                                     {"F4", cmKeyF4},        {"F5", cmKeyF5},        {"F6", cmKeyF6},
                                     {"F7", cmKeyF7},        {"F8", cmKeyF8},        {"F9", cmKeyF9},
                                     {"F10", cmKeyF10},      {"Ctrl+U", cmKeyCtrlU}, {"Ctrl+S", cmKeyCtrlS},
                                     {"Ctrl+T", cmKeyCtrlT}, {"Ctrl+P", cmKeyCtrlP}, {"Ctrl+F", cmKeyCtrlF},
                                     {"Ctrl+M", cmKeyCtrlM}, {"Ctrl+R", cmKeyCtrlR}, {"Ctrl+D", cmKeyCtrlD},
                                     {"Ctrl+V", cmKeyCtrlV}, {"Ctrl+E", cmKeyCtrlE},
                                 }});
}
