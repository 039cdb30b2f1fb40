#pragma once
// Writing a folder anew without its deleted messages. The folder file stays in place at every
// instant: the new file is written and synced under the ".$$$" name, the folder is linked (or,
// where links are not to be had, copied) to its ".MFB" backup, and one rename puts the new file
// in its place. A failure at any step leaves the folder as it was.

#include <string>
#include <vector>

#include "mail/folder_scan.h"

// The backup's name: the folder's with the extension .MFB (.mfb after a lower-case .mfl).
std::string backupPathFor(const std::string &path);

enum class CompressOutcome { done, failed, renameFailed };

// The title line and then the messages, in the order given, copied from the folder file.
CompressOutcome writeCompressed(const std::string &path, const std::string &title,
                                const std::vector<const ScannedMessage *> &messages);
