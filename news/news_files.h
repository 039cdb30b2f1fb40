#pragma once
// The group database across runs: NEWS.INI read when the news window is set up, and written back
// by Save settings and at the end of the program when it changed.

#include <string>

struct NewsEngine;

// Reads NEWS.INI from groupFilePath (nothing on a first run, when it is empty) and installs the
// save that Save settings and shut-down run.
void openGroupDatabase(NewsEngine &engine);
// Writes NEWS.INI to groupSavePath when the database has unsaved changes.
void saveGroupDatabaseOf(NewsEngine &engine);

// The mail directory's NEWS.GRP.
std::string groupListPath();
