#pragma once
// Rewritten files (NEWS.PRM, NEWS.INI, NEWS.GRP) are written under a temporary name in the same
// directory, with the same base name and the extension ".$$$", and take the real name only after
// a complete write, flushed and synced to the disk. A failed write leaves the old file untouched.
// A large file is handed to the disk in steps while it is written, so that the sync at the end
// has little left to wait for.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class ReplacedFile {
public:
    ReplacedFile() = default;
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile &) = delete;
    ReplacedFile &operator=(const ReplacedFile &) = delete;

    // Creates the temporary file afresh (a leftover one, or a link in its place, is removed
    // first). A private file gets mode 0600 whatever the umask: it holds secrets.
    bool create(const std::string &path, bool privateFile = false);
    void write(std::string_view text);  // buffered; a failure is remembered
    bool ok() const { return fd >= 0 && !failed; }
    // Flushes, syncs, closes and renames; on any failure erases the temporary file and gives false.
    // A step given runs once the temporary file is safely on the disk, right before the rename;
    // when it fails nothing is renamed.
    bool commit(const std::function<bool()> &beforeRename = nullptr);
    // Whether the last commit got as far as the rename and the rename failed.
    bool renameFailed() const { return lastRenameFailed; }
    void abandon();

private:
    bool flush();
    bool put(const void *data, size_t n);  // straight to the file

    int fd = -1;
    int64_t written = 0, handedOn = 0;  // bytes in the file, and how many of them went to the disk
    bool failed = false, lastRenameFailed = false;
    std::string path, temp;
    char buffer[4096];
    size_t used = 0;
};

// Writes every byte, again after an interrupted or partial write; false on an error.
bool writeAll(int fd, const void *data, size_t n);
// Once a few megabytes more than `handedOn` are written, asks the disk to start writing them and
// gives the new mark; the sync that ends a large write then has little left to wait for.
int64_t startWriteBack(int fd, int64_t handedOn, int64_t written);
// Syncs the directory that holds the path, so that a new name in it is on the disk too.
void syncParentDirectory(const std::string &path);
// The end of every write under a temporary name: when `good`, syncs and closes `fd`, then gives
// the file its name with `rename` (false: the name was not taken); on any failure the temporary
// file is erased. A new name is made durable with its directory. Leaves `fd` at -1.
bool finishTemporary(int &fd, bool good, const std::string &temp, const std::string &path,
                     const std::function<bool()> &rename);
// Closes and erases a temporary file that is not to be kept (nothing when `fd` is -1).
void discardTemporary(int &fd, const std::string &temp);

// NEWS.INI -> NEWS.$$$; a file that already has the extension gets a temporary file of its own.
std::string temporaryPathFor(const std::string &path);
