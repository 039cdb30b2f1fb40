// The uudecoder on arbitrary articles (lines split at LF, articles at form feeds) into a scratch
// directory: it never writes outside it, leaves at most the one named file and no temporary
// file, and a file it reports whole is exactly what it named. The part-marker parser takes the
// same bytes as subjects.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "mail/uu_decoder.h"
#include "mail/uu_part_order.h"

namespace {

const std::string &scratch()
{
    static std::string dir = [] {
        char pattern[] = "/tmp/fuzz_uu.XXXXXX";
        std::string d = ::mkdtemp(pattern) ? pattern : "/tmp";
        static std::string made = d;
        std::atexit([] { ::rmdir(made.c_str()); });
        return d + "/";
    }();
    return dir;
}

std::vector<std::string> emptyOut(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = ::opendir(dir.c_str())) {
        while (dirent *e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..")
                continue;
            names.push_back(n);
            ::unlink((dir + n).c_str());
        }
        ::closedir(d);
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::string &dir = scratch();
    bool agree = size > 0 && (data[0] & 1);

    UuDecoder dec;
    dec.mayReplace = [agree](const std::string &) { return agree; };
    dec.start(dir);
    std::vector<std::string> subjects;
    size_t from = 0;
    while (from <= text.size()) {
        size_t to = text.find_first_of("\n\f", from);
        if (to == std::string_view::npos)
            to = text.size();
        std::string_view line = text.substr(from, to - from);
        dec.feedLine(line);
        subjects.emplace_back(line);
        if (to < text.size() && text[to] == '\f')
            dec.endArticle();
        from = to + 1;
    }
    dec.endArticle();
    dec.finish();

    std::vector<std::string> left = emptyOut(dir);
    if (left.size() > 1)
        __builtin_trap();
    if (dec.errorText.empty() && (left.size() != 1 || left[0] != dec.fileName))
        __builtin_trap();
    if (!left.empty() && left[0] != dec.fileName)
        __builtin_trap();
    if (dec.fileName.find('/') != std::string::npos || (!dec.fileName.empty() && dec.fileName[0] == '.') ||
        dec.fileName.size() > 12)
        __builtin_trap();

    (void)uuPartOrderError(subjects);
    return 0;
}
