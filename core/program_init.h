#pragma once
// The program's own initialisation: the protect option, the NetWare check, the mail directory,
// the paths of NEWS.PRM and NEWS.INI, and the settings sources in their order.

#include <string>

// Runs before any window exists. Starts from the defaults every time, so it may run again.
void initProgram(int argc, char **argv);

// A command-line option -name (with or without "=value") or an environment variable of that name
// with a non-empty value. The value, when asked for, is the option's (first found) or else the
// variable's.
bool getParameter(const std::string &name, int argc, char **argv, std::string *value = nullptr);

// The directory of the running executable, with a trailing '/'.
std::string executableDirectory();

// The mail directory used when nothing names one: the program directory when it is writable,
// else $XDG_DATA_HOME/norvane/ (default ~/.local/share/norvane/), made when it is missing.
std::string defaultMailDirectory(const std::string &programDir);

