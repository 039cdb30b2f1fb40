#pragma once
// The Windows profile (WIN.INI): the file win.ini in $XDG_CONFIG_HOME/norvane/ (~/.config when
// the variable is not set), read afresh at every call. Sections "[Name]", lines "key=value";
// section and key compare without regard to case.

#include <string>

std::string profilePath();
std::string getProfileString(const std::string &section, const std::string &key, const std::string &fallback);

// The command line associated with a file extension (without the dot), from the section
// "Extensions". With no entry and xdg-open on the PATH it is "xdg-open ^." + extension; with
// neither it is empty. The first "^" stands for the file's full path without its extension.
std::string extensionCommand(const std::string &extension);
