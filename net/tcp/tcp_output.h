#pragma once
// Segments out: building, checksumming and sending them, the retransmission queue and its
// time-outs, the acknowledgment owed, and the send call that gathers bytes into segments.

#include <cstdint>

#include "net/tcp/tcp_control_block.h"

// tcpSend choices.
enum TcpSendChoice : uint8_t {
    tcpNonBlocking = 1,
    tcpAppendCrLf = 2,  // also makes the call blocking
    tcpPush = 4,
    tcpUrgent = 8,
};

// 2 × SRTT within 1..60000 ms.
uint32_t retransmissionTimeout(const TcpControlBlock &cb);

// Checksums the segment (header and data at the buffer's transport place) and hands it to IP.
bool tcpTransmit(TcpControlBlock *cb, PacketBuffer *segment, IpAddress source, IpAddress destination,
                 uint16_t tcpLength);
// Sends the segment of `length` data bytes and queues it for retransmission with the RTO.
void sendDataSegment(TcpControlBlock &cb, PacketBuffer *segment, uint16_t length, uint32_t rto);
// A 20-byte segment without data from a pool buffer; queued for retransmission when rto > 0.
void sendControl(TcpControlBlock &cb, uint32_t sequence, uint32_t acknowledgment, uint8_t flags, uint16_t window,
                 uint32_t rto);
// SYN or SYN+ACK with the MSS option, queued for retransmission.
void sendSynSegment(TcpControlBlock &cb, uint32_t sequence, uint32_t acknowledgment, uint8_t flags, uint16_t mss,
                    uint32_t rto);
// Sent once from the pool's spare buffer, never queued: bare ACKs and resets.
void sendBare(TcpControlBlock &cb, uint32_t sequence, uint32_t acknowledgment, uint8_t flags, uint16_t window);
// The bare ACK of what has been received: SND.NXT, RCV.NXT, RCV.WND.
void sendBareAck(TcpControlBlock &cb);
// A bare RST of the given sequence, with the reset trace.
void sendReset(TcpControlBlock &cb, uint32_t sequence);

// Sends the pending segment, if any.
void pushSegment(TcpControlBlock &cb, bool push, bool urgent);
// Drops what the acknowledgment covers from the retransmission queue, timing the round trip.
void ackReceived(TcpControlBlock &cb, uint32_t acknowledgment);
// The connection's turn in the poll: retransmission when its deadline has passed, then the
// acknowledgment owed.
void tcpOutput(TcpControlBlock &cb);

// Queues bytes for sending (see TcpSendChoice) and gives how many were queued. A blocking call
// waits for window and buffers until the time-out, or until the stop test gives up.
uint16_t tcpSend(TcpControlBlock &cb, const char *bytes, uint16_t length, uint8_t choices, uint16_t timeoutSeconds,
                 const StopTest &stop = {});
