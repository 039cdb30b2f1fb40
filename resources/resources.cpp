#include "resources/resources.h"

void registerResources()
{
    registerNewsMenu();
    registerAccelerators();
    registerBusyDialogs();
    registerIcons();
    registerSetupDialogs();
    registerMailDialogs();
    registerHelpTopics();
}
