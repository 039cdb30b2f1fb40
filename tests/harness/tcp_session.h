#pragma once
// What the stack harness does on one TCP connection: open it (through the connection object, or
// the TCP layer's own open with a short time-out), send a run of bytes, take in everything the
// peer sends, close (always: the TCP layer must not keep a block that is gone). Each step prints one line on stdout for the kernel tests to read; bytes are
// checked by their CRC-32 (the same as zlib's), so a peer can verify a transfer of any size. The
// receive also gives its wall and CPU time (all threads of the process).

#include <cstdint>
#include <string>

#include "core/text.h"

struct TcpSessionPlan {
    IpAddress address = 0;
    uint16_t port = 0;
    int openTimeoutSeconds = -1;  // < 0: TcpConnection::open; otherwise tcpOpen with this limit
    uint64_t sendBytes = 0;
    uint32_t seed = 1;            // of the bytes sent
    bool receive = false;         // until the peer has closed or reset
};

// Runs the plan; false when it stopped early (the open failed, a send was not taken).
bool runTcpSession(const TcpSessionPlan &plan);

uint32_t crc32Update(uint32_t crc, const unsigned char *bytes, size_t length);
