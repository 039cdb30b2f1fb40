#pragma once
// What the connection object uses of the TCP layer: the control block, open and close with
// time-outs, the state and the bytes waiting, send with CR LF / push, and receive with a byte
// limit, a deadline, line mode and consume-or-look. Every wait runs the network poll and sleeps
// until a frame, a window event or a deadline; a caller's stop test (the user's Cancel) ends it.

#include <cstdint>
#include <functional>

#include "net/tcp/tcp_control_block.h"
#include "net/tcp/tcp_output.h"

// How tcpReceive ended.
enum TcpReceiveStatus : uint8_t {
    tcpLineFound,      // a terminator was consumed (line mode)
    tcpLimitReached,   // the byte limit was stored first
    tcpDeadlinePassed, // the deadline passed first
    tcpPeerGone,       // nothing more can arrive: the peer closed or reset and every byte was taken
    tcpStopped,        // the caller's stop test gave up first
};

// Opens from localPort (0: the next from the counter) to the remote address and port. An active
// open sends the SYN and waits at most timeout seconds (0: does not wait). False at once for
// address 0 or a block in use; false on time-out or stop (the block is then released). True
// otherwise, whatever the state: a refusal leaves it closed for the caller to see.
bool tcpOpen(TcpControlBlock &cb, IpAddress remote, uint16_t localPort, uint16_t remotePort, bool passive,
             uint16_t timeoutSeconds, const StopTest &stop = {});

// Pushes pending output, sends the FIN and waits at most timeout seconds for the close to finish
// (less when the stop test gives up); then releases everything. True when the close finished in
// time. False for a block not in use.
bool tcpClose(TcpControlBlock &cb, uint16_t timeoutSeconds, const StopTest &stop = {});
// The close's turn by state, without waiting: a synchronized connection sends its FIN (fin_wait_1
// or last_ack); one not yet synchronized is closed at once.
void sendFin(TcpControlBlock &cb);

// Line mode: the line rules of the receive queue (a line ends at the first CR or LF; CR LF is
// one line end; the terminator is consumed, not stored). Otherwise up to maxLength bytes, taken
// across segments, or only looked at in the segment in view. The ack owed for data that arrives
// while the reader polls goes once the reader has taken it, so that it carries the freed window.
// The wait ends at the deadline, or earlier when the stop test gives up.
uint16_t tcpReceive(TcpControlBlock &cb, char *destination, uint16_t maxLength, bool lineMode,
                    uint16_t deadlineSeconds, TcpReceiveStatus &status, bool consume = true,
                    const StopTest &stop = {});

uint8_t tcpStateOf(TcpControlBlock &cb);
// Received bytes not yet read.
uint16_t tcpBytesWaiting(TcpControlBlock &cb);
// The reader took bytes: the window grows, and a window that reopens to its threshold is
// announced at the next output turn.
void tcpWindowOpened(TcpControlBlock &cb);

// Every open connection's buffers released and the table emptied: the network is stopping.
void tcpShutdown();
