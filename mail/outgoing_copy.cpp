/*
 * Finds or creates the titled folder, then appends the log file to it as one message.
 */
#include "mail/outgoing_copy.h"

#include "core/ask.h"
#include "core/line_reader.h"
#include "core/settings.h"
#include "mail/mail_store.h"

bool keepOutgoingCopy(MailStore &store, const std::string &folderTitle, const std::string &logPath,
                      const std::string &caption, const std::string &saveError)
{
    const unsigned warning = MB_OK | MB_ICONEXCLAMATION;
    if (store.findFolder(folderTitle) < 0 && !store.createFolder(folderTitle))
        askUser("Unable to create outgoing folder.", caption, warning);
    // createFolder gives no index, so the folder is looked up again. This lookup decides whether
    // to go on; a failed creation has only shown its warning so far.
    int index = store.findFolder(folderTitle);
    if (index < 0) {
        askUser("Unable to open outgoing folder.", caption, warning);
        return false;
    }
    LineReader log;
    if (!log.open(logPath))
        return false;
    bool ok = store.appendMessageFile(log, settings.fullname, "", *store.folders.at(index)) && !log.readError();
    if (!ok)
        askUser(saveError.empty() ? "Error saving to folder \"" + folderTitle + "\"." : saveError, caption, warning);
    return ok;
}
