#include "platform/pktdrv/slirp_backend.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <chrono>
#include <cstring>
#include <ctime>
#include <csignal>
#include <poll.h>
#include <slirp/libslirp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/win/base/activity_wait.h"

namespace {
constexpr uint8_t guestIp[4] = {10, 0, 2, 15};
constexpr uint8_t gatewayIp[4] = {10, 0, 2, 2};
constexpr uint8_t nameServerIp[4] = {10, 0, 2, 3};
constexpr uint32_t rfc868Epoch = 2208988800u;

int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// libslirp's virtual hosts answer with 52:55 followed by their IPv4 address.
void virtualMac(uint8_t *mac, const uint8_t *ip)
{
    mac[0] = 0x52;
    mac[1] = 0x55;
    std::memcpy(mac + 2, ip, 4);
}

uint16_t sum16(const uint8_t *p, size_t n, uint32_t sum = 0)
{
    for (size_t i = 0; i + 1 < n; i += 2)
        sum += static_cast<uint32_t>((p[i] << 8) | p[i + 1]);
    if (n & 1)
        sum += static_cast<uint32_t>(p[n - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(sum);
}

void put16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

SlirpBackend *self(void *opaque) { return static_cast<SlirpBackend *>(opaque); }

ssize_t sendPacket(const void *buf, size_t len, void *opaque)
{
    self(opaque)->frameToGuest(static_cast<const uint8_t *>(buf), len);
    return static_cast<ssize_t>(len);
}
void guestError(const char *, void *) {}
int64_t clockNs(void *)
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}
void *timerNew(SlirpTimerCb cb, void *cbOpaque, void *opaque)
{
    auto *t = new SlirpBackend::Timer{cb, cbOpaque, -1};
    self(opaque)->timers.push_back(t);
    return t;
}
void timerFree(void *timer, void *opaque)
{
    auto &v = self(opaque)->timers;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == timer) {
            delete v[i];
            v.erase(v.begin() + static_cast<long>(i));
            break;
        }
}
void timerMod(void *timer, int64_t expireMs, void *) { static_cast<SlirpBackend::Timer *>(timer)->expireMs = expireMs; }
void registerFd(int, void *) {}
void unregisterFd(int, void *) {}
void notify(void *) {}

int addPoll(int fd, int events, void *opaque)
{
    short e = 0;
    if (events & SLIRP_POLL_IN)
        e |= POLLIN;
    if (events & SLIRP_POLL_OUT)
        e |= POLLOUT;
    if (events & SLIRP_POLL_PRI)
        e |= POLLPRI;
    auto *set = self(opaque)->pollSet;
    set->push_back({fd, e, 0});
    return static_cast<int>(set->size() - 1);
}

int getRevents(int idx, void *opaque)
{
    auto *set = self(opaque)->pollSet;
    if (idx < 0 || static_cast<size_t>(idx) >= set->size())
        return 0;
    short r = (*set)[static_cast<size_t>(idx)].revents;
    int e = 0;
    if (r & POLLIN) {
        e |= SLIRP_POLL_IN;
        // The host socket acknowledges what slirp is about to read at once: a server that writes
        // a reply's first line and its data apart (Nagle on its side) would otherwise wait for
        // the kernel's delayed acknowledgement, 40 ms, in every such exchange. The kernel
        // forgets the mode after a while, so it is asked again on every read; on a UDP socket
        // the call fails harmlessly.
        int one = 1;
        ::setsockopt((*set)[static_cast<size_t>(idx)].fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }
    if (r & POLLOUT)
        e |= SLIRP_POLL_OUT;
    if (r & POLLPRI)
        e |= SLIRP_POLL_PRI;
    if (r & POLLERR)
        e |= SLIRP_POLL_ERR;
    if (r & POLLHUP)
        e |= SLIRP_POLL_HUP;
    return e;
}

const SlirpCb callbacks = [] {
    SlirpCb cb{};
    cb.send_packet = sendPacket;
    cb.guest_error = guestError;
    cb.clock_get_ns = clockNs;
    cb.timer_new = timerNew;
    cb.timer_free = timerFree;
    cb.timer_mod = timerMod;
    cb.register_poll_fd = registerFd;
    cb.unregister_poll_fd = unregisterFd;
    cb.notify = notify;
    return cb;
}();
} // namespace

SlirpBackend::SlirpBackend() : FrameBackend(1, "slirp") {}

SlirpBackend::~SlirpBackend() { stop(); }

bool SlirpBackend::start(std::string &error)
{
    // libslirp writes to its host sockets with plain send(), now also on the stack's thread: data
    // for a peer that has already closed (a TLS close_notify after a server's "221" and close)
    // would raise SIGPIPE and end the process. Ignored, the write fails with EPIPE and libslirp
    // drops the connection.
    std::signal(SIGPIPE, SIG_IGN);
    fromStack.reset(slotCount);
    toStack.reset(guestSlotCount);
    threadDueMs = 0;
    threadSetStale = false;
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    guestFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0 || guestFd < 0) {
        for (int *fd : {&wakeFd, &guestFd})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        error = "slirp: no eventfd";
        return false;
    }
    watchDevice(guestFd, &SlirpBackend::service, this);
    stopping = false;
    startState = 0;
    worker = std::thread([this] { run(); });
    std::unique_lock<std::mutex> g(startLock);
    started.wait(g, [this] { return startState != 0; });
    if (startState < 0) {
        g.unlock();
        worker.join();
        unwatchDevice(guestFd);
        ::close(guestFd);
        ::close(wakeFd);
        wakeFd = guestFd = -1;
        error = "slirp: the virtual network could not be created";
        return false;
    }
    return true;
}

