/*
 * Lets a thread sleep in poll() until a watched descriptor has something or the time is up, and
 * runs the services of the ready devices on that same thread. Devices carry a service, while wake
 * descriptors merely end the wait. A listener is told of devices that come and go, so that another
 * event loop can watch them and call serviceDevice() itself. Where both locks are needed,
 * serviceLock is taken before lock; the other order could deadlock.
 */
#include "platform/win/base/activity_wait.h"

#include <algorithm>
#include <mutex>
#include <poll.h>
#include <vector>

#include "platform/win/base/tick_count.h"

namespace {
struct Device {
    int fd;
    void (*service)(void *);
    void *context;
};

// Guards the two lists and the listener. It is not recursive and is released before a service or
// the listener is called, so these may call back into the functions here.
std::mutex lock;
// Held while a device's service runs, so unwatchDevice cannot free what a service still uses;
// recursive, because a service that finds its device gone unwatches it.
std::recursive_mutex serviceLock;

// Built on first use, so registering works even from another static object's constructor.
std::vector<int> &fds()
{
    static std::vector<int> v;
    return v;
}
std::vector<Device> &devices()
{
    static std::vector<Device> v;
    return v;
}
std::function<void(int, bool)> &listener()
{
    static std::function<void(int, bool)> f;
    return f;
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

void watchDevice(int fd, void (*service)(void *), void *context)
{
    std::function<void(int, bool)> tell;
    {
        std::lock_guard<std::mutex> g(lock);
        auto &d = devices();
        // A descriptor has one entry at most: watching it again replaces its service and context.
        d.erase(std::remove_if(d.begin(), d.end(), [fd](const Device &x) { return x.fd == fd; }), d.end());
        d.push_back({fd, service, context});
        tell = listener();
    }
    if (tell)
        tell(fd, true);
}

void unwatchDevice(int fd)
{
    std::function<void(int, bool)> tell;
    {
        // Waits for a service running on another thread to end. Once this function returns, the
        // context can be freed.
        std::lock_guard<std::recursive_mutex> s(serviceLock);
        std::lock_guard<std::mutex> g(lock);
        auto &d = devices();
        d.erase(std::remove_if(d.begin(), d.end(), [fd](const Device &x) { return x.fd == fd; }), d.end());
        tell = listener();
    }
    if (tell)
        tell(fd, false);
}

void serviceDevice(int fd)
{
    std::lock_guard<std::recursive_mutex> s(serviceLock);
    // Stays empty when the device was unwatched after poll() reported it; the call then does
    // nothing.
    Device found{-1, nullptr, nullptr};
    {
        std::lock_guard<std::mutex> g(lock);
        for (const Device &d : devices())
            if (d.fd == fd)
                found = d;
    }
    if (found.service)
        found.service(found.context);
}

void setDeviceWatchListener(std::function<void(int fd, bool watched)> f)
{
    std::vector<int> watched;
    {
        std::lock_guard<std::mutex> g(lock);
        listener() = f;
        // Devices watched before the listener was set are reported to it as well, so the order of
        // set-up does not matter. An empty function removes the listener.
        for (const Device &d : devices())
            watched.push_back(d.fd);
    }
    if (f)
        for (int fd : watched)
            f(fd, true);
}

bool waitForActivity(uint32_t deadline, int extraFd, int sliceMs, bool wakeFds)
{
    std::vector<pollfd> p;
    // Devices come first in the poll list, so an index below this count marks an entry with a
    // service to run.
    size_t deviceCount = 0;
    {
        std::lock_guard<std::mutex> g(lock);
        for (const Device &d : devices())
            p.push_back({d.fd, POLLIN, 0});
        deviceCount = p.size();
        if (wakeFds)
            for (int fd : fds())
                p.push_back({fd, POLLIN, 0});
    }
    if (extraFd >= 0)
        p.push_back({extraFd, POLLIN, 0});
    // The shorter of the two limits holds: with 250 ms left and a slice of 50 the call returns
    // after 50, and false does not mean that the deadline has passed.
    int timeout = static_cast<int>(std::min<uint32_t>(msUntil(deadline), static_cast<uint32_t>(sliceMs)));
    int n = ::poll(p.data(), p.size(), timeout);
    // The frames are taken here, on the thread that will handle them: no second thread wakes.
    for (size_t i = 0; n > 0 && i < deviceCount; ++i)
        if (p[i].revents)
            serviceDevice(p[i].fd);
    return n > 0;
}
