// The folder scanner on arbitrary bytes: the messages it finds lie one after another, each opened
// by a separator at a line start, and a copy of the live ones scans back to the same messages.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "mail/folder_scan.h"
#include "mail/message_copy.h"

namespace {

// Gathers the messages of one pass. The title is filled by start, before the first message is
// asked for.
std::vector<ScannedMessage> scanAll(const std::string &bytes, std::string &title)
{
    LineReader in(LineEnds::any, 64);
    in.openMemory(bytes);
    FolderScanner scanner(in);
    scanner.start(title);
    std::vector<ScannedMessage> all;
    ScannedMessage m;
    while (scanner.next(m))
        all.push_back(m);
    return all;
}

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string bytes(reinterpret_cast<const char *>(data), size);
    std::string title;
    std::vector<ScannedMessage> all = scanAll(bytes, title);
    for (size_t i = 0; i < all.size(); ++i) {
        const ScannedMessage &m = all[i];
        // No message is empty or reaches past the input.
        check(m.startOffset < m.endOffset && m.endOffset <= int64_t(size));
        // Text before the first message is allowed, but from then on no byte lies between two
        // messages.
        check(i == 0 || all[i - 1].endOffset == m.startOffset);
        check(bytes.compare(size_t(m.startOffset), 5, "From ") == 0);
        // Offset 0 is tested first, since there is no byte before it to look at.
        check(m.startOffset == 0 || bytes[m.startOffset - 1] == '\n' || bytes[m.startOffset - 1] == '\r');
        // A negative offset means the message has no status line; otherwise it lies after the
        // separator, so never at the start itself.
        check(m.statusOffset < 0 || (m.statusOffset > m.startOffset && m.statusOffset < m.endOffset));
        check(m.from.size() <= 255 && m.subject.size() <= 255 && m.date.size() <= 255);
    }

    int fd = memfd_create("folder", 0);
    if (fd < 0)
        return 0;
    check(write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()));
    // The copy opens with a title line, so offsets differ from the input's and only the fields are
    // compared below.
    std::string copy = "/title x\r\n";
    MessageCopy copier(fd, [&copy](std::string_view b) { copy.append(b); });
    // These point into all, which must not change from here on.
    std::vector<const ScannedMessage *> live;
    for (const ScannedMessage &m : all)
        if (!m.deleted) {
            copier.add(m);
            live.push_back(&m);
        }
    check(copier.finish());
    close(fd);

    std::vector<ScannedMessage> again = scanAll(copy, title);
    // A last message that is its separator line alone is not listed once nothing follows it.
    size_t expected = live.size();
    // Just one message may be missing, and testing expected first keeps the subtraction from
    // wrapping and back() off an empty list.
    if (expected && again.size() == expected - 1) {
        const ScannedMessage &last = *live.back();
        std::string_view rest(bytes.data() + last.startOffset, size_t(last.endOffset - last.startOffset));
        size_t end = rest.find_first_of("\r\n");
        // Only line ends may follow the first line: "From a\r\n" has end at 6 and passes, while
        // "From a\r\nx" traps on the x.
        check(end == std::string_view::npos || rest.find_first_not_of("\r\n", end) == std::string_view::npos ||
              (rest.size() > end + 1 && rest[end] == '\r' && rest[end + 1] == '\n' && rest.size() == end + 2));
        expected = again.size();
    }
    check(again.size() == expected);
    for (size_t i = 0; i < expected; ++i) {
        const ScannedMessage &a = *live[i], &b = again[i];
        check(a.from == b.from && a.subject == b.subject && a.date == b.date && !b.deleted);
        // A message without a status line but with edits gains one in the copy, which reads back
        // as 'N'; any other keeps its status.
        bool added = a.statusOffset < 0 && !a.edits.empty();
        check(b.status == (added ? 'N' : a.status));
        check(b.edits.empty() || (b.edits.size() == 1 && b.statusOffset >= 0));
    }
    return 0;
}