void SlirpBackend::stop()
{
    if (worker.joinable()) {
        stopping = true;
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd, &one, sizeof one);
        worker.join();
    }
    if (guestFd >= 0) {
        unwatchDevice(guestFd);
        ::close(guestFd);
    }
    if (wakeFd >= 0)
        ::close(wakeFd);
    wakeFd = guestFd = -1;
}

// On the sending thread: the frame goes into libslirp at once, which passes its data to the host
// socket and queues what it answers for the stack. The backend's thread is woken only when it
// must poll other sockets or events than it does (a new connection, room freed for reading) or
// sooner (a delayed ACK; frames held for ARP go out only at the end of a poll turn). When that
// thread is inside libslirp the frame waits in a queue for it instead: the sender never sleeps on
// the lock.
bool SlirpBackend::sendPkt(const uint8_t *frame, uint16_t length)
{
    if (length == 0 || length > frameMax || wakeFd < 0)
        return false;
    bool wake = true;
    std::unique_lock<std::mutex> g(slirpLock, std::try_to_lock);
    if (g.owns_lock()) {
        if (!slirp)
            return false;
        feedQueued();  // those first, so that frames keep their order
        if (!answerLocally(frame, length))
            slirp_input(slirp, frame, length);
        // An ARP frame may release frames libslirp held for it, which go out only at the end
        // of a poll turn.
        const bool arp = length >= 14 && frame[12] == 0x08 && frame[13] == 0x06;
        wake = threadMustLook() || arp;
        g.unlock();
    } else {
        bool wasEmpty;
        if (!fromStack.push(frame, length, wasEmpty))
            return false;
    }
    if (!wake)
        return true;
    uint64_t one = 1;
    return ::write(wakeFd, &one, sizeof one) == sizeof one;
}

void SlirpBackend::feedQueued()
{
    uint8_t frame[frameMax];
    uint16_t length;
    while (fromStack.pop(frame, length))
        if (!answerLocally(frame, length))
            slirp_input(slirp, frame, length);
}

void SlirpBackend::FrameRing::reset(size_t count)
{
    std::lock_guard<std::mutex> g(lock);
    slots.assign(count, Slot{});
    head = tail = 0;
}

bool SlirpBackend::FrameRing::push(const uint8_t *frame, uint16_t length, bool &wasEmpty)
{
    std::lock_guard<std::mutex> g(lock);
    if (tail - head >= slots.size())
        return false;
    wasEmpty = tail == head;
    Slot &s = slots[tail % slots.size()];
    std::memcpy(s.frame, frame, length);
    s.length = length;
    ++tail;
    return true;
}

bool SlirpBackend::FrameRing::pop(uint8_t *frame, uint16_t &length)
{
    std::lock_guard<std::mutex> g(lock);
    if (head == tail)
        return false;
    const Slot &s = slots[head % slots.size()];
    length = s.length;
    std::memcpy(frame, s.frame, length);
    ++head;
    return true;
}

