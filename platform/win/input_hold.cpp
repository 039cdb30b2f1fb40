#include "platform/win/input_hold.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

class InputHold : public QObject {
public:
    QPointer<QWidget> window;

    bool eventFilter(QObject *o, QEvent *e) override
    {
        switch (e->type()) {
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
