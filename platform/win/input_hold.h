#pragma once
// Input to one top-level window held back, as a disabled window refuses it, without the repaint
// that disabling every control costs: for the first moments of a short operation, before its busy
// dialog is worth showing. Other top-level windows (a message box the operation raises) take
// input as usual.

class QWidget;

// Holds the mouse and keyboard input of that top-level window and its children; nullptr ends it.
void holdInput(QWidget *window);
// True while input to the widget's window is held.
bool inputHeld(const QWidget *widget);
