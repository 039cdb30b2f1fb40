#pragma once
// Questions to the user from the engines. The engines link no window library: the frame window
// installs the two hooks when it is constructed, and until then every question gets its
// "no" answer (Cancel, an empty input refused), so that nothing is done that was not agreed to.

#include <functional>
#include <string>

#include "platform/win/base/message_box_flags.h"

// A message box: text, caption, MB_* flags in; IDOK/IDYES/... out.
using QuestionHook = std::function<int(const std::string &text, const std::string &caption, unsigned flags)>;
// The input dialog: prompt, caption and the proposed value in; true with the edited value on OK.
using InputHook = std::function<bool(const std::string &prompt, const std::string &caption, std::string &value)>;

extern QuestionHook questionHook;
extern InputHook inputHook;

// IDCANCEL without a hook (IDOK for a box with a lone OK button, which only informs).
int askUser(const std::string &text, const std::string &caption, unsigned flags);
// False without a hook.
bool askText(const std::string &prompt, const std::string &caption, std::string &value);
