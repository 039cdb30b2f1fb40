/*
 * Sends log lines to one replaceable sink, or to standard error while that sink is empty. Opening
 * the log points it at the file, or else at a copy of the console sink as it is at that moment, so
 * the console sink has to be installed first. Closing empties it again.
 */
#include "core/debug_log.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "core/settings.h"

namespace {
// Inside a function, the sink exists even for a line logged while other globals are still being
// constructed.
LogSink &sink()
{
    static LogSink s;
    return s;
}

LogSink &consoleSink()
{
    static LogSink s;
    return s;
}

FILE *logFile = nullptr;

// What the settings could not take was noticed before there was a log to say it in.
void writeSettingNotes()
{
    for (const std::string &note : takeSettingNotes())
        logLine(note);
}
} // namespace

void setLogSink(LogSink s) { sink() = std::move(s); }

void setConsoleSink(LogSink s) { consoleSink() = std::move(s); }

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

void openDebugLog()
{
    closeDebugLog();
    if (!settings.dbfile.empty()) {
        // The log may hold message texts: only the user reads it.
        int fd = ::open(settings.dbfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0)
            logFile = ::fdopen(fd, "w");
        if (logFile) {
            setLogSink([](const std::string &line) {
                std::fputs(line.c_str(), logFile);
                std::fputc('\n', logFile);
                std::fflush(logFile);
            });
            writeSettingNotes();
            return;
        }
        if (fd >= 0)
            ::close(fd);
    }
    setLogSink(consoleSink());
    if (!settings.dbfile.empty())
        logLine("Unable to create debug log " + settings.dbfile);
    writeSettingNotes();
}

void closeDebugLog()
{
    if (!logFile)
        return;
    // The sink writes through logFile, so it has to go before the file does.
    setLogSink(nullptr);
    std::fclose(logFile);
    logFile = nullptr;
}
