/*
 * Keeps accelerator tables by name and turns a table's keys into Qt shortcuts that belong to the
 * owner widget and are deleted with it.
 */
#include "platform/win/accelerators.h"

#include <QShortcut>
#include <QWidget>
#include <map>

namespace {
std::map<std::string, AcceleratorTable> &resources()
{
    // Built on the first call, so a static initializer in another file can register a table at any
    // point of start-up.
    static std::map<std::string, AcceleratorTable> r;
    return r;
}
} // namespace

void registerAcceleratorResource(const AcceleratorTable &t) { resources()[t.name] = t; }

const AcceleratorTable *findAcceleratorResource(const std::string &name)
{
    auto it = resources().find(name);
    return it == resources().end() ? nullptr : &it->second;
}

void installAccelerators(QWidget *owner, const AcceleratorTable &t, std::function<void(int)> onCommand)
{
    for (const AcceleratorTemplate &k : t.keys) {
        auto *s = new QShortcut(QKeySequence(QString::fromLatin1(k.key)), owner);
        s->setContext(Qt::WindowShortcut);
        s->setAutoRepeat(false);
        int id = k.command;
        QObject::connect(s, &QShortcut::activated, [onCommand, id] { onCommand(id); });
    }
}
