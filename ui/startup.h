#pragma once
// The start-up steps that need the GUI, in the order the program runs them.

// The log goes to the console window, which opens when the first line is written; the console
// is also where the log falls back to when the debug log file cannot be created.
void initConsoleOutput();

// The viewer's defaults from the screen: face system at 9 points for the screen's dots per inch,
// the system's window-text colour.
void initViewerDefaults();
