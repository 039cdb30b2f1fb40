#include "core/debug_log.h"

#include <cstdio>

#include "core/settings.h"

namespace {
std::function<void(const std::string &)> &sink()
{
    static std::function<void(const std::string &)> s;
    return s;
}
} // namespace

void setLogSink(std::function<void(const std::string &)> s) { sink() = std::move(s); }

void logLine(const std::string &line)
{
    if (sink())
        sink()(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void protocolLog(const std::string &line)
{
    if (settings.protocolLogOn)
        logLine(line);
}
