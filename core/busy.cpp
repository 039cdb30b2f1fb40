#include "core/busy.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "platform/win/dialog.h"

bool abortRequested = false;

namespace {
Window *owner = nullptr;
Window *dialog = nullptr;
bool frameWasEnabled = true;
bool frameDisabled = false;

class BusyDialog : public Dialog {
public:
    BusyDialog(Window *parent, const std::string &text, bool abortable)
        : Dialog(parent, abortable ? "BUSYABORT_DLG" : "BUSY_DLG"), text(text), abortable(abortable)
    {
    }
    WindowKind kind() const override { return WindowKind::busy; }
    void setupWindow() override
    {
        setTitle(text);
        // Display only, but readable: the disabled edit keeps the normal text colour.
        if (QWidget *edit = findControl(this, 200)) {
            QPalette p = edit->palette();
            p.setColor(QPalette::Disabled, QPalette::Text, p.color(QPalette::Active, QPalette::Text));
            p.setColor(QPalette::Disabled, QPalette::Base, p.color(QPalette::Active, QPalette::Window));
            edit->setPalette(p);
        }
    }

    bool command(int id) override
    {
        // Cancel only raises the flag; the dialog stays until its operation calls hideBusy.
        // Escape and the system menu's Close arrive here too and must not end the operation's
        // dialog early.
        if (id == 2) {
            if (abortable)
                abortRequested = true;
            return true;
        }
        return Dialog::command(id);
    }

    bool message(unsigned msg, uintptr_t, intptr_t lParam) override
    {
        if (msg != WM_USER + 100)
            return false;
        setControlText(200, lParam ? reinterpret_cast<const char *>(lParam) : "");
        return true;
    }

    std::string text;
    bool abortable;
};

void disableOwner()
{
    // Recorded only when the busy state begins: a second showBusy must not record "disabled" and
    // so leave the frame disabled after hideBusy.
    if (!owner || frameDisabled)
        return;
    frameWasEnabled = owner->isEnabled();
    owner->enable(false);
    frameDisabled = true;
}
} // namespace

void setBusyOwner(Window *frame)
{
    if (!frame && dialog) {
        delete dialog;
        dialog = nullptr;
    }
    owner = frame;
    frameDisabled = false;
}

Window *busyDialog() { return dialog; }

void showBusy(const std::string &text, bool abortable)
{
    // Without a GUI (the protocol tests) there is no dialog to show; the operation runs as is.
    if (!dialog && !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        abortRequested = false;
    } else if (!dialog) {
        auto *d = new BusyDialog(owner, text, abortable);
        abortRequested = false;
        d->create();
        dialog = d;
    }
    disableOwner();
}

void hideBusy()
{
    if (owner && frameDisabled && frameWasEnabled)
        owner->enable(true);
    frameDisabled = false;
    if (dialog) {
        // Deleted at once: a deferred delete would not run inside a pump.
        Window *d = dialog;
        dialog = nullptr;
        delete d;
    }
}

void setBusyCaption(const std::string &text)
{
    if (dialog)
        dialog->setTitle(text);
}

void disableFrame() { disableOwner(); }
