/*
 * Fills a request for the common file dialog from the caller's file name and pattern, and turns
 * the chosen path back into both. The same splitting serves both ways, before the dialog and after
 * it. The caller's strings are written only after a successful choice.
 */
#include "ui/file_dialog.h"

#include "core/text.h"
#include "platform/win/common_dialogs.h"
#include "platform/win/window.h"

namespace {
void splitPath(const std::string &path, std::string &dir, std::string &name)
{
    // The directory keeps its closing slash, so dir + name gives the path back: "a/b.txt" splits
    // into "a/" and "b.txt".
    size_t slash = path.rfind('/');
    dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string extensionOf(const std::string &name)
{
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}
} // namespace

bool chooseFile(std::string &fileName, std::string &pattern, const std::string &filter, bool open)
{
    FileDialogRequest r;
    r.save = !open;
    std::string dir, name;
    splitPath(fileName.empty() ? pattern : fileName, dir, name);
    r.directory = dir;
    r.file = name;
    r.filter = filter;
    r.filterIndex = 1;
    std::string patternDir, patternName;
    splitPath(pattern, patternDir, patternName);
    std::string ext = extensionOf(patternName);
    // A wildcard is no extension to add to a typed name.
    if (ext.size() > 1 && ext.find_first_of("*?") == std::string::npos)
        r.defaultExtension = ext.substr(1, 3);
    r.fileMustExist = true;
    r.maxPath = 255;
    if (!getFileName(activeWindow(), r))
        return false;
    std::string chosenDir, chosenName;
    splitPath(r.chosen, chosenDir, chosenName);
    pattern = cutText(chosenDir + "*" + extensionOf(chosenName));
    fileName = cutText(r.chosen);
    return true;
}
