#pragma once
// The process-wide network configuration. The settings reader fills the keyed fields (and defines
// the record, core/settings.cpp, so that it links below the stack); the network start settles the
// local address.

#include <cstdint>
#include <string>

#include "core/text.h"

struct NetworkConfig {
    IpAddress localAddress = 0;     // 0 until the network start settles it
    IpAddress netmask = 0;
    IpAddress gateway = 0;
    IpAddress nameServer = 0;       // current entries of the tables below
    IpAddress timeServer = 0;
    uint16_t mtu = 1500;
    uint16_t mss = 1460;
    uint16_t rwin = 4096;
    uint16_t traceFlags = 0;        // debug letters: e 1, a 2, r 4, i 8, t 32, u 128
    std::string domain;             // domain suffix list, at most 255
    IpAddress nameServers[4] = {0, 0, 0, 0};
    IpAddress timeServers[4] = {0, 0, 0, 0};
    uint32_t ipChecksumErrors = 0;
    uint32_t tcpChecksumErrors = 0;
    uint32_t udpChecksumErrors = 0;

    // Keys that are settings but live here.
    uint8_t vector = 0;             // packet driver interrupt, 0 = none, else 0x60..0x7F
    std::string myip = "bootp";     // "bootp", "rarp" or a dotted address; at most 40, lower-cased
};

enum TraceFlag : uint16_t {
    traceEthernet = 1,
    traceArp = 2,
    traceRarp = 4,
    traceIp = 8,
    traceTcp = 32,
    traceUdp = 128,
};

extern NetworkConfig netConfig;
