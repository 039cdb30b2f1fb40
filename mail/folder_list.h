#pragma once
// The folders of the mail directory, in the order of their titles.

#include <cstdint>
#include <memory>
#include <string>

#include "core/text.h"
#include "platform/win/base/collection.h"

struct MailFolder {
    PString title;
    std::string fileName;  // without the directory
    int deletedCount = 0;  // deleted messages the last scan met
};
using FolderPointer = std::unique_ptr<MailFolder>;
int64_t heapSizeOf(const FolderPointer &folder);

// ASCII letters folded to upper case, then byte by byte; a prefix sorts first.
int compareTitles(std::string_view a, std::string_view b);

class FolderList : public Collection<FolderPointer> {
public:
    // Before the folders with an equal title.
    int insert(FolderPointer folder) override;
    // The first folder whose title equals the text case-insensitively, or -1.
    int find(std::string_view title) const;

private:
    int firstNotBefore(std::string_view title) const;
};
