#pragma once
// The busy dialog and the frame's disabled state around a long operation.

#include <string>

class Window;

// Opens the busy dialog (with a Cancel button when abortable) unless one is open, and disables
// the frame window. The caption is the text.
void showBusy(const std::string &text, bool abortable);
// Re-enables the frame window if it was enabled before, and closes the busy dialog.
void hideBusy();
void setBusyCaption(const std::string &text);
// The frame-disabling half of showBusy, without a dialog; hideBusy undoes it.
void disableFrame();

// Set only by the Cancel button of the abortable busy dialog.
extern bool abortRequested;

// The frame window owns the busy dialog; it registers itself when it is created.
void setBusyOwner(Window *frame);
Window *busyDialog();  // null when none is open
