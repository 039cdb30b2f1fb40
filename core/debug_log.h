#pragma once
// The debug log: a text stream that is the `dbfile` file or else the console window. Start-up
// chooses the stream; everything else writes lines.

#include <functional>
#include <string>

using LogSink = std::function<void(const std::string &)>;

// Writes one whole line to the log (error and warning messages: always).
void logLine(const std::string &line);

// Protocol lines and traces: written only while `protocolLogOn` is set.
void protocolLog(const std::string &line);

// Where the lines go. Default: standard error. Start-up installs the file or the console window.
void setLogSink(LogSink sink);

// The console window's sink, which the GUI installs at start-up; without one the console is
// standard error.
void setConsoleSink(LogSink sink);

// The debug log: the dbfile file, created anew, when it is set and can be created; else the
// console.
void openDebugLog();
void closeDebugLog();
