#include "platform/pktdrv/tap_backend.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/win/base/activity_wait.h"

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
    const int opened = fd;
    fd = -1;
    if (!attach(opened, error)) {
        error = device + ": " + error;
        return false;
    }
    return true;
}

bool TapBackend::attach(int descriptor, std::string &error)
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0) {
        error = std::strerror(errno);
        ::close(descriptor);
        return false;
    }
    fd = descriptor;
    watchDevice(fd, &TapBackend::service, this);
    return true;
}

void TapBackend::stop()
{
    if (fd >= 0) {
        unwatchDevice(fd);
        ::close(fd);
    }
    fd = -1;
}

void TapBackend::service(void *self) { static_cast<TapBackend *>(self)->takeFrames(); }

// Interrupt time: each frame goes straight to the receiver upcall, which only copies it.
void TapBackend::takeFrames()
{
    uint8_t frame[2048];
    for (int i = 0; i < framesPerService && fd >= 0; ++i) {
        ssize_t n = ::read(fd, frame, sizeof frame);
        if (n > 0) {
            deliver(frame, static_cast<uint16_t>(n));
            continue;
        }
        if (n < 0 && (errno == EINTR))
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // The device is gone (or the stand-in closed): stop watching, or every wait would spin.
        unwatchDevice(fd);
        return;
    }
}

bool TapBackend::sendPkt(const uint8_t *frame, uint16_t length)
{
    if (fd < 0)
        return false;
    return ::write(fd, frame, length) == length;
}
