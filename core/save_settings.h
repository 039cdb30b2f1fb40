#pragma once
// "Sa&ve settings" (command 104) and the last step of shut-down.

#include <functional>

// Saves the subscribed-groups database when it has unsaved changes. Until the group database
// exists this does nothing; the database installs its own save here.
extern std::function<void()> saveGroupDatabase;

// Saves the group database, captures the frame's placement into win-posn and writes NEWS.PRM;
// a failed write shows "Unable to save setup".
void saveSettings();
