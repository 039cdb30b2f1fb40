#pragma once
// The busy dialog behind showBusy: BUSY_DLG, or BUSYABORT_DLG with its Cancel button, owned by
// the frame window, which it disables while it is open.

class Window;

// The frame window registers itself when it is created (and null when it goes); from the first
// call on, showBusy and its companions show this dialog.
void setBusyOwner(Window *frame);
Window *busyDialog();  // null when none is open
