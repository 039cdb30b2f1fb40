/*
 * Keeps folders sorted by title, ignoring ASCII case, so that insertion and lookup share one
 * binary search. Both rest on the list staying in compareTitles order: a title changed in place
 * could make find miss its folder.
 */
#include "mail/folder_list.h"

int64_t heapSizeOf(const FolderPointer &folder)
{
    int64_t size = sizeof(MailFolder) + int64_t(sizeof(FolderPointer));
    // Strings of up to 15 characters are counted as lying inside the object; a longer one adds its
    // capacity and the closing null.
    if (folder && folder->title.size() > 15)
        size += int64_t(folder->title.capacity()) + 1;
    if (folder && folder->fileName.size() > 15)
        size += int64_t(folder->fileName.capacity()) + 1;
    return size;
}

int compareTitles(std::string_view a, std::string_view b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // Equal so far, so the length decides: "Mail" against "MAILBOX" gives -1.
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

int FolderList::firstNotBefore(std::string_view title) const
{
    int low = 0, high = count();
    while (low < high) {
        int mid = (low + high) / 2;
        if (compareTitles(items[mid]->title, title) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

int FolderList::insert(FolderPointer folder)
{
    int at = firstNotBefore(folder->title);
    return atInsert(at, std::move(folder));
}

int FolderList::find(std::string_view title) const
{
    int at = firstNotBefore(title);
    return at < count() && compareTitles(items[at]->title, title) == 0 ? at : -1;
}
