#include "platform/win/base/activity_wait.h"

#include <algorithm>
#include <mutex>
#include <poll.h>
#include <vector>

#include "platform/win/base/tick_count.h"

namespace {
std::mutex lock;
std::vector<int> &fds()
{
    static std::vector<int> v;
    return v;
}
} // namespace

void registerWakeFd(int fd)
{
    std::lock_guard<std::mutex> g(lock);
    if (std::find(fds().begin(), fds().end(), fd) == fds().end())
        fds().push_back(fd);
}

void unregisterWakeFd(int fd)
{
    std::lock_guard<std::mutex> g(lock);
    fds().erase(std::remove(fds().begin(), fds().end(), fd), fds().end());
}

bool waitForActivity(uint32_t deadline, int extraFd, int sliceMs)
{
    std::vector<pollfd> p;
    {
        std::lock_guard<std::mutex> g(lock);
        for (int fd : fds())
            p.push_back({fd, POLLIN, 0});
    }
    if (extraFd >= 0)
        p.push_back({extraFd, POLLIN, 0});
    int timeout = static_cast<int>(std::min<uint32_t>(msUntil(deadline), static_cast<uint32_t>(sliceMs)));
    int n = ::poll(p.data(), p.size(), timeout);
    return n > 0;
}
