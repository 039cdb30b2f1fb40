#include "core/save_settings.h"

#include "core/settings.h"
#include "platform/win/event_loop.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"

std::function<void()> saveGroupDatabase = [] {};

void saveSettings()
{
    if (saveGroupDatabase)
        saveGroupDatabase();
    Window *frame = Application::instance() ? Application::instance()->mainWindow() : nullptr;
    if (frame)
        getWindowPlacement(frame, settings.windowPlacement);
    if (!saveUserSettings())
        messageBox(frame, "Unable to save setup", "Norvane", MB_OK | MB_ICONEXCLAMATION);
}