bool SlirpBackend::FrameRing::empty()
{
    std::lock_guard<std::mutex> g(lock);
    return head == tail;
}

void SlirpBackend::fillPollSet(std::vector<pollfd> &set, int64_t &dueMs)
{
    set.clear();
    set.push_back({wakeFd, POLLIN, 0});
    uint32_t timeout = 1000;
    pollSet = &set;
    slirp_pollfds_fill(slirp, &timeout, addPoll, this);
    pollSet = &threadSet;
    const int64_t now = nowMs();
    dueMs = now + timeout;
    for (Timer *t : timers)
        if (t->expireMs >= 0 && t->expireMs < dueMs)
            dueMs = std::max(t->expireMs, now);
}

bool SlirpBackend::threadMustLook()
{
    int64_t due;
    fillPollSet(scratchSet, due);
    bool same = scratchSet.size() == threadSet.size();
    for (size_t i = 0; same && i < threadSet.size(); ++i)
        same = scratchSet[i].fd == threadSet[i].fd && scratchSet[i].events == threadSet[i].events;
    // The fill numbered libslirp's sockets by the new set: when it differs, the thread's results
    // no longer match them.
    if (!same)
        threadSetStale = true;
    return !same || due < threadDueMs;
}

void SlirpBackend::frameToGuest(const uint8_t *frame, size_t length)
{
    if (length == 0)
        return;
    bool wasEmpty;
    if (length > frameMax || !toStack.push(frame, static_cast<uint16_t>(length), wasEmpty)) {
        countUndelivered();
        return;
    }
    // Only the first frame into an empty queue signals: takeFrames signals again itself when it
    // leaves frames behind.
    if (wasEmpty) {
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(guestFd, &one, sizeof one);
    }
}

void SlirpBackend::service(void *self) { static_cast<SlirpBackend *>(self)->takeFrames(); }

// Interrupt time on the stack's thread: each queued frame goes to the receiver upcall.
void SlirpBackend::takeFrames()
{
    uint64_t v;
    [[maybe_unused]] auto r = ::read(guestFd, &v, sizeof v);
    uint8_t frame[frameMax];
    uint16_t length;
    for (int i = 0; i < framesPerService; ++i) {
        if (!toStack.pop(frame, length))
            return;
        deliver(frame, length);
    }
    if (!toStack.empty()) {
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(guestFd, &one, sizeof one);
    }
}

bool SlirpBackend::answerLocally(const uint8_t *f, uint16_t n)
{
    if (n < 42)
        return false;
    const uint16_t type = static_cast<uint16_t>((f[12] << 8) | f[13]);
    if (type == 0x8035 && f[20] == 0 && f[21] == 3) {
        // RARP: the guest's address is always 10.0.2.15, whoever asks.
        uint8_t r[60] = {};
        std::memcpy(r, f + 6, 6);
        virtualMac(r + 6, gatewayIp);
        put16(r + 12, 0x8035);
        put16(r + 14, 1);
        put16(r + 16, 0x0800);
        r[18] = 6;
        r[19] = 4;
        put16(r + 20, 4);
        std::memcpy(r + 22, r + 6, 6);
        std::memcpy(r + 28, gatewayIp, 4);
        std::memcpy(r + 32, f + 32, 6);
        std::memcpy(r + 38, guestIp, 4);
        frameToGuest(r, 60);
        return true;
    }
    if (type != 0x0800)
        return false;
    const uint8_t *ip = f + 14;
    const unsigned hl = (ip[0] & 15) * 4u;
    if ((ip[0] >> 4) != 4 || hl < 20 || n < 14 + hl + 8 || ip[9] != 17 || std::memcmp(ip + 16, nameServerIp, 4) != 0)
        return false;
    if ((((ip[6] << 8) | ip[7]) & 0x3FFF) != 0)
        return false;  // fragments go to libslirp
    const uint8_t *udp = ip + hl;
    if (((udp[2] << 8) | udp[3]) != 37)
        return false;
    // RFC 868: four bytes, seconds since 1900, from the host clock.
    uint8_t r[14 + 20 + 8 + 4] = {};
    std::memcpy(r, f + 6, 6);
    virtualMac(r + 6, nameServerIp);
    put16(r + 12, 0x0800);
    uint8_t *rip = r + 14;
    rip[0] = 0x45;
    put16(rip + 2, 32);
    rip[8] = 64;
    rip[9] = 17;
    std::memcpy(rip + 12, nameServerIp, 4);
    std::memcpy(rip + 16, ip + 12, 4);
    put16(rip + 10, static_cast<uint16_t>(~sum16(rip, 20)));
    uint8_t *ru = rip + 20;
    ru[0] = udp[2];
    ru[1] = udp[3];
    ru[2] = udp[0];
    ru[3] = udp[1];
    put16(ru + 4, 12);
    uint32_t t = static_cast<uint32_t>(std::time(nullptr)) + rfc868Epoch;
    ru[8] = static_cast<uint8_t>(t >> 24);
    ru[9] = static_cast<uint8_t>(t >> 16);
    ru[10] = static_cast<uint8_t>(t >> 8);
    ru[11] = static_cast<uint8_t>(t);
    uint8_t pseudo[12];
    std::memcpy(pseudo, rip + 12, 8);
    pseudo[8] = 0;
    pseudo[9] = 17;
    put16(pseudo + 10, 12);
    uint16_t c = static_cast<uint16_t>(~sum16(ru, 12, sum16(pseudo, 12)));
    put16(ru + 6, c ? c : 0xFFFF);
    frameToGuest(r, sizeof r);
    return true;
}

