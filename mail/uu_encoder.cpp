/*
 * Turns a file into uuencoded text, one line per call, without holding the whole file in memory.
 * open sets the state to 0, and nextLine then steps through the "begin" line, the data lines, the
 * length-0 line and "end", drawing 45 bytes at a time from a block buffer. A read error does not
 * make nextLine return false; it is left in errorText, which callers must check as they go.
 */
#include "mail/uu_encoder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t readBlock = 64 * 1024;

// Six bits as a character; zero is the grave accent, never a blank, so that a line survives
// transports that strip trailing blanks.
inline char sixBits(unsigned v) { return v ? char(v + 32) : '`'; }

} // namespace

// The length character holds the true n, which tells a decoder how many padding bytes to drop. The
// single byte 65 gives "!00``": length 1, then the values 16, 16, 0 and 0.
void uuEncodeLine(const unsigned char *bytes, size_t n, std::string &out)
{
    size_t groups = (n + 2) / 3;
    out.resize(1 + 4 * groups);
    char *p = out.data();
    *p++ = sixBits(unsigned(n));
    for (size_t g = 0; g < groups; ++g, bytes += 3) {
        unsigned b0 = bytes[0];
        // The last group may be incomplete; these tests keep the reads within n and supply zeros
        // instead.
        unsigned b1 = 3 * g + 1 < n ? bytes[1] : 0;
        unsigned b2 = 3 * g + 2 < n ? bytes[2] : 0;
        *p++ = sixBits(b0 >> 2);
        *p++ = sixBits(((b0 & 3) << 4) | (b1 >> 4));
        *p++ = sixBits(((b1 & 15) << 2) | (b2 >> 6));
        *p++ = sixBits(b2 & 63);
    }
}

UuEncoder::~UuEncoder() { close(); }

void UuEncoder::open(const std::string &path)
{
    close();
    errorText.clear();
    size = 0;
    pos = len = 0;
    size_t slash = path.rfind('/');
    fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    // The name ends the "begin" line: a line break in it would end the line early.
    for (char &c : fileName)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '_';
    // Must follow close(), which sets the state to 3.
    state = 0;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    // Only a regular file will do, because encodedLineCount relies on the size taken here.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        errorText = "I/O error on open";
        state = 3;
        return;
    }
    size = uint64_t(st.st_size);
    if (!buffer)
        buffer.reset(new unsigned char[readBlock]);
}

size_t UuEncoder::take(unsigned char *dst, size_t want)
{
    size_t got = 0;
    // A single read may give less than asked for, so this repeats until the request is filled; a
    // shorter result means the end of the file or an error.
    while (got < want) {
        if (pos == len) {
            if (fd < 0)
                break;
            ssize_t n = ::read(fd, buffer.get(), readBlock);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n < 0 && errorText.empty())
                    errorText = "I/O error on read";
                break;
            }
            pos = 0;
            len = size_t(n);
        }
        size_t k = want - got < len - pos ? want - got : len - pos;
        for (size_t i = 0; i < k; ++i)
            dst[got + i] = buffer[pos + i];
        pos += k;
        got += k;
    }
    return got;
}

bool UuEncoder::nextLine(std::string &line)
{
    switch (state) {
    case 0:
        line = "begin 640 " + fileName;
        state = 1;
        return true;
    case 1: {
        unsigned char bytes[48] = {};
        size_t n = take(bytes, 45);
        uuEncodeLine(bytes, n, line);
        // With no bytes left, the line just built is the length-0 line. A file of 100 bytes gives
        // data lines of 45, 45 and 10 bytes before it.
        if (n == 0)
            state = 2;
        return true;
    }
    case 2:
        line = "end";
        close();
        return true;
    default:
        return false;
    }
}

void UuEncoder::close()
{
    if (fd >= 0)
        ::close(fd);
    // Makes a second close harmless; the destructor calls it again after "end" has already closed
    // the file.
    fd = -1;
    state = 3;
}
