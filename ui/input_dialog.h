#pragma once
// The standard input dialog: a prompt, one edit field (100) with the proposed value, OK and Cancel.

#include <string>

class Window;

// True with the edited value on OK; Cancel leaves the value as it was.
bool runInputDialog(Window *parent, const std::string &prompt, const std::string &caption, std::string &value);
