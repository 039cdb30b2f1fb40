/*
 * Runs a TLS client over one TCP control block: the library works only on two memory buffers,
 * which pull fills from TCP and flushOut drains to it. A handshake has to succeed before data can
 * be sent, since write refuses to encrypt until then. Lines are cut from plain_, which decryptMore
 * refills, while output collects in pendingOut_ until a push, a full record or the next read. Once
 * peerClosed_ is set, decryptMore and a sending write give up at once, but plaintext already
 * buffered stays readable.
 */
#include "net/connection/tls_session.h"

#include <algorithm>
#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "net/connection/tcp_connection.h"
#include "platform/win/base/tick_count.h"

const char *const tlsNotTrustedText = "certificate not trusted";
const char *const tlsExpiredText = "certificate expired";
const char *const tlsNameMismatchText = "name does not match";
const char *const tlsHandshakeFailedText = "TLS handshake failed";

namespace {

// One TLS record's worth: what is encrypted or taken from the TCP below in one go.
constexpr size_t recordBytes = 16384;

std::string withDetail(const char *text, const std::string &detail)
{
    return detail.empty() ? std::string(text) : std::string(text) + ": " + detail;
}

// The refusal text for a failed verification of the server's certificate.
std::string verifyFailure(long result)
{
    switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return tlsExpiredText;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return tlsNameMismatchText;
    // Other failures, such as an unknown issuer, share one text and carry the library's wording as
    // the detail.
    default:
        return withDetail(tlsNotTrustedText, X509_verify_cert_error_string(result));
    }
}

// The library's reason for the first error it queued, if any.
std::string libraryReason()
{
    // The oldest queued error is taken because later ones mostly report its consequences; the
    // queue is then emptied so that nothing stale reaches the next call.
    unsigned long code = ERR_peek_error();
    const char *reason = code ? ERR_reason_error_string(code) : nullptr;
    ERR_clear_error();
    return reason ? reason : "";
}

bool isDottedAddress(const std::string &host)
{
    in_addr a;
    return inet_pton(AF_INET, host.c_str(), &a) == 1;
}

// Rounds up, so that a wait with 1 ms left still asks for 1 second and 2500 ms gives 3; the cap
// keeps the value within 16 bits.
uint16_t secondsUntil(uint32_t deadline)
{
    return static_cast<uint16_t>(std::min<uint32_t>((msUntil(deadline) + 999) / 1000, 0xFFFF));
}

} // namespace

struct TlsSession::State {
    SSL_CTX *context = nullptr;
    SSL *ssl = nullptr;
    BIO *in = nullptr;   // owned by ssl
    BIO *out = nullptr;  // owned by ssl
    bool established = false;

    // Freeing ssl also frees both buffers once SSL_set_bio has handed them over. Null pointers
    // from a handshake that ended early are accepted by both calls.
    ~State()
    {
        SSL_free(ssl);
        SSL_CTX_free(context);
    }
};

// Only a reference to the control block is kept, so the block must outlive the session.
TlsSession::TlsSession(TcpControlBlock &cb) : cb_(cb), state_(std::make_unique<State>()) {}

TlsSession::~TlsSession() = default;

