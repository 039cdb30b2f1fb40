#include "platform/win/common_dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "platform/win/display_text.h"
#include "platform/win/event_loop.h"
#include "platform/win/window.h"

namespace {
std::vector<OpenFileDialog> dialogs;
// The path the channel answered an Open dialog with, taken by the dialog's caller.
std::string answeredPath;

// "Text Files\0*.txt\0" becomes "Text Files (*.txt)" filters.
QStringList qtFilters(const std::string &filter)
{
    QStringList out;
    std::vector<std::string> parts;
    std::string cur;
    for (char c : filter) {
        if (c == '\0') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = toDisplay(parts[i + 1]);
        pattern.replace(';', ' ');
        out << toDisplay(parts[i]) + " (" + pattern + ")";
    }
    return out;
}
// Paths are the file system's bytes, not display text: the name of a file must come back as the
// bytes that open it.
QString pathText(const std::string &path) { return QFile::decodeName(QByteArray(path.data(), qsizetype(path.size()))); }
std::string pathBytes(const QString &path)
{
    QByteArray b = QFile::encodeName(path);
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}
} // namespace

bool getFileName(Window *owner, FileDialogRequest &r)
{
    QWidget *parent = owner && owner->widget() ? owner->widget()->window() : nullptr;
    QFileDialog d(parent, r.save ? "Save As" : "Open");
    d.setOption(QFileDialog::DontUseNativeDialog, true);
    d.setOption(QFileDialog::ReadOnly, false);
    // No overwrite question of the toolkit's own: Append chooses an existing file on purpose,
    // and a box the channel cannot see would hang the dialog.
    d.setOption(QFileDialog::DontConfirmOverwrite, true);
    d.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(r.save ? QFileDialog::AnyFile : (r.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
    QStringList filters = qtFilters(r.filter);
    if (!filters.isEmpty()) {
        d.setNameFilters(filters);
        int i = r.filterIndex - 1;
        if (i >= 0 && i < filters.size())
            d.selectNameFilter(filters[i]);
    }
    if (!r.directory.empty())
        d.setDirectory(pathText(r.directory));
    if (!r.defaultExtension.empty())
        d.setDefaultSuffix(toDisplay(r.defaultExtension));
    if (!r.file.empty())
        d.selectFile(pathText(r.file));
    std::string filterText;
    for (const QString &f : filters)
        filterText += (filterText.empty() ? "" : ";;") + fromDisplay(f);
    dialogs.push_back({fromDisplay(d.windowTitle()), r.directory, r.file, filterText, &d});
    int result = runModal(&d, owner);
    dialogs.erase(std::remove_if(dialogs.begin(), dialogs.end(), [&](const OpenFileDialog &o) { return o.dialog == &d; }),
                  dialogs.end());
    std::string answer = std::exchange(answeredPath, std::string());
    if (result != QDialog::Accepted || (answer.empty() && d.selectedFiles().isEmpty()))
        return false;
    std::string chosen = answer.empty() ? pathBytes(d.selectedFiles().first()) : answer;
    if (chosen.size() > r.maxPath)
        return false;
    r.chosen = chosen;
    return true;
}

const std::vector<OpenFileDialog> &openFileDialogs() { return dialogs; }

bool answerFileDialog(const std::string &path, bool cancel, std::string &error)
{
    if (dialogs.empty()) {
        error = "No file dialog is open.";
        return false;
    }
    QFileDialog *d = dialogs.back().dialog;
    if (cancel) {
        d->reject();
        return true;
    }
    QFileInfo info(pathText(path));
    if (d->fileMode() == QFileDialog::ExistingFile && !info.isFile()) {
        error = "The file does not exist.";
        return false;
    }
    // The path as a user types it into the name field. The dialog's own accept would judge the
    // name against its directory listing, which fills in the background and may not hold the
    // file yet: the checks a user meets are the ones above.
    d->selectFile(pathText(path));
    if (d->fileMode() == QFileDialog::ExistingFile) {
        answeredPath = pathBytes(info.absoluteFilePath());
        static_cast<QDialog *>(d)->done(QDialog::Accepted);
    } else {
        // As a user types it: the whole path into the name field, which selectFile leaves alone
        // while it has the focus (a proposed "*.*" would stay there otherwise).
        if (auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(pathText(path));
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
    }
    return true;
}
