#include "ui/busy_dialog.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <QPalette>
#include <QWidget>

#include "core/busy.h"
#include "platform/win/base/tick_count.h"
#include "platform/win/dialog.h"
#include "platform/win/input_hold.h"

namespace {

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

class BusyDialogService : public BusyService {
public:
    bool dialogOpen() const override { return dialog != nullptr || pending; }

    void show(const std::string &text, bool abortable) override
    {
        if (pending) {
            // A busy section inside the quiet one: the dialog of the outer one opens now.
            endPending();
            show(pendingText, false);
            return;
        }
        if (!dialog) {
            auto *d = new BusyDialog(owner, text, abortable);
            d->create();
            dialog = d;
        }
        disableFrame();
    }

    void showAfter(const std::string &text, int delayMs) override
    {
        if (pending)
            return;
        if (dialog || !owner)
            return show(text, false);
        pending = true;
        pendingText = text;
        holdInput(owner->widget() ? owner->widget()->window() : nullptr);
        // The deadline is on the tick clock; the timer, which fires in the waits of the operation
        // (they pump messages), only looks at it. Made on first use: the service outlives the Qt
        // application.
        deadline = getTickCount() + uint32_t(delayMs);
        if (!delayTimer) {
            delayTimer = new QTimer(owner->widget());
            delayTimer->setInterval(20);
            QObject::connect(delayTimer, &QTimer::timeout, [this] {
                if (!pending || !deadlinePassed(deadline))
                    return;
                endPending();
                show(pendingText, false);
            });
        }
        delayTimer->start();
    }

    void hide() override
    {
        endPending();
        if (owner && frameDisabled && frameWasEnabled)
            owner->enable(true);
        frameDisabled = false;
        if (dialog) {
            // Deleted at once: a deferred delete would not run inside a pump.
            Window *d = dialog;
            dialog = nullptr;
            delete d;
            // Offscreen leaves no active window once the dialog is gone: the frame takes it back,
            // so that the focus a command gives afterwards reaches its control.
            QWidget *back = owner && owner->widget() ? owner->widget()->window() : nullptr;
            if (back && back->isVisible()) {
                back->activateWindow();
                // The platform may report the dialog's deactivation after this request.
                QPointer<QWidget> again = back;
                QTimer::singleShot(0, back, [again] {
                    if (again && again->isVisible() && !QApplication::activeModalWidget() &&
                        !QApplication::activeWindow())
                        again->activateWindow();
                });
            }
        }
    }

    void setCaption(const std::string &text) override
    {
        if (pending)
            pendingText = text;
        if (dialog)
            dialog->setTitle(text);
    }

    void disableFrame() override
    {
        // Recorded only when the busy state begins: a second showBusy must not record "disabled"
        // and so leave the frame disabled after hideBusy.
        if (!owner || frameDisabled)
            return;
        frameWasEnabled = owner->isEnabled();
        owner->enable(false);
        frameDisabled = true;
    }

    void setOwner(Window *frame)
    {
        if (!frame && dialog) {
            delete dialog;
            dialog = nullptr;
        }
        endPending();
        if (owner != frame)
            delete delayTimer;  // a child of the frame before
        owner = frame;
        frameDisabled = false;
    }

    void endPending()
    {
        if (!pending)
            return;
        pending = false;
        if (delayTimer)
            delayTimer->stop();
        holdInput(nullptr);
    }

    Window *owner = nullptr;
    Window *dialog = nullptr;
    bool pending = false;  // showAfter's delay running: input held, no dialog yet
    std::string pendingText;
    uint32_t deadline = 0;
    QPointer<QTimer> delayTimer;
    bool frameWasEnabled = true;
    bool frameDisabled = false;
};

BusyDialogService service;

} // namespace

void setBusyOwner(Window *frame)
{
    service.setOwner(frame);
    setBusyService(&service);
}

Window *busyDialog() { return service.dialog; }
