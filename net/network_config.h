#pragma once
// The network configuration the stack is using: what a network start settles (the local address,
// later the netmask, gateway and servers BOOTP names) and the error counters. Each start begins
// it afresh from the network settings, which it never writes back; the keys that nothing
// settles (MTU, MSS, window, trace letters, domain, vector) are read from netSettings directly.

#include <cstdint>

#include "core/text.h"

struct NetworkConfig {
    IpAddress localAddress = 0;     // 0 until the network start settles it
    IpAddress netmask = 0;
    IpAddress gateway = 0;
    IpAddress nameServer = 0;       // current entries of the tables below
    IpAddress timeServer = 0;
    IpAddress nameServers[4] = {0, 0, 0, 0};
    IpAddress timeServers[4] = {0, 0, 0, 0};
    uint32_t ipChecksumErrors = 0;
    uint32_t tcpChecksumErrors = 0;
    uint32_t udpChecksumErrors = 0;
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

// The whole record back to its start: nothing settled, no errors counted, and the configured
// netmask, gateway and first name and time servers (also the current ones) in use.
void resetNetworkConfig();
