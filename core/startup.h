#pragma once
// The start-up steps that belong to the application core, in the order the program runs them.

// The log goes to the console window, which opens when the first line is written.
void initConsoleOutput();

// The viewer's defaults from the screen: face system at 9 points for the screen's dots per inch,
// the system's window-text colour.
void initViewerDefaults();

// The debug log: the dbfile file, created anew, when it is set and can be created; else the
// console window.
void openDebugLog();
void closeDebugLog();
