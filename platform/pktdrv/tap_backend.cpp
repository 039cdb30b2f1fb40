#include "platform/pktdrv/tap_backend.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

TapBackend::TapBackend(std::string dev, bool pointToPoint)
    : FrameBackend(pointToPoint ? 6 : 1, pointToPoint ? "tun" : "tap"), device(std::move(dev))
{
}

TapBackend::~TapBackend() { stop(); }

namespace {
bool operstateUp(const std::string &device)
{
    std::ifstream f("/sys/class/net/" + device + "/operstate");
    std::string state;
    f >> state;
    return state == "up";
}
} // namespace

bool TapBackend::start(std::string &error)
{
    // TUNSETIFF would create a missing device; only an existing one (the lab's) is attached.
    if (device.empty() || device.size() >= IFNAMSIZ || device.find('/') != std::string::npos ||
        ::access(("/sys/class/net/" + device).c_str(), F_OK) != 0) {
        error = device + ": no such network device";
        return false;
    }
    fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("/dev/net/tun: ") + std::strerror(errno);
        return false;
    }
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, device.c_str(), IFNAMSIZ - 1);
    ifr.ifr_flags = static_cast<short>((ifClass == 6 ? IFF_TUN : IFF_TAP) | IFF_NO_PI);
    if (::ioctl(fd, TUNSETIFF, &ifr) < 0) {
        error = device + ": " + std::strerror(errno);
        ::close(fd);
        fd = -1;
        return false;
    }
    // The kernel sends nothing on the device until its link watch has run; wait for it (ms).
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!operstateUp(device) && std::chrono::steady_clock::now() < until)
        ::usleep(500);
    // The reader thread ends only through this descriptor: without it the driver cannot stop.
    stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (stopFd < 0) {
        error = device + ": " + std::strerror(errno);
        ::close(fd);
        fd = -1;
        return false;
    }
    reader = std::thread([this] { readLoop(); });
    return true;
}

void TapBackend::stop()
{
    if (reader.joinable()) {
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(stopFd, &one, sizeof one);
        reader.join();
    }
    if (stopFd >= 0)
        ::close(stopFd);
    if (fd >= 0)
        ::close(fd);
    stopFd = fd = -1;
}

void TapBackend::readLoop()
{
    uint8_t frame[2048];
    pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (p[1].revents)
            return;
        if (!(p[0].revents & POLLIN)) {
            if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL))
                return;
            continue;
        }
        ssize_t n = ::read(fd, frame, sizeof frame);
        if (n <= 0)
            continue;
        deliver(frame, static_cast<uint16_t>(n));
    }
}

bool TapBackend::sendPkt(const uint8_t *frame, uint16_t length)
{
    if (fd < 0)
        return false;
    return ::write(fd, frame, length) == length;
}
