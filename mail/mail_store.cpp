/*
 * Keeps the folder list, the open folder's items and the current item in step with the folder
 * files. Selecting a folder only records it; a scan then reads its file and fills the items, whose
 * offsets later lead status changes, copies and compression back to the messages. The current
 * folder and item are each held as a pointer and an index, so code that inserts or removes entries
 * has to correct both. New messages are written through FolderAppend and count as stored once its
 * commit succeeds.
 */
#include "mail/mail_store.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ask.h"
#include "core/replaced_file.h"
#include "core/status.h"
#include "mail/folder_append.h"
#include "mail/folder_compress.h"
#include "mail/message_copy.h"
#include "news/calendar.h"
#include "platform/win/base/heap_budget.h"

std::string separatorLine(const std::string &senderName, const std::string &date)
{
    return "From " + firstWord(senderName) + " " + date;
}

MailStore::MailStore(std::string dir) : mailDirectory(std::move(dir)), names(std::random_device{}()) {}

namespace {

bool endsInFolderExtension(const std::string &name)
{
    // For a shorter name the subtraction below would wrap around and substr would throw.
    if (name.size() < 4)
        return false;
    return lowerCase(name.substr(name.size() - 4)) == ".mfl";
}

// Line ends in a title would put lines of its own into the folder file.
std::string titleText(const std::string &title)
{
    std::string t = cutText(title, 80);
    std::replace(t.begin(), t.end(), '\r', ' ');
    std::replace(t.begin(), t.end(), '\n', ' ');
    return t;
}

} // namespace

