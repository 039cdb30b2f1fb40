/*
 * Looks keys up in an INI file by scanning it from the top until the section and key match,
 * keeping nothing between calls. The command lookup for file extensions is built on that scan and
 * turns to a PATH search only when the scan gives an empty text.
 */
#include "platform/win/base/profile.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string lowerAscii(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::string trimmed(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

bool onPath(const std::string &program)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    // The "<=" lets an empty last entry count: in "/bin:" the second round starts at 5, the
    // string's size, and tries the current directory.
    while (from <= dirs.size()) {
        size_t to = dirs.find(':', from);
        if (to == std::string::npos)
            to = dirs.size();
        std::string dir = dirs.substr(from, to - from);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        struct stat st{};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return true;
        from = to + 1;
    }
    return false;
}

} // namespace

std::string profilePath()
{
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::string dir;
    // A relative XDG_CONFIG_HOME is passed over, as if it were not set.
    if (config && config[0] == '/')
        dir = config;
    else if (const char *home = std::getenv("HOME"))
        dir = std::string(home) + "/.config";
    else
        dir = ".";
    return dir + "/norvane/win.ini";
}

std::string getProfileString(const std::string &section, const std::string &key, const std::string &fallback)
{
    std::ifstream in(profilePath());
    std::string line, current, wantSection = lowerAscii(section), wantKey = lowerAscii(key);
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // Without a closing bracket the rest of the line is taken as the name.
            current = lowerAscii(trimmed(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            continue;
        }
        size_t eq = line.find('=');
        // The first match wins, and a later duplicate is not reached. Lines above the first header
        // belong to the section with the empty name.
        if (current == wantSection && eq != std::string::npos && lowerAscii(trimmed(line.substr(0, eq))) == wantKey)
            return trimmed(line.substr(eq + 1));
    }
    return fallback;
}

std::string extensionCommand(const std::string &extension)
{
    std::string command = getProfileString("Extensions", extension, "");
    // An entry with nothing after its '=' counts as no entry.
    if (command.empty() && onPath("xdg-open"))
        command = "xdg-open ^." + extension;
    return command;
}
