#include "ui/input_dialog.h"

#include <QLineEdit>

#include "platform/win/dialog.h"
#include "platform/win/display_text.h"

namespace {
constexpr int promptId = 99;
constexpr int editId = 100;

class InputDialog : public Dialog {
public:
    InputDialog(Window *owner, const std::string &caption, const std::string &prompt, const std::string &value,
                size_t maxLength, bool password)
        : Dialog(owner, "INPUT_DLG"), caption(caption), prompt(prompt), value(value), maxLength(maxLength),
          password(password)
    {
    }

    void setupWindow() override
    {
        setTitle(caption);
        setControlText(promptId, prompt);
        if (auto *e = qobject_cast<QLineEdit *>(findControl(this, editId))) {
            e->setMaxLength(static_cast<int>(maxLength));
            if (password)
                e->setEchoMode(QLineEdit::Password);
        }
        setControlText(editId, value);
        focusControl(editId);
    }

    void ok() override
    {
        value = controlText(editId);
        if (value.size() > maxLength)
            value.resize(maxLength);
        closeDialog(1);
    }

    std::string caption, prompt, value;
    size_t maxLength;
    bool password;
};
} // namespace

bool inputDialog(Window *owner, const std::string &caption, const std::string &prompt, std::string &value,
                 size_t maxLength, bool password)
{
    InputDialog d(owner, caption, prompt, value, maxLength, password);
    if (d.execute() != 1)
        return false;
    value = d.value;
    return true;
}
