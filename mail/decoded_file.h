#pragma once
// The output of a decoding: written under a temporary name of its own in the target directory
// and given its real name only once it is complete, so a failure never leaves half a file and
// never harms a file that already had the name.

#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

class DecodedFile {
public:
    DecodedFile() = default;
    ~DecodedFile() { abandon(); }
    DecodedFile(const DecodedFile &) = delete;
    DecodedFile &operator=(const DecodedFile &) = delete;

    // Creates a new temporary file in the directory (which ends in '/').
    bool create(const std::string &directory);
    bool isOpen() const { return fd >= 0; }
    // Buffered; false once a write has failed.
    bool write(const unsigned char *bytes, size_t n);
    // Writes out, syncs and closes the file, then gives it the path: over an existing file only
    // when replace is true. On any failure the temporary file is removed and false returned.
    bool commit(const std::string &path, bool replace);
    // Closes and removes the temporary file.
    void abandon();

private:
    bool flush();

    int fd = -1;
    bool failed = false;
    std::string temp;
    std::unique_ptr<unsigned char[]> buffer;
    size_t used = 0;
    off_t written = 0, handedOn = 0;  // bytes written, and those already handed to the disk
};
