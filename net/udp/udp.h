#pragma once
// UDP endpoints for the stack's few datagram services (BOOTP, the resolver, the time query).
// Received datagrams stay in their pool buffers on the endpoint's queue until read.

#include <cstdint>

#include "core/text.h"
#include "net/driver/packet_buffer.h"

constexpr int udpTableSize = 64;
constexpr uint16_t udpMaxData = 1472;  // what one datagram of the largest IP size carries

struct UdpEndpoint {
    IpAddress localAddress = 0;   // the local address at open time, 0 = any
    uint16_t localPort = 0;
    IpAddress remoteAddress = 0;
    uint16_t remotePort = 0;
    bool inUse = false;
    bool anyRemote = false;       // opened towards 0 or 255.255.255.255: takes any sender
    BufferList queue;
};

// The next local port udpOpen hands out for a port of 0 (shared by every UDP open).
extern uint16_t udpPortCounter;

// Local port 0 takes the next one from the counter. Always true; beyond the table's 64 entries
// an endpoint is not listed and receives nothing.
bool udpOpen(UdpEndpoint &endpoint, IpAddress remoteAddress, uint16_t localPort, uint16_t remotePort);
// Not in use any more; its queued datagrams go back to the pool.
void udpClose(UdpEndpoint &endpoint);
// timeToLive 0 sends with 60. False when no pool buffer beyond the reserve is free, the data is
// longer than one datagram carries, or IP could not send.
bool udpSend(UdpEndpoint &endpoint, const uint8_t *data, uint16_t length, uint8_t timeToLive);
// The oldest queued datagram, waiting up to timeoutSeconds while running only the IP input step.
// Its data is cut to maxLength; the endpoint's remote address and port become its sender's.
bool udpReceive(UdpEndpoint &endpoint, uint8_t *buffer, uint16_t maxLength, uint16_t timeoutSeconds,
                uint16_t &received);
// Waits until the endpoint holds a datagram, the deadline passes or abortHook says Cancel. Unlike
// udpReceive this wait runs networkPoll, so window messages are dispatched meanwhile.
bool udpAwait(UdpEndpoint &endpoint, uint32_t deadline);
// IP input for protocol 17; true when an endpoint kept the buffer.
bool udpInput(PacketBuffer *buffer);

// Endpoints listed in the table (for tests and the stop).
int udpEndpointCount();
