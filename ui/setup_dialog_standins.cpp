/*
 * Empty bodies, so a caller continues at once with unchanged settings.
 */
#include "ui/setup_dialog_standins.h"

void runSetupDialog(Window *) {}
void runNetworkSetupDialog(Window *) {}
