#pragma once
// Stand-ins for the setup and network setup dialogs until they exist: they show nothing and
// change nothing.

class Window;

void runSetupDialog(Window *parent);
void runNetworkSetupDialog(Window *parent);
