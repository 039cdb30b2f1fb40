#pragma once
// IPv4 for one interface: sending with fragmentation to the MTU, receiving with header checks,
// option removal and reassembly, and the hand-over to UDP and TCP.

#include <cstdint>
#include <functional>

#include "core/text.h"
#include "net/driver/packet_buffer.h"
#include "net/wire/ipv4_header.h"

constexpr uint16_t maxDatagramData = 1480;

extern uint16_t mtuInUse;          // from `mtu` at network start
extern uint16_t ipIdentification;  // the first datagram sent carries 1

// Transport input for protocols 17 and 6; gives true when the receiver kept the buffer.
// Empty until UDP and TCP are there: their datagrams are then dropped.
extern std::function<bool(PacketBuffer *)> udpInputHook;
extern std::function<bool(PacketBuffer *)> tcpInputHook;

// The transport header and data are in the buffer after the IP header. tosTtl: type of service
// in the high byte, time to live in the low byte (0 = 60). identification 0 takes the counter.
bool ipSend(PacketBuffer *buffer, uint16_t dataLength, IpAddress source, IpAddress destination,
            uint8_t protocol, uint16_t tosTtl, uint16_t identification);
// Sends one datagram whose header is complete except for its checksum.
bool ipOutput(PacketBuffer *buffer);
// Processes at most one received datagram; false when nothing (IP or ARP) is left waiting.
bool ipInputStep();

// The IP header of a frame as long as its frameLength; not valid when the frame cannot hold it.
Ipv4Header<> ipHeader(PacketBuffer *buffer);

// The trace line of a datagram ("IP ... len ... prot ..."), with its Ethernet line before it.
void traceDatagram(PacketBuffer *buffer);
