#pragma once
// The copy of what was just sent, taken from its log file (news.log, mail.log) into the folder of
// outgoing messages, which is created when it is missing.

#include <string>

class MailStore;

// Warning boxes under the caption say what went wrong; false then. The sender name is the
// fullname setting and the separator carries no date. A failed append is told with saveError,
// when given.
bool keepOutgoingCopy(MailStore &store, const std::string &folderTitle, const std::string &logPath,
                      const std::string &caption, const std::string &saveError = {});
