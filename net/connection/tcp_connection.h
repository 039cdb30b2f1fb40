#pragma once
// The connection object through which every client talks to its server: one control block of the
// TCP layer and the line-oriented operations on it. Time-outs and lost connections come back as
// the replies "599 Command time out" and "580 Not connected".

#include <cstdint>
#include <memory>
#include <string>

#include "core/text.h"
#include "net/connection/tls_session.h"
#include "net/tcp/tcp.h"

constexpr uint16_t openTimeoutSeconds = 30;
constexpr uint16_t closeTimeoutSeconds = 30;
constexpr uint16_t writeTimeoutSeconds = 32767;
extern const char *const notConnectedReply;   // "580 Not connected"
extern const char *const timedOutReply;       // "599 Command time out"
// What a status line adds to a server's greeting when its connection is encrypted.
extern const char *const encryptedMark;       // " (TLS)"

class TcpConnection {
public:
    TcpConnection();
    virtual ~TcpConnection();
    TcpConnection(const TcpConnection &) = delete;
    TcpConnection &operator=(const TcpConnection &) = delete;

    // Address in network byte order, port in host order. True once established (or holding
    // received data) within 30 seconds.
    virtual bool open(IpAddress address, uint16_t port);
    // As open, for a caller that may give up waiting for the peer's answer.
    bool open(IpAddress address, uint16_t port, const StopTest &stop);
    // Pushes queued output, sends the FIN and waits at most 30 seconds; safe when already closed.
    virtual void close();
    // At most maxLength (<= 255) bytes of the next line. True with complete set when a terminator
    // ended it, true with complete clear when the limit was reached first, false when the
    // deadline passed (the partial line stays) or the connection is gone ("580 Not connected").
    virtual bool readLine(PString &line, int maxLength, bool &complete);
    // The line and CR LF; pushed at once when asked. Gives connected() after the write.
    virtual bool writeLine(const PString &line, bool push);
    virtual void poll();
    // Established, or received bytes still wait to be read.
    virtual bool connected();

    bool readLine(PString &line, int maxLength)
    {
        bool complete;
        return readLine(line, maxLength, complete);
    }

    // As readLine, writeLine and close, for a caller that may give up on the peer: the wait also
    // ends when the stop test says so (a read then gives false with what was stored, like a
    // time-out; a write queues what it could).
    bool readLine(PString &line, int maxLength, bool &complete, const StopTest &stop);
    bool writeLine(const PString &line, bool push, const StopTest &stop);
    void close(const StopTest &stop);

    // TLS on the open connection from here on. Every byte received and not yet read is dropped
    // first: what a server (or someone in the path) sent after its go-ahead is never read as a
    // reply nor as part of the handshake. The handshake waits like a read (time-out, stop test);
    // the server's certificate must chain to the trust store (or options.caFile) and carry the
    // host name or address. False with the refusal in error ("certificate not trusted",
    // "certificate expired", "name does not match", "TLS handshake failed", a detail perhaps after
    // ": "); the connection is then closed.
    bool startTls(const TlsOptions &options, std::string &error, const StopTest &stop = {});
    // Reads and writes go through a TLS session.
    bool encrypted() const { return tls_ != nullptr; }
    // The text with encryptedMark added when the connection is encrypted.
    std::string shownWithMark(const std::string &text) const { return encrypted() ? text + encryptedMark : text; }

    TcpControlBlock tcb;

private:
    std::unique_ptr<TlsSession> tls_;
};
