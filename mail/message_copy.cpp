/*
 * Copies messages from a file to an output callback in large reads. add splits a message at its
 * edits into file ranges and inserted texts; range only notes what is wanted, and the bytes flow
 * once a gap, a text or finish calls readPending, which keeps the output in order.
 */
#include "mail/message_copy.h"

#include <cerrno>
#include <unistd.h>

namespace {
constexpr size_t bufferSize = 1024 * 1024;
}

MessageCopy::MessageCopy(int f, Output o) : fd(f), out(std::move(o)), buffer(new char[bufferSize]) {}

void MessageCopy::add(const ScannedMessage &m)
{
    int64_t at = m.startOffset;
    for (const CopyEdit &e : m.edits) {
        range(at, e.at);
        text(e.text);
        at = e.at;
    }
    range(at, m.endOffset);
    if (!m.endsLine)
        text("\r\n");
}

void MessageCopy::range(int64_t from, int64_t to)
{
    if (from >= to)
        return;
    // Ranges 100 to 200 and 200 to 350 merge into one pending range of 100 to 350; a gap flushes
    // the first.
    if (from != pendingTo || pendingFrom == pendingTo) {
        readPending();
        pendingFrom = from;
    }
    pendingTo = to;
}

void MessageCopy::text(std::string_view t)
{
    readPending();
    if (!failed)
        out(t);
}

bool MessageCopy::readPending()
{
    // The file is read a large block at a time; messages near each other share the block.
    while (!failed && pendingFrom < pendingTo) {
        if (pendingFrom < windowFrom || pendingFrom >= windowTo) {
            ssize_t n = ::pread(fd, buffer.get(), bufferSize, pendingFrom);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failed = true;
                break;
            }
            windowFrom = pendingFrom;
            windowTo = pendingFrom + n;
        }
        int64_t end = pendingTo < windowTo ? pendingTo : windowTo;
        out({buffer.get() + (pendingFrom - windowFrom), size_t(end - pendingFrom)});
        pendingFrom = end;
    }
    // Empties the range after a failure too.
    pendingFrom = pendingTo;
    return !failed;
}

bool MessageCopy::finish() { return readPending(); }
