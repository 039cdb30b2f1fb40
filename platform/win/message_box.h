#pragma once
// Message boxes: MB_* flags in, IDOK/IDYES/... out.

#include <string>
#include <vector>

#include "platform/win/base/message_box_flags.h"

class Window;

// Shows the box modally (owned by `owner`, or by nobody) and gives the id of the button pressed.
// Escape gives IDCANCEL where the box has a Cancel button (IDOK for a lone OK button).
int messageBox(Window *owner, const std::string &text, const std::string &caption, unsigned flags);

// The open message boxes, innermost last, as the automation channel reads them.
struct OpenMessageBox {
    std::string text;       // as shown
    std::string caption;
    std::string icon;       // warning, question, information, error, none
    std::vector<std::string> buttons;  // texts without '&'
    class QMessageBox *box;
};
const std::vector<OpenMessageBox> &openMessageBoxes();
// The button of the innermost box whose text (without '&') matches, or null.
class QWidget *messageBoxButton(const std::string &text);
std::string withoutMnemonic(const std::string &text);
