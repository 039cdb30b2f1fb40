#pragma once
// Accelerator tables: a key produces a command number for the window with the focus.

#include <functional>
#include <string>
#include <vector>

class QWidget;

struct AcceleratorTemplate {
    const char *key;  // in QKeySequence's portable form: "F1", "Ctrl+U"
    int command;
};

struct AcceleratorTable {
    std::string name;
    std::vector<AcceleratorTemplate> keys;
};

void registerAcceleratorResource(const AcceleratorTable &t);
const AcceleratorTable *findAcceleratorResource(const std::string &name);

// Binds the table's keys inside the window of `owner`; a key calls `onCommand` with its number.
void installAccelerators(QWidget *owner, const AcceleratorTable &t, std::function<void(int)> onCommand);
