/*
 * Points the console and log sinks at one function and takes the viewer's defaults from Qt's
 * screen and palette, which needs the QApplication to exist first.
 */
#include "ui/startup.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>

#include "core/debug_log.h"
#include "core/settings.h"
#include "platform/win/console_window.h"

void initConsoleOutput()
{
    auto console = [](const std::string &line) { consoleWrite(line); };
    setConsoleSink(console);
    setLogSink(console);
}

void initViewerDefaults()
{
    // 96 stays in use when Qt reports no primary screen.
    int dpi = 96;
    if (QScreen *s = QGuiApplication::primaryScreen())
        dpi = static_cast<int>(s->logicalDotsPerInchY() + 0.5);
    setScreenDpi(dpi);
    // A colour value is 0x00BBGGRR.
    QColor c = QApplication::palette().color(QPalette::WindowText);
    // Red goes in the lowest byte, so pure red becomes 0x000000FF.
    setDefaultViewerColour(static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
                           static_cast<uint32_t>(c.blue()) << 16);
}
