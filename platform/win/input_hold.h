#pragma once
// Input to one top-level window held back, as a disabled window refuses it, without the repaint
// that disabling every control costs: for the first moments of a short operation, before its busy
// dialog is worth showing. Other top-level windows (a message box the operation raises) take
// input as usual.
//
// The held window's repaints wait as well: the operation's network waits pump messages, and each
// of them would otherwise paint and flush the half-done state (a status text that the next line
// replaces) of a step that ends within milliseconds. They all run in one go when the hold ends.

class QWidget;

// Holds the mouse and keyboard input and the repaints of that top-level window and its children;
// nullptr ends it, and what waited to be painted is painted at the next pump.
void holdInput(QWidget *window);
// True while input to the widget's window is held.
bool inputHeld(const QWidget *widget);
