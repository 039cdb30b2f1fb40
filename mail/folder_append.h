#pragma once
// Appending to a folder file. What is appended is on the disk before the append is reported done,
// and an append that fails leaves the file as it was: it is cut back to its old length. The new
// bytes always begin a line, also after a file whose last line has no line end.

#include <cstdint>
#include <string>
#include <string_view>

class FolderAppend {
public:
    FolderAppend() = default;
    ~FolderAppend() { abandon(); }
    FolderAppend(const FolderAppend &) = delete;
    FolderAppend &operator=(const FolderAppend &) = delete;

    bool open(const std::string &path);
    void write(std::string_view text);  // buffered; a failure is remembered
    bool ok() const { return fd >= 0 && !failed; }
    // The file offset that the next byte written will have.
    int64_t offset() const { return written + int64_t(buffer.size()); }
    // Writes out, syncs and closes; on a failure cuts the file back and gives false. Without
    // sync the bytes may still be on their way to the disk: the caller flushes them with
    // syncFile before it counts on them.
    bool commit(bool sync = true);
    // Forces what was written to a file onto the disk.
    static bool syncFile(const std::string &path);
    // Cuts the file back to its old length and closes it.
    void abandon();

private:
    bool flush();

    int fd = -1;
    bool failed = false;
    int64_t oldSize = 0, written = 0;
    std::string buffer;
};
