#pragma once
// A file as uuencoded text, one line per call, so that the senders can stream it into messages and
// cut it into parts (mail/uu_parts.h).

#include <cstdint>
#include <memory>
#include <string>

class UuEncoder {
public:
    UuEncoder() = default;
    ~UuEncoder();
    UuEncoder(const UuEncoder &) = delete;
    UuEncoder &operator=(const UuEncoder &) = delete;

    // Opens the file; fileName becomes its name without the directory. On failure errorText is
    // "I/O error on open" and there are no lines.
    void open(const std::string &path);
    // The next line: the "begin" line, the data lines, the length-0 line and "end". False once
    // state is 3 (nothing more, or the file never opened).
    bool nextLine(std::string &line);
    // Closes the file unless that has happened; state becomes 3.
    void close();
    // The number of lines nextLine gives: "begin", one per 45 bytes, the length-0 line, "end".
    uint32_t encodedLineCount() const { return uint32_t((size + 44) / 45 + 3); }

    std::string fileName;
    std::string errorText;
    int state = 3;  // 0 "begin" next, 1 data, 2 "end" next, 3 finished

private:
    size_t take(unsigned char *dst, size_t want);  // up to want bytes of the file

    int fd = -1;
    uint64_t size = 0;
    std::unique_ptr<unsigned char[]> buffer;  // read ahead in large blocks
    size_t pos = 0, len = 0;
};

// The characters of one data line for n (0 to 45) bytes; out receives 1 + 4 * ceil(n / 3)
// characters, a blank always written as the grave accent.
void uuEncodeLine(const unsigned char *bytes, size_t n, std::string &out);
