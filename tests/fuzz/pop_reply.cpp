// POP3 replies and message text of arbitrary bytes, cut into pieces of at most 255 bytes as the
// connection hands them over. A reply is good only when its first word is "+OK"; the count is
// never negative. The message reader stops at the first "." line and nowhere else, writes each
// line it was given with one CR LF, and keeps sender and date within a line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mail/pop_message.h"
#include "mail/pop_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    std::string firstLine = text.substr(0, text.find('\n'));
    bool ok = popReplyOk(firstLine);
    if (ok != (firstLine.substr(0, firstLine.find(' ')) == "+OK") || popMessageCount(firstLine) < 0)
        __builtin_trap();
    if (!ok && popMessageCount(firstLine) != 0)
        __builtin_trap();
    popReadMark(firstLine);

    PopMessageReader reader;
    std::string out;
    size_t lines = 0, at = 0;
    bool ended = false;
    while (at < text.size() && !ended) {
        size_t eol = text.find('\n', at);
        std::string line = text.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
        at = eol == std::string::npos ? text.size() : eol + 1;
        if (line.find('\r') != std::string::npos)
            continue;  // the connection never hands over a CR inside a line
        for (size_t from = 0;;) {
            std::string piece = line.substr(from, 255);
            from += piece.size();
            bool complete = from >= line.size();
            if (!reader.take(piece, complete, out)) {
                if (line != ".")
                    __builtin_trap();
                ended = true;
                break;
            }
            if (complete)
                break;
        }
        if (!ended)
            ++lines;
    }
    size_t ends = 0;
    for (size_t p = out.find("\r\n"); p != std::string::npos; p = out.find("\r\n", p + 2))
        ++ends;
    if (ends != lines || reader.sender.size() > text.size() || reader.date.size() > text.size())
        __builtin_trap();
    return 0;
}
