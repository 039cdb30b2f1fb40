#include "news/message_id.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/settings.h"
#include "core/text.h"
#include "news/header_value.h"
#include "platform/win/base/tick_count.h"

namespace {

// The descriptor closes on every path out.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

int32_t firstNumber(int fd)
{
    char buffer[64];
    ssize_t n;
    do
        n = ::pread(fd, buffer, sizeof buffer, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return 0;
    std::string text(buffer, size_t(n));
    text = text.substr(0, text.find_first_of("\r\n"));
    return int32_t(takeInteger(text));
}

bool rewrite(int fd, const std::string &line)
{
    // The new text is written over the old one before the file is cut to its length: the counter
    // grows, so the new text is never shorter than the number it replaces, and the file never
    // passes through an empty or shortened state on the way.
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::pwrite(fd, line.data() + done, line.size() - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    // No sync: the number only has to outlive the program, and the identifier's seed differs
    // anyway after a restart of the machine.
    return ::ftruncate(fd, off_t(line.size())) == 0;
}

} // namespace

int32_t nextMessageNumber(const std::string &counterPath)
{
    Descriptor file;
    file.fd = ::open(counterPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (file.fd < 0) {
        // Not writable: read what is there, if anything, and keep nothing.
        Descriptor reading;
        reading.fd = ::open(counterPath.c_str(), O_RDONLY | O_CLOEXEC);
        return int32_t(uint32_t(reading.fd >= 0 ? firstNumber(reading.fd) : 0) + 1u);
    }
    int locked;
    do
        locked = ::flock(file.fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    // The counter is a 32-bit signed number: past its largest value it wraps.
    int32_t number = int32_t(uint32_t(firstNumber(file.fd)) + 1u);
    rewrite(file.fd, decimalText(number) + "\r\n");
    return number;  // the lock goes with the descriptor
}

std::string formatMessageId(const std::string &user, int32_t number, uint32_t seed, const std::string &site)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex(8, '0');
    for (int i = 7; i >= 0; --i, seed >>= 4)
        hex[size_t(i)] = digits[seed & 15];
    return "<" + user + "." + decimalText(number) + "." + hex + "@" + site + ">";
}

std::string newMessageId(uint32_t seed)
{
    int32_t number = nextMessageNumber(settings.mailDirectory + messageIdFileName);
    if (seed == 0)
        seed = getTickCount();
    return formatMessageId(oneLineValue(settings.user), number, seed, oneLineValue(settings.site));
}
