/*
 * Runs a modal dialog that edits a copy of the caller's text and hands it back on OK. The dialog
 * writes its edit field through a reference, and the wrapper copies the result on when the dialog
 * ends with 1.
 */
#include "ui/input_dialog.h"

#include "platform/win/dialog.h"
#include "platform/win/display_text.h"

namespace {

class InputDialog : public Dialog {
public:
    InputDialog(Window *parent, const std::string &prompt, const std::string &caption, std::string &value)
        : Dialog(parent, "INPUT_DLG"), prompt(prompt), caption(caption), value(value)
    {
    }

    void setupWindow() override
    {
        dialog()->setWindowTitle(toDisplay(caption));
        setControlText(101, prompt);
        setControlText(100, value);
        focusControl(100);
    }
    void ok() override
    {
        value = controlText(100);
        closeDialog(1);
    }

private:
    std::string prompt, caption;
    // Refers to the local copy in runInputDialog, which must outlive the dialog.
    std::string &value;
};

} // namespace

bool runInputDialog(Window *parent, const std::string &prompt, const std::string &caption, std::string &value)
{
    std::string edited = value;
    InputDialog d(parent, prompt, caption, edited);
    if (d.execute() != 1)
        return false;
    value = edited;
    return true;
}
