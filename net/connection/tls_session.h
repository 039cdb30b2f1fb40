#pragma once
// A TLS client session over the system's own TCP: the library's session object with a pair of
// memory buffers, fed from and drained into one TCP control block. The handshake, reads and
// writes wait in the same network poll as every other wait, with the read time-out and the
// caller's stop test. Nothing of the library shows outside this unit.

#include <cstdint>
#include <memory>
#include <string>

#include "core/text.h"
#include "net/tcp/tcp.h"

struct TlsOptions {
    std::string hostName;  // the name (or dotted address) the certificate must carry
    std::string caFile;    // PEM file of trusted certificates; empty: the system trust store
};

// Refusal texts of a failed handshake; a detail may follow after ": ".
extern const char *const tlsNotTrustedText;     // "certificate not trusted"
extern const char *const tlsExpiredText;        // "certificate expired"
extern const char *const tlsNameMismatchText;   // "name does not match"
extern const char *const tlsHandshakeFailedText; // "TLS handshake failed"

// How a read of the session ended, as tcpReceive's statuses do.
enum class TlsRead : uint8_t { lineFound, limitReached, deadlinePassed, peerGone, stopped };

class TlsSession {
public:
    explicit TlsSession(TcpControlBlock &cb);
    ~TlsSession();
    TlsSession(const TlsSession &) = delete;
    TlsSession &operator=(const TlsSession &) = delete;

    // The client handshake with the certificate checks; false with the refusal text in error.
    bool handshake(const TlsOptions &options, uint16_t timeoutSeconds, const StopTest &stop, std::string &error);

    // The next line of decrypted data by the receive queue's rules (a line ends at the first CR
    // or LF, CR LF is one end, the end is not stored), appended to `line` until it holds
    // maxLength bytes. What arrived stays in the line when the time runs out.
    TlsRead readLine(PString &line, uint16_t maxLength, uint16_t timeoutSeconds, const StopTest &stop);

    // Queues the bytes; a push (or enough queued) encrypts and sends everything. False when the
    // connection cannot take them.
    bool write(const std::string &bytes, bool push, const StopTest &stop);

    // close_notify, sent once; the peer's answer is not awaited.
    void closeNotify(const StopTest &stop);

    // Decrypted bytes not yet read, or a session that may still deliver some.
    bool usable() const;
    size_t plainWaiting() const { return plain_.size() - plainRead_; }

private:
    struct State;
    bool flushOut(const StopTest &stop);
    enum class Pull : uint8_t { got, deadlinePassed, peerGone, stopped };
    Pull pull(uint32_t deadline, const StopTest &stop);
    bool decryptMore(uint32_t deadline, const StopTest &stop, TlsRead &ended);

    TcpControlBlock &cb_;
    std::unique_ptr<State> state_;
    std::string plain_;        // decrypted, from plainRead_ on not yet read
    size_t plainRead_ = 0;
    std::string pendingOut_;   // written, not yet encrypted
    bool peerClosed_ = false;  // close_notify or a fatal error: nothing more will be decrypted
    bool closeSent_ = false;
};
