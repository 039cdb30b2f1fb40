#pragma once
// The automation channel: a Unix domain socket (NORVANE_AUTOMATION) through which another process
// reads the state of every window and acts as a user would. Requests are served from the GUI
// thread in every event loop, nested ones included.

#include <functional>
#include <string>
#include <vector>

// Creates the socket when NORVANE_AUTOMATION is set; before the first window.
void startAutomation();
void stopAutomation();
bool automationActive();

// What the `settings` operation reports; the program installs the provider (the platform knows
// nothing of the settings record).
struct AutomationState {
    std::vector<std::pair<std::string, std::string>> settings;  // key, value text as written
    std::vector<std::pair<std::string, bool>> flags;
    std::vector<std::pair<std::string, std::string>> texts;
};
void setAutomationStateProvider(std::function<AutomationState()> provider);

// The command the `quit` operation gives the frame: the program's E&xit (the platform knows no
// command numbers). Until one is set, `quit` is refused.
void setAutomationQuitCommand(int id);
