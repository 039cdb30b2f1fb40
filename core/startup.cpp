/*
 * Feeds the screen's values into the settings defaults and decides where log lines go. One
 * installed sink receives them, writing either to the console window or to the stream in logFile,
 * which the sink and the closing code share. The settings must be loaded before openDebugLog,
 * since it takes the path from dbfile and then passes on the notes collected while they were read.
 */
#include "core/startup.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "core/debug_log.h"
#include "core/settings.h"
#include "platform/win/console_window.h"

namespace {
FILE *logFile = nullptr;
}

void initConsoleOutput() { setLogSink([](const std::string &line) { consoleWrite(line); }); }

void initViewerDefaults()
{
    int dpi = 96;
    // Without a primary screen 96 stays. Adding 0.5 rounds to the nearest whole number, so 95.6
    // gives 96.
    if (QScreen *s = QGuiApplication::primaryScreen())
        dpi = static_cast<int>(s->logicalDotsPerInchY() + 0.5);
    setScreenDpi(dpi);
    // A colour value is 0x00BBGGRR.
    QColor c = QApplication::palette().color(QPalette::WindowText);
    setDefaultViewerColour(static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
                           static_cast<uint32_t>(c.blue()) << 16);
}

namespace {
// What the settings could not take was noticed before there was a log to say it in.
void writeSettingNotes()
{
    for (const std::string &note : takeSettingNotes())
        logLine(note);
}
} // namespace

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
        // Only a failed fdopen arrives here with an open descriptor; after a success fclose
        // releases it.
        if (fd >= 0)
            ::close(fd);
    }
    initConsoleOutput();
    if (!settings.dbfile.empty())
        logLine("Unable to create debug log " + settings.dbfile);
    writeSettingNotes();
}

void closeDebugLog()
{
    if (!logFile)
        return;
    // The sink writes through logFile, so it is taken out before the stream is closed.
    setLogSink(nullptr);
    std::fclose(logFile);
    logFile = nullptr;
}
