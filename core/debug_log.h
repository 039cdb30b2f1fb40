#pragma once
// The debug log: a text stream that is the `dbfile` file or else the console window. Start-up
// chooses the stream; everything else writes lines.

#include <functional>
#include <string>

// Writes one whole line to the log (error and warning messages: always).
void logLine(const std::string &line);

// Protocol lines and traces: written only while `protocolLogOn` is set.
void protocolLog(const std::string &line);

// Where the lines go. Default: standard error. Start-up installs the file or the console window.
void setLogSink(std::function<void(const std::string &)> sink);
