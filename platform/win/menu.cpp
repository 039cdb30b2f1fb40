/*
 * Keeps menu templates by name, builds a menu bar from one of them and lets callers reach its
 * items by command id. The constructor turns the flat, bracketed item list into nested popups and
 * ties each item's trigger to choose, which passes the id to the callback. Check marks live in a
 * map beside the actions, and isChecked and choose go by that map. A popup's tail can be replaced
 * at run time; its items use the same maps and callback.
 */
#include "platform/win/menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "platform/win/display_text.h"

namespace {
std::map<std::string, MenuTemplate> &resources()
{
    // Built on first use, so registering from another file's static initializer works whatever
    // order those run in.
    static std::map<std::string, MenuTemplate> r;
    return r;
}
} // namespace

void registerMenuResource(const MenuTemplate &t) { resources()[t.name] = t; }

// The pointer stays good while other templates are registered, since map nodes don't move;
// registering the same name again overwrites the template it points to.
const MenuTemplate *findMenuResource(const std::string &name)
{
    auto it = resources().find(name);
    return it == resources().end() ? nullptr : &it->second;
}

Menu::Menu(QMenuBar *b, const MenuTemplate &t, std::function<void(int)> cmd) : bar(b), onCommand(std::move(cmd))
{
    std::vector<QMenu *> open;
    for (const MenuItemTemplate &i : t.items) {
        switch (i.type) {
        case MenuItemTemplate::popup: {
            QMenu *m = open.empty() ? bar->addMenu(toDisplay(i.text)) : open.back()->addMenu(toDisplay(i.text));
            // Just the popups on the bar itself are recorded, so popupAt counts bar positions:
            // with File holding a nested Recent, then Edit, File is 0 and Edit is 1.
            if (open.empty())
                popups.push_back(m);
            open.push_back(m);
            break;
        }
        case MenuItemTemplate::endPopup:
            if (!open.empty())
                open.pop_back();
            break;
        case MenuItemTemplate::separator:
            if (!open.empty())
                open.back()->addSeparator();
            break;
        case MenuItemTemplate::item: {
            if (open.empty())
                break;
            QAction *a = open.back()->addAction(toDisplay(i.text));
            int id = i.id;
            actions[id] = a;
            checks[id] = false;
            // The lambda keeps `this`, so the Menu must stay at its address as long as its actions
            // can fire.
            QObject::connect(a, &QAction::triggered, [this, id] { choose(id); });
            break;
        }
        }
    }
}

void Menu::choose(int id)
{
    // A checkable action toggles itself before it triggers: the handler owns the mark.
    if (QAction *a = action(id); a && a->isCheckable())
        a->setChecked(checks[id]);
    // The mark is back before the handler runs, so a checkMenuItem call made there has the last
    // word.
    if (onCommand)
        onCommand(id);
}

QAction *Menu::action(int id) const
{
    auto it = actions.find(id);
    return it == actions.end() ? nullptr : it->second;
}

bool Menu::hasItem(int id) const { return action(id) != nullptr; }

bool Menu::checkMenuItem(int id, bool on)
{
    QAction *a = action(id);
    if (!a)
        return false;
    bool was = checks[id];
    // An item without its mark shows nothing, not an empty box.
    a->setCheckable(on);
    a->setChecked(on);
    checks[id] = on;
    return was;
}

bool Menu::enableMenuItem(int id, bool on)
{
    QAction *a = action(id);
    if (!a)
        return false;
    bool was = a->isEnabled();
    a->setEnabled(on);
    return was;
}

bool Menu::isChecked(int id) const
{
    auto it = checks.find(id);
    return it != checks.end() && it->second;
}

bool Menu::isEnabled(int id) const
{
    QAction *a = action(id);
    return a && a->isEnabled();
}

QMenu *Menu::popupAt(int position) const
{
    return position >= 0 && position < static_cast<int>(popups.size()) ? popups[position] : nullptr;
}

void Menu::setPopupTail(int position, const std::vector<std::pair<int, std::string>> &items, int checkedId)
{
    QMenu *m = popupAt(position);
    if (!m)
        return;
    for (QAction *a : tails[m]) {
        // Ids leading to the action go first, so that action() can't hand out a deleted pointer;
        // the tail's separator has no id and matches none.
        for (auto it = actions.begin(); it != actions.end();)
            it = it->second == a ? actions.erase(it) : std::next(it);
        m->removeAction(a);
        delete a;
    }
    tails[m].clear();
    if (items.empty())
        return;
    tails[m].push_back(m->addSeparator());
    for (const auto &[id, text] : items) {
        QAction *a = m->addAction(toDisplay(text));
        a->setCheckable(true);
        a->setChecked(id == checkedId);
        actions[id] = a;
        checks[id] = id == checkedId;
        int cid = id;
        QObject::connect(a, &QAction::triggered, [this, cid] { choose(cid); });
        tails[m].push_back(a);
    }
}

std::vector<MenuEntry> Menu::entries() const
{
    std::vector<MenuEntry> out;
    std::function<void(QMenu *)> walk = [&](QMenu *m) {
        std::string popupText = fromDisplay(m->title());
        for (QAction *a : m->actions()) {
            if (a->isSeparator()) {
                out.push_back({0, "", false, true, true, popupText});
                continue;
            }
            if (a->menu()) {
                walk(a->menu());
                continue;
            }
            // The map leads from id to action, so the id is searched by value; 0 stays when no id
            // leads here.
            int id = 0;
            for (const auto &[k, v] : actions)
                if (v == a)
                    id = k;
            out.push_back({id, fromDisplay(a->text()), isChecked(id), a->isEnabled(), false, popupText});
        }
    };
    for (QMenu *m : popups)
        walk(m);
    return out;
}
