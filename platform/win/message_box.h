#pragma once
// Message boxes: MB_* flags in, IDOK/IDYES/... out.

#include <string>
#include <vector>

class Window;

enum : unsigned {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_ABORTRETRYIGNORE = 0x0002,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_RETRYCANCEL = 0x0005,
    MB_TYPEMASK = 0x000F,
    MB_ICONHAND = 0x0010,
    MB_ICONSTOP = MB_ICONHAND,
    MB_ICONQUESTION = 0x0020,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONASTERISK = 0x0040,
    MB_ICONINFORMATION = MB_ICONASTERISK,
    MB_ICONMASK = 0x00F0,
    MB_DEFBUTTON1 = 0x0000,
    MB_DEFBUTTON2 = 0x0100,
    MB_DEFBUTTON3 = 0x0200,
    MB_DEFMASK = 0x0F00,
};

enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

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
