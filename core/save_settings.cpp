/*
 * Runs the installed group save, then returns the settings save's result.
 */
#include "core/save_settings.h"

#include "core/settings.h"

std::function<void()> saveGroupDatabase = [] {};

bool saveSettingsFiles()
{
    if (saveGroupDatabase)
        saveGroupDatabase();
    return saveUserSettings();
}
