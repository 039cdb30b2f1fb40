#pragma once
// What "Sa&ve settings" and shut-down write: the group database when it changed, then NEWS.PRM.

#include <functional>

// Saves the subscribed-groups database when it has unsaved changes. Until the group database
// exists this does nothing; the database installs its own save here.
extern std::function<void()> saveGroupDatabase;

// Saves the group database and writes NEWS.PRM (in netWareMode only the per-user keys). False
// when NEWS.PRM could not be written; the caller reports it.
bool saveSettingsFiles();
