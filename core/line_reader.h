#pragma once
// Reading a text file line by line through large blocks. Bytes are bytes: a NUL or any other
// binary byte is an ordinary character. A last line without a line end is still a line, and an
// empty file has none. Lines may be of any length: callers take them whole, cut, or in pieces.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

enum class LineEnds {
    any,  // CR LF, a lone LF or a lone CR ends a line (the group files)
    lf,   // LF ends a line and a CR right before it is dropped; a lone CR is a character (NEWS.PRM)
};

class LineReader {
public:
    static constexpr size_t defaultBlock = 256 * 1024;

    // The file is read `block` bytes at a time; a small block only makes more reads.
    explicit LineReader(LineEnds ends = LineEnds::any, size_t block = defaultBlock);
    ~LineReader();
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // False when the file cannot be opened; openError() then gives the errno.
    bool open(const std::string &path);
    // Reads the bytes given, which must outlive the reader, as if they were a file.
    void openMemory(std::string_view data);
    void close();
    int openError() const { return openErrno; }

    // True at the end of the file, also after a read error.
    bool atEnd() { return pos == len && !fill(); }
    // A read error ends the file there; the line it cut short is still read.
    bool readError() const { return failed; }

    // Reads a whole line and gives at most its first max characters; the rest is skipped.
    std::string readLine(size_t max = std::string::npos);
    // Copies at most max characters of the current line to dst and gives their number. When
    // the line ends within them (or right after them) its line end is consumed and lineHasMore
    // becomes false. With LineEnds::lf the CR before the LF is part of the piece.
    size_t readPiece(char *dst, size_t max, bool &lineHasMore)
    {
        // Mostly the piece lies in the buffer before the line's end, which is known.
        if (endAt > pos + max && endAt <= len) {
            std::memcpy(dst, buffer + pos, max);
            pos += max;
            lineHasMore = true;
            return max;
        }
        return readPieceAcross(dst, max, lineHasMore);
    }
    // Discards the rest of the current line and its line end.
    void skipLine();

private:
    size_t readPieceAcross(char *dst, size_t max, bool &lineHasMore);
    // The characters of the current line that are in the buffer, from the read position; `ends`
    // tells whether the line ends right after them. Reads on only when none is buffered.
    std::string_view buffered(bool &ends);
    size_t lineEnd();  // the index of the next line end in the buffer, or len
    void endLine();    // consumes the line end at the read position, if there is one
    bool fill();       // reads the next block once the buffer is used up; false at the end

    LineEnds ends;
    size_t block;
    int fd = -1;
    int openErrno = 0;
    const char *memory = nullptr;
    size_t memoryLeft = 0;
    bool failed = false, finished = true;
    std::unique_ptr<char[]> storage;
    char *buffer = nullptr;
    size_t capacity = 0;
    size_t pos = 0, len = 0;
    // The next line end at or after the read position, or len when the buffer holds none: every
    // byte is searched once.
    size_t endAt = 0;
    char small[4096];  // serves when the block cannot be had
};
