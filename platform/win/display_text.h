#pragma once
// The program's texts are bytes; the screen shows Unicode. Bytes that form valid UTF-8 are shown
// as such, anything else as Windows-1252 (so character 187 is a right guillemet).

#include <QString>
#include <string>

QString toDisplay(const std::string &bytes);
// Text typed by the user back to bytes: Windows-1252 where every character has a code there,
// else UTF-8.
std::string fromDisplay(const QString &text);

// The program's 8-bit character set is Windows-1252: true when every character has a code there.
bool fitsEightBit(const QString &text);
// The index of the first character that has none, or -1.
qsizetype firstBeyondEightBit(const QString &text);
// True when the bytes hold characters beyond ASCII and are valid UTF-8 (shown as UTF-8).
bool isUtf8Text(const std::string &bytes);
