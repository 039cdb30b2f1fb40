/*
 * Keeps the menu's check marks in step with the shared settings flags, and marks one item order at
 * a time.
 */
#include "ui/view_checks.h"

#include "core/settings.h"
#include "platform/win/menu.h"
#include "resources/command_ids.h"

void setViewFlagChecks(Menu *menu)
{
    if (!menu)
        return;
    menu->checkMenuItem(cmFullHeaders, settings.fullHeaders);
    menu->checkMenuItem(cmWordWrap, settings.wordWrap);
    menu->checkMenuItem(cmRot13, settings.rot13);
}

bool toggleViewFlag(Menu *menu, int id)
{
    bool *flag = id == cmFullHeaders ? &settings.fullHeaders
                 : id == cmWordWrap  ? &settings.wordWrap
                 : id == cmRot13     ? &settings.rot13
                                     : nullptr;
    if (!flag)
        return false;
    *flag = !*flag;
    // With a null menu the flag still flips; only the marks are skipped.
    setViewFlagChecks(menu);
    return true;
}

void checkItemOrder(Menu *menu, int id)
{
    // An id outside the range would match no item, so the loop would clear all the order marks.
    if (!menu || id < cmByDate || id > cmUnsorted)
        return;
    for (int order = cmByDate; order <= cmUnsorted; ++order)
        menu->checkMenuItem(order, order == id);
}