bool TlsSession::handshake(const TlsOptions &options, uint16_t timeoutSeconds, const StopTest &stop,
                           std::string &error)
{
    error.clear();
    ERR_clear_error();
    State &s = *state_;
    // Without a name the library would check only the chain and accept a valid certificate of any
    // host, so an empty one is refused before anything is sent.
    if (options.hostName.empty()) {
        error = withDetail(tlsHandshakeFailedText, "no server name to check");
        return false;
    }
    s.context = SSL_CTX_new(TLS_client_method());
    if (!s.context) {
        error = withDetail(tlsHandshakeFailedText, libraryReason());
        return false;
    }
    SSL_CTX_set_min_proto_version(s.context, TLS1_2_VERSION);
    // With this mode a failed chain or name check aborts the handshake itself, and the cause is
    // read back later through SSL_get_verify_result.
    SSL_CTX_set_verify(s.context, SSL_VERIFY_PEER, nullptr);
    bool trustLoaded = options.caFile.empty()
                           ? SSL_CTX_set_default_verify_paths(s.context) == 1
                           : SSL_CTX_load_verify_locations(s.context, options.caFile.c_str(), nullptr) == 1;
    if (!trustLoaded) {
        ERR_clear_error();
        error = withDetail(tlsNotTrustedText, "the CA file " + options.caFile + " cannot be read");
        return false;
    }
    s.ssl = SSL_new(s.context);
    s.in = BIO_new(BIO_s_mem());
    s.out = BIO_new(BIO_s_mem());
    if (!s.ssl || !s.in || !s.out) {
        // The buffers do not belong to ssl yet, so they are freed by hand here; ssl and the
        // context are left to the destructor of State.
        BIO_free(s.in);
        BIO_free(s.out);
        s.in = s.out = nullptr;
        error = withDetail(tlsHandshakeFailedText, libraryReason());
        return false;
    }
    // An empty input buffer means "more to come", not the end of the stream.
    BIO_set_mem_eof_return(s.in, -1);
    SSL_set_bio(s.ssl, s.in, s.out);
    // An address is compared with the certificate's IP entries and is not sent as the server name,
    // an extension that carries host names only. A name is both checked and sent, so that a server
    // with several hosts can pick the right certificate.
    if (isDottedAddress(options.hostName)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(s.ssl), options.hostName.c_str());
    } else {
        SSL_set_hostflags(s.ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        SSL_set1_host(s.ssl, options.hostName.c_str());
        SSL_set_tlsext_host_name(s.ssl, options.hostName.c_str());
    }
    SSL_set_connect_state(s.ssl);

    // One deadline covers the whole handshake; the rounds below do not start it afresh.
    const uint32_t deadline = getTickCount() + 1000u * timeoutSeconds;
    for (;;) {
        // SSL_get_error also looks at the thread's error queue, so an old entry would turn a plain
        // "want more input" into a failure.
        ERR_clear_error();
        int result = SSL_do_handshake(s.ssl);
        // Output goes out before the result is judged: the peer answers only after it has the
        // hello, and a refusal still has to deliver its alert.
        bool sent = flushOut(stop);  // the hello, the finish, or the alert of a refusal
        if (result == 1 && sent) {
            s.established = true;
            return true;
        }
        int reason = SSL_get_error(s.ssl, result);
        // A result of 1 gets here only when the last flush failed; it is then reported as
        // "connection closed", without waiting for input.
        if (result == 1 || reason == SSL_ERROR_WANT_READ) {
            Pull p = sent ? pull(deadline, stop) : Pull::peerGone;
            if (p == Pull::got)
                continue;
            peerClosed_ = true;
            error = withDetail(tlsHandshakeFailedText, p == Pull::deadlinePassed ? "no answer in time"
                                                       : p == Pull::stopped      ? "cancelled"
                                                                                 : "connection closed");
            return false;
        }
        peerClosed_ = true;
        // A certificate problem leaves its code here. X509_V_OK means that the handshake failed
        // for another reason, such as no common protocol version, which the library's error queue
        // names.
        long verified = SSL_get_verify_result(s.ssl);
        error = verified != X509_V_OK ? verifyFailure(verified) : withDetail(tlsHandshakeFailedText, libraryReason());
        ERR_clear_error();
        return false;
    }
}

bool TlsSession::flushOut(const StopTest &stop)
{
    char chunk[recordBytes];
    for (;;) {
        int n = BIO_read(state_->out, chunk, sizeof chunk);
        if (n <= 0)
            return true;
        uint16_t sent = 0;
        while (sent < n) {
            // TCP may take only part of the chunk, so the loop goes on from the first byte not
            // queued. Nothing taken at all ends the flush as a failure.
            uint16_t queued = tcpSend(cb_, chunk + sent, static_cast<uint16_t>(n - sent), tcpPush, writeTimeoutSeconds, stop);
            if (queued == 0)
                return false;
            sent = static_cast<uint16_t>(sent + queued);
        }
    }
}

TlsSession::Pull TlsSession::pull(uint32_t deadline, const StopTest &stop)
{
    char chunk[recordBytes];
    TcpReceiveStatus status;
    uint16_t got = tcpReceive(cb_, chunk, sizeof chunk, false, secondsUntil(deadline), status, true, stop);
    // Bytes count before the status: data that came together with the peer's close is still
    // decrypted, and the close is reported by a later call that gets nothing.
    if (got > 0) {
        BIO_write(state_->in, chunk, got);
        return Pull::got;
    }
    switch (status) {
    case tcpPeerGone:
        return Pull::peerGone;
    case tcpStopped:
        return Pull::stopped;
    default:
        return Pull::deadlinePassed;
    }
}

