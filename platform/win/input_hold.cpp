#include "platform/win/input_hold.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <vector>

namespace {

class InputHold : public QObject {
public:
    QPointer<QWidget> window;
    // Receivers of the update requests held back; each is asked again when the hold ends.
    std::vector<QPointer<QObject>> held;

    bool holds(QObject *o) const
    {
        if (!window)
            return false;
        if (o->isWidgetType())
            return static_cast<QWidget *>(o)->window() == window;
        return o == window->windowHandle();
    }

    // The update requests held back, posted again: the painting they stood for runs at the next pump.
    void release()
    {
        for (QPointer<QObject> &o : held)
            if (o)
                QCoreApplication::postEvent(o, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
        held.clear();
    }

    bool eventFilter(QObject *o, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::UpdateRequest:
            if (!holds(o))
                return false;
            // One request per receiver stands for every region marked since; Qt sends no other
            // until it has handled this one.
            for (const QPointer<QObject> &h : held)
                if (h == o)
                    return true;
            held.emplace_back(o);
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return o->isWidgetType() && inputHeld(static_cast<QWidget *>(o));
        default:
            return false;
        }
    }
};

InputHold *hold = nullptr;

} // namespace

void holdInput(QWidget *window)
{
    if (window && !hold) {
        hold = new InputHold;
        qApp->installEventFilter(hold);
    }
    if (hold && hold->window != window)
        hold->release();
    if (hold)
        hold->window = window;
    if (!window && hold) {
        qApp->removeEventFilter(hold);
        delete hold;
        hold = nullptr;
    }
}

bool inputHeld(const QWidget *widget)
{
    return hold && hold->window && widget && widget->window() == hold->window;
}
