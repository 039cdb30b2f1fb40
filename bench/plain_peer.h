#pragma once
// What the network benchmarks share: the stack started as the program starts it (the frame driver
// from NORVANE_PKTDRV, slirp by default), and a plain kernel connection to the same server for
// the comparison client.
//
// Run over the lab's TAP, the stack needs its address (NORVANE_BENCH_MYIP, NORVANE_BENCH_NETMASK),
// and the plain client belongs on the kernel's own path to the same servers, the lab's veth from
// its peer namespace: NORVANE_BENCH_PLAIN=HOST[@NETNS].

#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "core/settings.h"
#include "core/text.h"
#include "net/connection/command_exchange.h"
#include "net/hooks.h"
#include "net/network_start.h"

inline bool startStack()
{
    if (const char *ip = std::getenv("NORVANE_BENCH_MYIP"))
        netSettings.myip = ip;
    if (const char *mask = std::getenv("NORVANE_BENCH_NETMASK"))
        netSettings.netmask = parseDotted(mask);
    networkUp = networkStart(netSettings.myip);
    return networkUp;
}

// How each benchmark begins: the stack started, the read time-out set and the server's host text
// made an address (and a port where it names one). False, with the reason printed, when the frame
// driver did not start.
inline bool startStackFor(const std::string &host, IpAddress &address, uint16_t &port, uint16_t readTimeout)
{
    if (!startStack()) {
        std::fprintf(stderr, "no network: the frame driver did not start\n");
        return false;
    }
    settings.readTimeout = readTimeout;
    address = 0;
    locateHost(host, address, port);
    return true;
}

// Where the plain client connects: NORVANE_BENCH_PLAIN's host and namespace, else `host` from
// the benchmark's own namespace.
struct PlainTarget {
    std::string host, netns;
};
inline PlainTarget plainTarget(const std::string &host)
{
    const char *given = std::getenv("NORVANE_BENCH_PLAIN");
    if (!given || !*given)
        return {host, {}};
    const std::string t = given;
    const size_t at = t.find('@');
    return at == std::string::npos ? PlainTarget{t, {}} : PlainTarget{t.substr(0, at), t.substr(at + 1)};
}

// A blocking kernel TCP connection with Nagle off, or -1. With netns, the socket is made in that
// network namespace (root only); the process stays in its own.
inline int plainConnect(const std::string &host, uint16_t port, const std::string &netns = {})
{
    addrinfo hints{}, *found = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return -1;
    sockaddr_in a{};
    std::memcpy(&a, found->ai_addr, sizeof a);
    ::freeaddrinfo(found);
    a.sin_port = htons(port);
    int home = -1, there = -1;
    if (!netns.empty()) {
        home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        there = ::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
        if (home < 0 || there < 0 || ::setns(there, CLONE_NEWNET) != 0) {
            if (home >= 0)
                ::close(home);
            if (there >= 0)
                ::close(there);
            return -1;
        }
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (home >= 0) {
        ::setns(home, CLONE_NEWNET);
        ::close(home);
        ::close(there);
    }
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}
