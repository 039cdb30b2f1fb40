#pragma once
// What an automation request names: a window by title, "frame", "active" or "modal", and a
// control of it by id or role; and whether a user could reach that control now.

#include <QJsonObject>
#include <QString>
#include <string>
#include <vector>

class MdiFrame;
class QWidget;
class Window;
struct OpenMessageBox;

namespace automation {

// A platform window, or one of the standard dialogs that have no window object (message boxes,
// file dialogs).
struct Target {
    Window *window = nullptr;
    QWidget *widget = nullptr;
    std::string title, kind, className;
    const OpenMessageBox *box = nullptr;
};

MdiFrame *frameWindow();
// Every window a script can name, oldest first.
std::vector<Target> allTargets();
// The window with the focus: an open modal, else the active window (the frame's active child
// standing for the frame).
bool activeTarget(Target &t);
// The request's "window" field (default "active").
bool resolve(const QJsonObject &req, Target &t, QString &error);
// The control named by a request's "control" field: an id, or a role.
QWidget *controlFor(const Target &t, const QJsonValue &name, QString &error);
// Whether a user could reach the widget now: shown, enabled, and not behind a modal window.
bool reachable(QWidget *w, QString &error);

} // namespace automation
