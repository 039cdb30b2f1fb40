#pragma once
// "Sa&ve settings" (command 104) and the last step of shut-down.

// Captures the frame's placement into win-posn, saves the group database and writes NEWS.PRM;
// a failed write shows "Unable to save setup".
void saveSettings();