// Adds the result of one successful SSL_read to plain_, pulling from TCP as often as a record is
// incomplete. On false, ended says why; a time-out or a stop leaves the session usable for another
// try.
bool TlsSession::decryptMore(uint32_t deadline, const StopTest &stop, TlsRead &ended)
{
    char chunk[recordBytes];
    for (;;) {
        if (peerClosed_) {
            ended = TlsRead::peerGone;
            return false;
        }
        ERR_clear_error();
        int n = SSL_read(state_->ssl, chunk, sizeof chunk);
        flushOut(stop);  // answers the session may owe (a key update)
        if (n > 0) {
            // Only the part already read is dropped. A CR held back by readLine stays in front, so
            // "\r" followed by a new "\n" is seen as one line end.
            plain_.erase(0, plainRead_);
            plainRead_ = 0;
            plain_.append(chunk, static_cast<size_t>(n));
            return true;
        }
        if (SSL_get_error(state_->ssl, n) == SSL_ERROR_WANT_READ) {
            switch (pull(deadline, stop)) {
            case Pull::got:
                continue;
            case Pull::deadlinePassed:
                ended = TlsRead::deadlinePassed;
                return false;
            case Pull::stopped:
                ended = TlsRead::stopped;
                return false;
            // This leaves only the switch; the code below then sets peerClosed_, and the next
            // round returns peerGone.
            case Pull::peerGone:
                break;
            }
        }
        // close_notify, a closed TCP under the session, or damaged records: nothing more comes.
        ERR_clear_error();
        peerClosed_ = true;
    }
}

TlsRead TlsSession::readLine(PString &line, uint16_t maxLength, uint16_t timeoutSeconds, const StopTest &stop)
{
    // The time-out applies to the whole line, however many records it is spread over.
    const uint32_t deadline = getTickCount() + 1000u * timeoutSeconds;
    // Commands queued without a push must leave first, or the server would have nothing to answer
    // and the read would wait in vain.
    if (!pendingOut_.empty() && !write({}, true, stop))
        return TlsRead::peerGone;
    for (;;) {
        for (;;) {
            if (line.size() >= maxLength)
                return TlsRead::limitReached;
            if (plainRead_ == plain_.size())
                break;
            // With no line end in the buffer the search gives npos, which the minimum turns into
            // the buffer's size, meaning "not ended yet".
            size_t end = std::min(plain_.find_first_of("\r\n", plainRead_), plain_.size());
            // With a limit of 5, "HELLO WORLD" stores "HELLO" and the next call goes on at "
            // WORLD"; nothing is skipped.
            size_t take = std::min<size_t>(end - plainRead_, maxLength - line.size());
            line.append(plain_, plainRead_, take);
            plainRead_ += take;
            if (plainRead_ != end)
                continue;  // the limit
            if (end == plain_.size())
                break;
            if (plain_[end] == '\n') {
                ++plainRead_;
                return TlsRead::lineFound;
            }
            // Whether an LF belongs to this CR is known only from the byte after it.
            if (end + 1 == plain_.size() && !peerClosed_)
                break;
            ++plainRead_;
            if (plainRead_ < plain_.size() && plain_[plainRead_] == '\n')
                ++plainRead_;
            return TlsRead::lineFound;
        }
        TlsRead ended;
        if (!decryptMore(deadline, stop, ended)) {
            if (ended == TlsRead::peerGone && plainWaiting() > 0)
                continue;  // a CR that was the last byte ends its line
            return ended;
        }
    }
}

// True for a small write without a push means only that it was queued; a lost connection shows
// when a later call sends it.
bool TlsSession::write(const std::string &bytes, bool push, const StopTest &stop)
{
    pendingOut_ += bytes;
    if (!push && pendingOut_.size() < recordBytes)
        return true;
    if (peerClosed_ || !state_->established)
        return false;
    while (!pendingOut_.empty()) {
        // Each SSL_write gets at most one record: 40000 bytes go as 16384, 16384 and 7232.
        size_t n = std::min(pendingOut_.size(), recordBytes);
        ERR_clear_error();
        if (SSL_write(state_->ssl, pendingOut_.data(), static_cast<int>(n)) <= 0) {
            ERR_clear_error();
            pendingOut_.clear();
            return false;
        }
        // The bytes are removed before the flush because the session has already encrypted them;
        // keeping them would send them twice.
        pendingOut_.erase(0, n);
        if (!flushOut(stop))
            return false;
    }
    return true;
}

void TlsSession::closeNotify(const StopTest &stop)
{
    if (closeSent_ || !state_->established)
        return;
    // Set before any sending, so a failed attempt is not repeated. Queued data goes ahead of the
    // alert, since nothing may be written after close_notify.
    closeSent_ = true;
    if (!pendingOut_.empty())
        write({}, true, stop);
    ERR_clear_error();
    SSL_shutdown(state_->ssl);
    ERR_clear_error();
    flushOut(stop);
}

bool TlsSession::usable() const { return plainWaiting() > 0 || (!peerClosed_ && state_->established); }
