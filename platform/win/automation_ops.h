#pragma once
// The operations of the automation channel, one function each. The server looks a request's "op"
// up in its table (automation.cpp) and runs the function; a new operation is a function here and
// an entry in that table.

#include <QJsonObject>
#include <QString>
#include <functional>
#include <span>

namespace automation {

// One request as an operation sees it.
struct OpCall {
    const QJsonObject &request;
    // Work that must wait until the answer has been written (quit's shut-down).
    std::function<void()> afterAnswer;
};

using OpFunction = QJsonObject (*)(OpCall &call);

enum class OpKind {
    query,   // answers with what the function gives
    action,  // acts as a user would: answers when the function returns or when a modal loop
             // starts inside it, whichever comes first ("state": "done" or "modal")
};

struct Op {
    const char *name;
    OpKind kind;
    OpFunction run;
};

// The table the server dispatches through: every operation but wait_idle, which the server
// answers itself from its idle watch.
std::span<const Op> automationOps();

inline QJsonObject errorReply(const QString &error) { return QJsonObject{{"ok", false}, {"error", error}}; }

// Reading the program's state (automation_dump_ops.cpp).
QJsonObject helloOp(OpCall &call);
QJsonObject windowsOp(OpCall &call);
QJsonObject dumpOp(OpCall &call);
QJsonObject menuOp(OpCall &call);
QJsonObject messageboxOp(OpCall &call);
QJsonObject fileDialogOp(OpCall &call);
QJsonObject clipboardOp(OpCall &call);
QJsonObject settingsOp(OpCall &call);
QJsonObject screenshotOp(OpCall &call);

// Acting as a user (automation_input_ops.cpp).
QJsonObject commandOp(OpCall &call);
QJsonObject clickOp(OpCall &call);
QJsonObject selectOp(OpCall &call);
QJsonObject dragOp(OpCall &call);
QJsonObject activateOp(OpCall &call);
QJsonObject keyOp(OpCall &call);
QJsonObject typeOp(OpCall &call);
QJsonObject setTextOp(OpCall &call);
QJsonObject pressOp(OpCall &call);
QJsonObject chooseFileOp(OpCall &call);
QJsonObject fontDialogOp(OpCall &call);
QJsonObject closeOp(OpCall &call);
QJsonObject quitOp(OpCall &call);

} // namespace automation
