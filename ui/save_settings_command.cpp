/*
 * Refreshes the stored window placement before writing, so the files get the current position;
 * without a main window the earlier placement is written.
 */
#include "ui/save_settings_command.h"

#include "core/save_settings.h"
#include "core/settings.h"
#include "platform/win/event_loop.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"

void saveSettings()
{
    Window *frame = Application::instance() ? Application::instance()->mainWindow() : nullptr;
    if (frame)
        getWindowPlacement(frame, settings.windowPlacement);
    if (!saveSettingsFiles())
        messageBox(frame, "Unable to save setup", "Norvane", MB_OK | MB_ICONEXCLAMATION);
}