// Adds to the list without emptying it first. A directory that cannot be opened leaves the list as
// it was.
void MailStore::loadFolders()
{
    DIR *dir = ::opendir(mailDirectory.empty() ? "." : mailDirectory.c_str());
    if (!dir)
        return;
    bool adding = true, stopped = false;
    while (struct dirent *e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (!endsInFolderExtension(name))
            continue;
        struct stat st{};
        if (::stat((mailDirectory + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !adding)
            continue;
        std::string title;
        // A file without a readable title is still listed, under its file name in brackets, so the
        // user can reach it.
        if (!readFolderTitle(mailDirectory + name, title))
            title = "[" + name + "]";
        auto folder = std::make_unique<MailFolder>();
        folder->title = cutText(title);
        folder->fileName = name;
        // A negative index means the list refused the folder. When memory merely runs low, the
        // folder just added stays and the ones after it are skipped.
        if (folders.insert(std::move(folder)) < 0) {
            folders.overflowed = false;
            adding = false;
            stopped = true;
        } else if (lowMemory()) {
            adding = false;
            stopped = true;
        }
    }
    ::closedir(dir);
    if (stopped)
        showError("Memory low - unable to load all folders");
}

// The file is created, written and flushed before the list learns of the folder; after a failed
// write the file is unlinked again and no entry is made.
bool MailStore::createFolder(const std::string &rawTitle)
{
    std::string title = titleText(rawTitle);
    std::string name;
    int fd = -1;
    for (int tries = 0; tries < 4 * 65535 && fd < 0; ++tries) {
        // The number runs from 0 to 65534 and is written as two hex bytes: 418 gives the bytes 1
        // and 162.
        unsigned n = names() % 65535;
        name = "MAIL" + hexByte(uint8_t(n >> 8)) + hexByte(uint8_t(n)) + ".MFL";
        // O_EXCL makes the open fail when the name is taken, so an existing folder file is not
        // overwritten. That case alone is worth another draw; other errors end the attempt.
        fd = ::open((mailDirectory + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    std::string line = "/title " + title + "\r\n";
    bool written = writeAll(fd, line.data(), line.size()) && ::fsync(fd) == 0;
    // The close comes first in the expression so that it runs after a failed write too, and its
    // own error counts as a failed write.
    written = ::close(fd) == 0 && written;
    if (!written) {
        ::unlink((mailDirectory + name).c_str());
        return false;
    }
    auto folder = std::make_unique<MailFolder>();
    folder->title = title;
    folder->fileName = name;
    int at = folders.insert(std::move(folder));
    if (at < 0) {
        folders.overflowed = false;
        showError("Low memory - unable to create folder");
        return false;
    }
    // The entry fitted but used up the reserve, so it is taken out again before the current index
    // is adjusted or folderCreated is told.
    if (lowMemory()) {
        folders.atFree(at);
        showError("Low memory - unable to create folder");
        return false;
    }
    // A folder inserted at or before the open one pushes it back: with index 3 open, a new folder
    // at 2 makes it 4. The pointer needs no change, because the list holds its folders through
    // owning pointers and the folder object itself stays put.
    if (currentFolder && at <= currentFolderIndex)
        ++currentFolderIndex;
    if (folderCreated)
        folderCreated(at);
    return true;
}

void MailStore::closeFolder()
{
    currentFolder = nullptr;
    currentFolderIndex = -1;
    currentItem = nullptr;
    currentItemIndex = -1;
    items.freeAll();
    items.overflowed = false;
    clearArticle(message);
}

// Closes the open folder even when another one is deleted, so no current pointer or index outlives
// the change to the list. The entry goes whether or not the file could be removed; the result
// speaks of the file alone.
bool MailStore::deleteFolder(int index)
{
    if (index < 0 || index >= folders.count())
        return false;
    closeFolder();
    bool erased = ::unlink(pathOf(*folders.at(index)).c_str()) == 0;
    folders.atFree(index);
    return erased;
}

// An index out of range just closes the open folder. The items stay empty until a scan.
void MailStore::selectFolder(int index)
{
    closeFolder();
    if (index >= 0 && index < folders.count()) {
        currentFolder = folders.at(index).get();
        currentFolderIndex = index;
    }
}

bool MailStore::scan(std::vector<ScannedMessage> *messages)
{
    items.freeAll();
    items.overflowed = false;
    currentItem = nullptr;
    currentItemIndex = -1;
    if (!currentFolder)
        return true;
    currentFolder->deletedCount = 0;
    LineReader in(LineEnds::any);
    if (!in.open(pathOf(*currentFolder)))
        return true;
    FolderScanner scanner(in);
    std::string title;
    scanner.start(title);
    startProgress("Scanning");
    bool adding = true, missed = false;
    ScannedMessage m;
    while (scanner.next(m)) {
        if (m.deleted) {
            ++currentFolder->deletedCount;
        } else if (!adding) {
            // Set only when a live message turns up after adding has stopped. If the last live
            // message is the one that brings memory low, it is still listed and nothing was
            // missed.
            missed = true;
        } else {
            MailItem item;
            // The texts go to the item: a compress needs only the extents.
            item.from = std::move(m.from);
            item.subject = std::move(m.subject);
            item.date = std::move(m.date);
            item.startOffset = m.startOffset;
            item.statusOffset = m.statusOffset;
            item.status = m.status;
            item.when = parseHeaderDate(item.date);
            if (items.append(std::move(item)) < 0) {
                items.overflowed = false;
                adding = false;
                missed = true;
            } else {
                if (lowMemory())
                    adding = false;
                // Pushed only after its item went in, so the extents match the items one to one
                // and stay in file order, which the binary search in compressFolder depends on.
                if (messages)
                    messages->push_back(std::move(m));
            }
        }
        progressTick();
    }
    endProgress();
    items.putInOrder();
    if (!adding)
        showError("Memory is low - unable to fully scan folder");
    // A compress copies messages only: it must not run over text it would drop.
    return !missed && scanner.wholeFile() && !in.readError();
}

void MailStore::scanFolder() { scan(nullptr); }

// Rewrites the folder file with its messages in the order the items are listed, which need not be
// their order in the old file. The scan drops the current item, and after a success the items
// still hold offsets into the old file, so the caller has to scan again before using them.
bool MailStore::compressFolder()
{
    if (!currentFolder)
        return true;
    std::vector<ScannedMessage> messages;
    if (!scan(&messages))
        return false;
    startProgress("Compressing mail folder");
    // The messages are in file order; their offsets alone are searched, which stay in the cache.
    std::vector<int64_t> starts;
    starts.reserve(messages.size());
    for (const ScannedMessage &m : messages)
        starts.push_back(m.startOffset);
    // These point into messages, which must not grow from here on.
    std::vector<const ScannedMessage *> order;
    order.reserve(items.count());
    for (const MailItem &item : items) {
        if (item.status == 'D')
            continue;
        // With starts of 40, 900 and 2100, an item at 900 finds position 1 and so takes
        // messages[1].
        auto it = std::lower_bound(starts.begin(), starts.end(), item.startOffset);
        if (it != starts.end() && *it == item.startOffset)
            order.push_back(&messages[size_t(it - starts.begin())]);
    }
    CompressOutcome outcome = writeCompressed(pathOf(*currentFolder), currentFolder->title, order);
    endProgress();
    if (outcome == CompressOutcome::renameFailed)
        showError("unable to rename mail folder");
    return outcome == CompressOutcome::done;
}

void MailStore::scanFolderCompressing()
{
    scanFolder();
    // The division drops the remainder: 10 items give 2, so three deleted messages start a
    // compress and two do not, while with fewer than four items one is enough. The test is made
    // again after a Retry, on the counts of the scan that the failed compress began with.
    while (currentFolder && currentFolder->deletedCount > 0 && items.count() / 4 < currentFolder->deletedCount) {
        if (compressFolder()) {
            scanFolder();
            return;
        }
        if (askUser("Error - unable to compress.", "Compress mail folder", MB_RETRYCANCEL | MB_ICONEXCLAMATION) !=
            IDRETRY)
            return;
    }
}

// The pointer refers into items, so code that changes the list must set it anew, as deleteItem and
// appendMessageLines do. The old text is cleared here and the new one is read by loadItemText.
void MailStore::selectItem(int index)
{
    if (!currentFolder)
        return;
    clearArticle(message);
    if (index >= 0 && index < items.count()) {
        currentItem = &items.at(index);
        currentItemIndex = index;
    } else {
        currentItem = nullptr;
        currentItemIndex = -1;
    }
}

char MailStore::itemStatus(int index) const
{
    return index >= 0 && index < items.count() ? items.at(index).status : '?';
}

// Overwrites a single byte in place, so the file keeps its length and the offsets of the other
// items stay right.
bool MailStore::setItemStatus(int index, char letter)
{
    if (!currentFolder || index < 0 || index >= items.count())
        return false;
    MailItem &item = items.at(index);
    if (item.statusOffset < 0)
        return false;
    int fd = ::open(pathOf(*currentFolder).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The letter goes only where the scan saw a status line long enough to hold it: a file
    // changed since must not get a byte in the middle of a message.
    char line[11];
    // "X-status:" and the blank after it fill positions 0 to 9, which puts the letter at 10. A
    // short read, another header or a line end at that place stops the chain before the write.
    bool good = ::pread(fd, line, sizeof line, item.statusOffset) == ssize_t(sizeof line) &&
                isHeader(std::string_view(line, 10), "x-status:") && line[10] != '\r' && line[10] != '\n' &&
                ::pwrite(fd, &letter, 1, item.statusOffset + 10) == 1 && ::fdatasync(fd) == 0;
    good = ::close(fd) == 0 && good;
    // The item takes the letter only after the flush and the close have succeeded, so the list
    // does not run ahead of the file.
    if (good)
        item.status = letter;
    return good;
}

// An index out of range has nothing to delete and counts as success.
bool MailStore::deleteItem(int index)
{
    if (index < 0 || index >= items.count())
        return true;
    if (items.at(index).statusOffset >= 0 && !setItemStatus(index, 'D'))
        return false;
    items.atFree(index);
    if (currentItemIndex == index) {
        currentItem = nullptr;
        currentItemIndex = -1;
    } else if (currentItemIndex > index) {
        // Removing an earlier item moves the current one down: with item 5 current and item 2
        // removed, it is now item 4, and the pointer is fetched again to match.
        currentItem = &items.at(--currentItemIndex);
    }
    return true;
}

bool MailStore::copyItem(int index, const MailFolder &target)
{
    if (!currentFolder || index < 0 || index >= items.count())
        return false;
    std::string path = pathOf(*currentFolder);
    LineReader in(LineEnds::any, 64 * 1024);
    if (!in.open(path))
        return false;
    FolderScanner scanner(in);
    ScannedMessage m;
    // The scan is repeated for this one message because the item keeps only offsets, while the
    // copy also needs the message's end and its edits.
    if (!scanner.messageAt(items.at(index).startOffset, m) || in.readError())
        return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    FolderAppend out;
    bool good = out.open(pathOf(target));
    if (good) {
        MessageCopy copy(fd, [&out](std::string_view bytes) { out.write(bytes); });
        copy.add(m);
        // finish hands over the range still pending in the copy, so it has to come before the
        // commit.
        good = copy.finish() && out.ok() && out.commit();
    }
    ::close(fd);
    return good;
}

// Streams the source in pieces of at most pstringMax bytes, so a long line is not held whole.
// lineStart tells a piece that begins a line from one that continues it; without it, text in the
// middle of a long line could pass for a header, a separator or the end of the header.
bool MailStore::appendMessageFile(LineReader &source, const std::string &senderName, const std::string &date,
                                  const MailFolder &target, bool sync)
{
    FolderAppend out;
    if (!out.open(pathOf(target)))
        return false;
    out.write(separatorLine(senderName, date) + "\r\n");
    bool header = true, statusSeen = false, lineStart = true;
    char piece[pstringMax];
    while (!source.atEnd()) {
        bool more;
        size_t n = source.readPiece(piece, sizeof piece, more);
        std::string_view p(piece, n);
        if (lineStart && header && n == 0 && !more) {
            // The status line has to go in ahead of the blank line, while the header is still
            // open.
            if (!statusSeen)
                out.write("X-status: N\r\n");
            header = false;
        } else if (lineStart && header && isHeader(p, "x-status:")) {
            statusSeen = true;
            std::string s = paddedStatusLine(p);
            // A new message whose status line has a blank for its letter is stored as 'N'. The
            // piece is emptied afterwards because s already holds it, and the common write below
            // must not repeat it.
            if (s[10] == ' ')
                s[10] = 'N';
            out.write(s);
            p = {};
        } else if (lineStart && isSeparator(p)) {
            // The mark keeps a line of the text that looks like a separator from starting a new
            // message at the next scan.
            out.write(">");
        }
        out.write(p);
        if (!more)
            out.write("\r\n");
        lineStart = !more;
    }
    // A source that could not be read to its end must not be committed as if it were the whole
    // message.
    if (source.readError()) {
        out.abandon();
        return false;
    }
    return out.commit(sync);
}

// Collects the fields of the list item while it writes the lines, so a message added to the open
// folder shows up without a new scan.
bool MailStore::appendMessageLines(const Collection<ArticleLine> &lines, const std::string &senderName,
                                   const std::string &date, const MailFolder *target)
{
    if (!target)
        return true;
    FolderAppend out;
    if (!out.open(pathOf(*target)))
        return false;
    MailItem item;
    // Taken before the separator is written, so it is the offset of that line.
    item.startOffset = out.offset();
    std::string separator = separatorLine(senderName, date);
    // From "From ann Mon Jan 1" the sender becomes "ann" and the date "Mon Jan 1"; From and Date
    // lines in the header replace them below.
    std::string rest = afterFirstWord(separator);
    item.from = takeFirstWord(rest);
    item.date = rest;
    out.write(separator + "\r\n");
    bool header = true;
    for (const ArticleLine &line : lines) {
        const std::string &text = line.text;
        if (header && text.empty()) {
            // No status line has come by the end of the header, so one is added and its offset
            // kept for setItemStatus.
            if (item.statusOffset < 0) {
                item.statusOffset = out.offset();
                item.status = 'N';
                out.write("X-status: N\r\n");
            }
            header = false;
        } else if (header && isHeader(text, "x-status:")) {
            std::string s = paddedStatusLine(text);
            item.statusOffset = out.offset();
            item.status = s[10];
            out.write(s + "\r\n");
            continue;
        } else if (header) {
            if (isHeader(text, "from:"))
                item.from = headerValue(text);
            else if (isHeader(text, "subject:"))
                item.subject = headerValue(text);
            else if (isHeader(text, "date:"))
                item.date = headerValue(text);
        } else if (isSeparator(text)) {
            out.write(">");
        }
        out.write(text);
        out.write("\r\n");
    }
    if (!out.commit())
        return false;
    // Compared by address: only the open folder has its items in memory, and another folder is
    // read when it is scanned.
    if (target != currentFolder)
        return true;
    item.when = parseHeaderDate(item.date);
    int at = items.insert(std::move(item));
    if (at < 0) {
        items.overflowed = false;
        showError("Memory low - unable to add mail item");
        return false;
    }
    // With item 4 current and the new one placed at 2, the current becomes 5. Without a current
    // item the index is -1, below every valid place, and stays so.
    if (currentItemIndex >= at)
        ++currentItemIndex;
    if (currentItemIndex >= 0)
        currentItem = &items.at(currentItemIndex);
    return true;
}
