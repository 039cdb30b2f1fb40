#include "net/services/resolver.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "core/settings.h"
#include "net/network_config.h"
#include "net/network_poll.h"
#include "platform/win/base/activity_wait.h"
#include "platform/win/base/tick_count.h"

namespace {

IpAddress blockingLookup(const std::string &name)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
        return 0;
    IpAddress address = 0;
    for (addrinfo *a = found; a; a = a->ai_next)
        if (a->ai_family == AF_INET) {
            std::memcpy(&address, &reinterpret_cast<sockaddr_in *>(a->ai_addr)->sin_addr, 4);
            break;
        }
    ::freeaddrinfo(found);
    return address;
}

// One look-up on a thread of its own, shared with the waiter; the thread signals the eventfd when
// the answer is in. A waiter that gives up leaves the state to the thread.
struct PendingLookup {
    std::mutex lock;
    bool done = false;
    IpAddress address = 0;
    int wakeFd = -1;
    ~PendingLookup()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
};

constexpr uint16_t lookupTimeoutSeconds = 30;

// The host's resolver blocks for as long as its name servers take; it runs aside so that the wait
// polls the network and pumps messages like every other wait, and ends after 30 seconds.
IpAddress lookupName(const std::string &name)
{
    if (name.empty() || name.size() > 255)
        return 0;
    auto pending = std::make_shared<PendingLookup>();
    pending->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (pending->wakeFd < 0)
        return blockingLookup(name);
    try {
        std::thread([pending, name] {
            IpAddress a = blockingLookup(name);
            std::lock_guard<std::mutex> g(pending->lock);
            pending->address = a;
            pending->done = true;
            uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(pending->wakeFd, &one, sizeof one);
        }).detach();
    } catch (const std::system_error &) {
        return blockingLookup(name);
    }
    uint32_t deadline = getTickCount() + 1000u * lookupTimeoutSeconds;
    for (;;) {
        {
            std::lock_guard<std::mutex> g(pending->lock);
            if (pending->done)
                return pending->address;
        }
        if (deadlinePassed(deadline))
            return 0;
        networkPoll();
        waitForActivity(deadline, pending->wakeFd);
    }
}

// A name ending in "." is asked alone; otherwise each domain suffix in turn, then the bare name.
IpAddress resolveName(const std::string &name)
{
    if (!name.empty() && name.back() == '.')
        return lookupName(name.substr(0, name.size() - 1));
    std::string suffixes = netSettings.domain;
    std::replace(suffixes.begin(), suffixes.end(), ',', ' ');
    size_t at = 0;
    while ((at = suffixes.find_first_not_of(' ', at)) != std::string::npos) {
        size_t end = std::min(suffixes.find(' ', at), suffixes.size());
        if (IpAddress a = lookupName(name + "." + suffixes.substr(at, end - at)))
            return a;
        at = end;
    }
    return lookupName(name);
}

} // namespace

void resolveHost(const std::string &hostText, IpAddress &address, uint16_t &port)
{
    size_t at = 0;
    if (!hostText.empty() && hostText[0] >= '0' && hostText[0] <= '9') {
        address = parseDotted(hostText, &at);
    } else {
        at = std::min(hostText.find(':'), hostText.size());
        address = resolveName(hostText.substr(0, at));
    }
    if (at < hostText.size() && hostText[at] == ':') {
        unsigned long value = 0;
        size_t i = at + 1;
        while (i < hostText.size() && hostText[i] >= '0' && hostText[i] <= '9' && value <= 65535)
            value = value * 10 + unsigned(hostText[i++] - '0');
        if (i > at + 1 && value >= 1 && value <= 65535)
            port = static_cast<uint16_t>(value);
    }
}
