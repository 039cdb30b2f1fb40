/*
 * Sorts an argument by its shape: without a leading dash it goes into the environment, with a dash
 * and '=' into the settings.
 */
#include "harness_options.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "net/hooks.h"

bool applyCommonArgument(const char *argument)
{
    const std::string a = argument;
    // An empty argument matches neither form and is reported as unknown.
    if (!a.empty() && a[0] != '-') {
        setenv("NORVANE_PKTDRV", argument, 1);
        return true;
    }
    if (a.find('=') != std::string::npos) {
        applySettingLine(a.substr(1));
        return true;
    }
    std::fprintf(stderr, "unknown option %s\n", argument);
    return false;
}

void logToStderr()
{
    logHook = [](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); };
}
