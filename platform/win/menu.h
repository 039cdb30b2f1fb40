#pragma once
// Menus by id, from menu resources: popups of items and separators, check marks and graying.

#include <QObject>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QMenuBar;
class QMenu;
class QAction;

struct MenuItemTemplate {
    enum Type { item, separator, popup, endPopup } type;
    int id;
    const char *text;
};

struct MenuTemplate {
    std::string name;
    std::vector<MenuItemTemplate> items;  // popup ... endPopup brackets
};

void registerMenuResource(const MenuTemplate &t);
const MenuTemplate *findMenuResource(const std::string &name);

// One entry as the automation channel lists it.
struct MenuEntry {
    int id;  // 0 for separators and popups
    std::string text;
    bool checked, enabled, separator;
    std::string popup;  // text of the popup the entry sits in
};

class Menu {
public:
    // Fills the bar from the resource; chosen items call `onCommand` with their id.
    Menu(QMenuBar *bar, const MenuTemplate &t, std::function<void(int)> onCommand);

    bool checkMenuItem(int id, bool on);
    bool enableMenuItem(int id, bool on);
    bool isChecked(int id) const;
    bool isEnabled(int id) const;  // false also for ids the menu does not have
    bool hasItem(int id) const;
    QMenu *popupAt(int position) const;
    QAction *action(int id) const;

    // Replaces the items that follow the fixed part of a popup (the MDI window list).
    void setPopupTail(int position, const std::vector<std::pair<int, std::string>> &items,
                      int checkedId);

    std::vector<MenuEntry> entries() const;

private:
    void choose(int id);
    QMenuBar *bar;
    std::vector<QMenu *> popups;
    std::map<int, QAction *> actions;
    std::map<int, bool> checks;
    std::map<QMenu *, std::vector<QAction *>> tails;
    std::function<void(int)> onCommand;
};
