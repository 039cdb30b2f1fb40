/*
 * Reads the process environment afresh at each call, drops the strings whose name holds an
 * upper-case letter, and looks single values up in what is left.
 */
#include "platform/win/base/environment.h"

#include <cstring>

extern char **environ;

namespace {
bool nameHasUpper(const char *s)
{
    for (; *s && *s != '='; ++s)
        if (*s >= 'A' && *s <= 'Z')
            return true;
    return false;
}
} // namespace

std::vector<std::string> environmentBlock()
{
    std::vector<std::string> block;
    for (char **e = environ; e && *e; ++e)
        if (!nameHasUpper(*e))
            block.emplace_back(*e);
    return block;
}

std::string environmentValue(const std::string &name, bool *present)
{
    if (present)
        *present = false;
    for (const auto &s : environmentBlock()) {
        // The length test makes s[name.size()] a real character; the '=' test keeps "ab" from
        // matching "abc=1".
        if (s.size() > name.size() && s.compare(0, name.size(), name) == 0 && s[name.size()] == '=') {
            if (present)
                *present = true;
            return s.substr(name.size() + 1);
        }
    }
    return {};
}
