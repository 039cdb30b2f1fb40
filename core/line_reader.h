#pragma once
// Reading a text file line by line through large blocks. Bytes are bytes: a NUL or any other
// binary byte is an ordinary character. A last line without a line end is still a line, and an
// empty file has none. Lines may be of any length: callers take them whole, cut, or in pieces.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <cstdint>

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
    // The rest of the current line, without its line end, when the buffer can hold it whole;
    // nothing is consumed (skipLine takes it). False for a longer line.
    bool wholeLine(std::string_view &line);

    // The bytes buffered from the read position on, the next block read when none are: for a
    // caller that finds the line's end itself. Nothing is consumed.
    std::string_view unread()
    {
        if (pos == len)
            fill();
        return {buffer + pos, len - pos};
    }
    // Consumes n bytes of unread() and the line end that the caller found right after them.
    void takeLine(size_t n)
    {
        pos += n;
        endLine();
    }

    // The file offset of the read position.
    int64_t offset() const { return base + int64_t(pos); }
    // Moves the read position to a file offset (the start of a line, for the line tests to hold).
    // A position inside the buffer costs no read. False when the file cannot seek there.
    bool seek(int64_t offset);
    // The line end that finished the last line read or skipped: "\r\n", "\n", "\r", or empty when
    // that line ended the file without one.
    std::string_view lastLineEnd() const;
    // From the start of a line, discards whole lines until one that begins with `prefix` (at most
    // 16 characters), and stops at its start; false when the file ends first. Lines are not
    // split into pieces here, so this is the quick way through text that only ends at such a line.
    bool skipToLineStarting(std::string_view prefix);

private:
    size_t readPieceAcross(char *dst, size_t max, bool &lineHasMore);
    // The characters of the current line that are in the buffer, from the read position; `ends`
    // tells whether the line ends right after them. Reads on only when none is buffered.
    std::string_view buffered(bool &ends);
    size_t lineEnd();  // the index of the next line end in the buffer, or len
    void endLine();    // consumes the line end at the read position, if there is one
    bool fill();       // reads the next block once the buffer is used up; false at the end
    bool fillKeeping(); // reads on after the unread bytes, which move to the front; false at the end
    size_t readInto(char *dst, size_t want);

    LineEnds ends;
    size_t block;
    int fd = -1;
    int openErrno = 0;
    const char *memory = nullptr, *memoryStart = nullptr;
    size_t memoryLeft = 0, memorySize = 0;
    int64_t base = 0;      // the file offset of buffer[0]
    uint8_t lastEnd = 0;   // 0 none, 1 LF, 2 CR, 3 CR LF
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
