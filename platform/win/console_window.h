#pragma once
// The console text window: a scrolling text window that opens when the first line is written.

#include <string>
#include <vector>

#include "platform/win/window.h"

class ConsoleWindow : public Window {
public:
    explicit ConsoleWindow(const std::string &title);
    ~ConsoleWindow() override;
    WindowKind kind() const override { return WindowKind::console; }
    void write(const std::string &line);
    std::vector<std::string> lines() const;
    void closeRequest() override;
};

// The one console of the process. It is created and shown on the first write.
void consoleWrite(const std::string &line);
ConsoleWindow *consoleWindow();  // null until something was written
