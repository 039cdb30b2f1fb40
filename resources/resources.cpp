/*
 * Calls the separate registration functions in turn from one entry point.
 */
#include "resources/resources.h"

void registerResources()
{
    registerNewsMenu();
    registerAccelerators();
    registerBusyDialogs();
    registerIcons();
    registerSetupDialogs();
    registerInputDialog();
    registerFolderDialog();
    registerHelpTopics();
}
