#pragma once
// Segments in: the checksum and the search for their connection at IP input, and, during the
// poll, the segment-arrival state machine with its acceptability test, resets and the receive
// step that moves in-order data to the reader's queue.

#include <cstdint>

#include "net/tcp/tcp_control_block.h"

// IP input for protocol 6; true when a connection kept the buffer. A segment for no connection
// is answered with a reset built in the same buffer.
bool tcpInput(PacketBuffer *buffer);
// Processes the segments the connection's input queue held at the start; ends a syn_received
// that has waited too long.
void tcpProcessInput(TcpControlBlock &cb);
// One segment of `dataLength` bytes. Gives true when the segment should be looked at again
// later (it begins beyond RCV.NXT); sets `buffer` to null when the receive queue took it.
bool segmentArrives(TcpControlBlock &cb, uint16_t dataLength, PacketBuffer *&buffer);
