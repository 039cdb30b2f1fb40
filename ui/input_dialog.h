#pragma once
// The input dialog: a prompt, one line of text, OK and Cancel.

#include <string>

class Window;

// Modal, owned by `owner`; the caption names the dialog. On OK `value` gets the text, cut to
// maxLength bytes, and the result is true; Cancel leaves it as it was.
bool inputDialog(Window *owner, const std::string &caption, const std::string &prompt, std::string &value,
                 size_t maxLength = 255, bool password = false);
