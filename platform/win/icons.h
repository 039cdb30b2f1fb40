#pragma once
// Icon resources by name.

#include <QIcon>
#include <functional>
#include <string>

void registerIconResource(const std::string &name, std::function<QIcon()> make);
// The icon of that name (made on first use), or an empty icon.
QIcon loadIcon(const std::string &name);
