#pragma once
// The program's resources (menus, accelerator tables, dialogs), made known to the platform by name.
void registerResources();

void registerNewsMenu();        // "News_menu"
void registerAccelerators();    // "accelerators_1"
void registerBusyDialogs();     // "BUSY_DLG", "BUSYABORT_DLG"
void registerIcons();           // "Norvane"
void registerSetupDialogs();    // "SETUP_DLG", "NET_PKT"
void registerSubscribeDialog(); // "SUBSCRIBE_DLG"
void registerMailDialogs();     // "INPUT_DLG", "MOVE_DLG"
void registerHelpTopics();      // the help files "WINNORVA.HLP" and "winhelp.hlp"
