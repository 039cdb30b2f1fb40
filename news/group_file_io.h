#pragma once
// Buffered reading of the group files (NEWS.INI, NEWS.GRP). Lines end in CR LF, a
// lone LF or a lone CR; a last line without a line end is still a line.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/replaced_file.h"

class BufferedReader {
public:
    BufferedReader() = default;
    ~BufferedReader();
    BufferedReader(const BufferedReader &) = delete;
    BufferedReader &operator=(const BufferedReader &) = delete;

    bool open(const std::string &path);     // false when the file cannot be opened
    void openMemory(std::string_view data); // reads the bytes given (they must outlive the reader)
    void close();

    // True at the end of the file, also after a read error.
    bool atEnd() { return peek() < 0; }
    bool readError() const { return failed; }

    // Appends at most max characters of the current line to out. When the line ends within them,
    // its line end is consumed and lineHasMore becomes false.
    void readPiece(std::string &out, size_t max, bool &lineHasMore);
    // The same into dst; gives the number of characters stored.
    size_t readPiece(char *dst, size_t max, bool &lineHasMore);
    // Reads a whole line and keeps at most its first max characters.
    std::string readLine(size_t max);
    // Discards the rest of the current line and its line end.
    void skipLine();

private:
    int peek()
    {
        if (pos < len)
            return static_cast<unsigned char>(buffer[pos]);
        return fill() ? static_cast<unsigned char>(buffer[pos]) : -1;
    }
    bool fill();
    bool endOfLine(int c);  // consumes the line end starting with c when it is one

    int fd = -1;
    const char *memory = nullptr;
    size_t memoryLeft = 0;
    bool failed = false;
    bool finished = false;
    // A file is read in large blocks, which keeps the system calls few; bytes in memory are
    // copied in small pieces into the buffer kept inside the reader.
    static constexpr size_t fileBlock = 256 * 1024;
    char small[4096];
    std::unique_ptr<char[]> large;
    char *buffer = small;
    size_t bufferSize = sizeof small;
    size_t pos = 0, len = 0;
};
