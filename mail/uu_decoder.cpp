#include "mail/uu_decoder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool startsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

// Lower-case letters and "{|}~" (and every byte above them) never occur in encoded data.
bool hasTextCharacter(std::string_view line)
{
    // No early exit: the loop runs over every line of the data and is vectorised as it stands.
    unsigned char highest = 0;
    for (char c : line)
        highest = std::max(highest, static_cast<unsigned char>(c));
    return highest > 96;
}

inline unsigned sixBits(char c) { return (static_cast<unsigned char>(c) - 32) & 63; }

bool safeCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '+' || c == '.';
}

} // namespace

std::string uuSafeFileName(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // Whatever directory the sender's system wrote, with either separator or a drive.
    size_t cut = text.find_last_of("/\\:");
    if (cut != std::string_view::npos)
        text.remove_prefix(cut + 1);
    while (!text.empty() && text.front() == '.')
        text.remove_prefix(1);
    size_t dot = text.rfind('.');
    std::string_view name = text.substr(0, dot), extension;
    if (dot != std::string_view::npos)
        extension = text.substr(dot + 1, 3);
    name = name.substr(0, 8);
    while (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    std::string result(name);
    if (!extension.empty())
        result += '.' + std::string(extension);
    if (name.empty())
        return {};
    for (char &c : result)
        if (!safeCharacter(c))
            c = '_';
    return result;
}

bool isUuDataLine(std::string_view line)
{
    if (line.empty() || hasTextCharacter(line))
        return false;
    for (char c : line)
        if (static_cast<unsigned char>(c) < 32)
            return false;
    size_t n = sixBits(line[0]);
    size_t want = 1 + 4 * ((n + 2) / 3);
    return line.size() >= want && line.size() <= want + 2;
}

void UuDecoder::start(const std::string &dir)
{
    out.abandon();
    replace = false;
    state = 0;
    sawBegin = false;
    fileName.clear();
    errorText.clear();
    directory = dir;
    if (directory.empty() || directory.back() != '/')
        directory += '/';
    if (directory.front() != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd)) {
            std::string base = cwd;
            if (base.back() != '/')
                base += '/';
            directory = base + (directory == "./" ? "" : directory);
        }
    }
}

void UuDecoder::feedLine(std::string_view line)
{
    if (!errorText.empty())
        return;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (state == 5) {
        if (line.empty() || hasTextCharacter(line))
            return;
        state = 1;
    }
    switch (state) {
    case 0:
        if (startsWith(line, "BEGIN"))
            sawBegin = true;
        else if (startsWith(line, "begin "))
            beginFile(line.substr(6));
        break;
    case 1:
        // A data line of 37 bytes may begin with "END"; a marker never has a data line's shape.
        if (startsWith(line, "END") && !isUuDataLine(line)) {
            state = 3;
            if (!sawBegin)
                setError("END not expected");
        } else if (line == "end") {
            setError("\"end\" out of sequence");
            state = 6;
        } else if (line.empty() || line == "--" || line == "-- " || hasTextCharacter(line)) {
            state = 4;
        } else {
            dataLine(line);
        }
        break;
    case 2:
        if (line == "end")
            state = 6;
        else
            setError("missing \"end\" line");
        break;
    case 3:
        if (startsWith(line, "BEGIN"))
            state = 1;
        break;
    default:
        break;
    }
}

// "begin", the mode and the name. Only an octal mode makes it a "begin" line: text that merely
// starts with the word ("begin with ...") is passed over.
void UuDecoder::beginFile(std::string_view rest)
{
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '7')
        ++digits;
    if (digits == 0 || digits > 6 || digits == rest.size() || rest[digits] != ' ')
        return;
    rest.remove_prefix(digits);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    state = 1;
    fileName = uuSafeFileName(rest);
    if (fileName.empty()) {
        setError("I/O error on create");
        return;
    }
    // Never through a link, into a device or over a directory; an ordinary file only when the
    // user agrees.
    struct stat st{};
    if (::lstat(outputPath().c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            setError("I/O error on create");
            return;
        }
        if (!mayReplace || !mayReplace(outputPath())) {
            setError("file already exists");
            return;
        }
        replace = true;
    }
    if (!out.create(directory))
        setError("I/O error on create");
}

void UuDecoder::dataLine(std::string_view line)
{
    size_t n = sixBits(line[0]);
    if (n == 0) {
        state = 2;
        return;
    }
    size_t groups = (n + 2) / 3;
    // A short line (trailing blanks lost on the way) is read as if padded with grave accents.
    char padded[1 + 4 * 22];
    const char *c = line.data() + 1;
    if (line.size() < 1 + 4 * groups) {
        for (size_t i = 0; i < 4 * groups; ++i)
            padded[i] = i + 1 < line.size() ? line[i + 1] : '`';
        c = padded;
    }
    unsigned char bytes[3 * 22];
    for (size_t g = 0; g < groups; ++g, c += 4) {
        unsigned v0 = sixBits(c[0]), v1 = sixBits(c[1]), v2 = sixBits(c[2]), v3 = sixBits(c[3]);
        bytes[3 * g] = static_cast<unsigned char>(v0 << 2 | v1 >> 4);
        bytes[3 * g + 1] = static_cast<unsigned char>(v1 << 4 | v2 >> 2);
        bytes[3 * g + 2] = static_cast<unsigned char>(v2 << 6 | v3);
    }
    if (!out.write(bytes, n))
        setError("I/O error on write");
}

void UuDecoder::endArticle()
{
    if (state == 1 || state == 4)
        state = 5;
}

void UuDecoder::finish()
{
    if (state == 0 && errorText.empty()) {
        errorText = "unable to decode";
        return;
    }
    if (state != 6)
        setError("Unexpected end of file");
    if (!errorText.empty()) {
        out.abandon();
        return;
    }
    if (!out.commit(outputPath(), replace))
        setError("I/O error on close");
}
