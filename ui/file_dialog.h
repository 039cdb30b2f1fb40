#pragma once
// The common Open / Save As dialog with a remembered directory-and-pattern setting.

#include <string>

// `fileName` and `pattern` are read and written: the dialog starts in the directory of the file
// name (of the pattern when the name is empty) proposing that path's name; on OK the pattern
// becomes the chosen directory + "*" + the chosen extension and the file name the full path.
// `filter` holds description and pattern pairs separated by zero characters. Gives true when a
// file was chosen; Cancel changes nothing.
bool chooseFile(std::string &fileName, std::string &pattern, const std::string &filter, bool open);
