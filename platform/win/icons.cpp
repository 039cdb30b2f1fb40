/*
 * Keeps a table of icon makers by name, runs a maker when its icon is first asked for, and hands
 * out the kept icon afterwards.
 */
#include "platform/win/icons.h"

#include <map>

namespace {
struct Entry {
    std::function<QIcon()> make;
    QIcon icon;
    bool made = false;
};
std::map<std::string, Entry> &icons()
{
    static std::map<std::string, Entry> r;
    return r;
}
} // namespace

// Registering a name again replaces the whole entry, so the next load runs the new maker.
void registerIconResource(const std::string &name, std::function<QIcon()> make) { icons()[name] = {std::move(make), {}, false}; }

QIcon loadIcon(const std::string &name)
{
    auto it = icons().find(name);
    if (it == icons().end())
        return {};
    if (!it->second.made) {
        it->second.icon = it->second.make();
        it->second.made = true;
    }
    return it->second.icon;
}
