#pragma once
// The common Open and Save As dialogs.

#include <string>
#include <vector>

class Window;

struct FileDialogRequest {
    bool save = false;
    std::string directory;         // where the dialog starts
    std::string file;              // proposed name (may be a pattern such as "*.txt")
    std::string filter;            // description and pattern pairs separated by zero characters
    int filterIndex = 1;
    std::string defaultExtension;  // without the dot
    bool fileMustExist = true;
    size_t maxPath = 255;          // the file buffer less its terminator
    std::string chosen;            // the full path on success
};

// Modal, owned by `owner`. True when the user chose a file.
bool getFileName(Window *owner, FileDialogRequest &request);

// The open dialog as the automation channel reads it: title, directory, file, filter.
struct OpenFileDialog {
    std::string title, directory, file, filter;
    class QFileDialog *dialog;
};
const std::vector<OpenFileDialog> &openFileDialogs();
// Answers the innermost open file dialog: a path chooses it, empty cancels. False when none is
// open or the path is not acceptable for it.
bool answerFileDialog(const std::string &path, bool cancel, std::string &error);