void SlirpBackend::run()
{
    SlirpConfig cfg{};
    cfg.version = 4;
    cfg.in_enabled = true;
    inet_pton(AF_INET, "10.0.2.0", &cfg.vnetwork);
    inet_pton(AF_INET, "255.255.255.0", &cfg.vnetmask);
    inet_pton(AF_INET, "10.0.2.2", &cfg.vhost);
    inet_pton(AF_INET, "10.0.2.15", &cfg.vdhcp_start);
    inet_pton(AF_INET, "10.0.2.3", &cfg.vnameserver);
    cfg.if_mtu = 1500;
    cfg.if_mru = 1500;
    {
        std::lock_guard<std::mutex> g(slirpLock);
        pollSet = &threadSet;
        slirp = slirp_new(&cfg, &callbacks, this);
        if (slirp) {
            // One poll turn before the first input, or the first UDP reply is lost.
            fillPollSet(threadSet, threadDueMs);
            int z = ::poll(threadSet.data(), threadSet.size(), 0);
            slirp_pollfds_poll(slirp, z < 0, getRevents, this);
            threadDueMs = 0;
        }
    }
    {
        std::lock_guard<std::mutex> g(startLock);
        startState = slirp ? 1 : -1;
    }
    started.notify_all();
    if (!slirp)
        return;

    while (!stopping) {
        {
            std::lock_guard<std::mutex> g(slirpLock);
            feedQueued();
            fillPollSet(threadSet, threadDueMs);
            threadSetStale = false;
        }
        // A sender that fed libslirp meanwhile has written wakeFd if this set or time-out no
        // longer serve: the poll returns at once and the next turn fills it again. A socket
        // libslirp made since the fill has no place in this set, and getRevents gives it nothing.
        const int64_t wait = std::max<int64_t>(0, threadDueMs - nowMs());
        int r = ::poll(threadSet.data(), threadSet.size(), static_cast<int>(wait));
        if (threadSet[0].revents & POLLIN) {
            uint64_t v;
            [[maybe_unused]] auto n = ::read(wakeFd, &v, sizeof v);
        }
        std::lock_guard<std::mutex> g(slirpLock);
        if (threadSetStale) {
            // Sockets ready or not, this turn runs only the timers and the output held for ARP.
            scratchSet.clear();
            pollSet = &scratchSet;
            slirp_pollfds_poll(slirp, 0, getRevents, this);
            pollSet = &threadSet;
        } else {
            slirp_pollfds_poll(slirp, r < 0, getRevents, this);
        }
        const int64_t fired = nowMs();
        for (size_t i = 0; i < timers.size(); ++i) {
            Timer *t = timers[i];
            if (t->expireMs >= 0 && t->expireMs <= fired) {
                t->expireMs = -1;
                t->callback(t->opaque);
            }
        }
        feedQueued();
    }
    std::lock_guard<std::mutex> g(slirpLock);
    pollSet = nullptr;
    slirp_cleanup(slirp);
    slirp = nullptr;
    for (Timer *t : timers)
        delete t;
    timers.clear();
}
