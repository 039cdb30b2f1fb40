#pragma once
// A scriptable NNTP peer on 127.0.0.1 for what a real server will not do on demand: chosen reply
// codes, exact byte runs and chunk boundaries, silence, a close with data unread. It accepts one
// connection and plays its script on its own thread; the lines the client sent are recorded.
//
//   FakeNntpServer fake;
//   fake.send("200 fake ready\r\n").answer("381 password please").answer("502 no").start();
//
// After the script it keeps reading (recording) until the client closes, then closes too, unless
// the script closed first or froze. A startTls step runs the server side of a TLS handshake with
// the given context (tests/fakes/test_certificates.h); the steps after it go through the session.
// A failed handshake ends the script; tlsFailure() says why.

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class FakeNntpServer {
public:
    FakeNntpServer()
    {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listenFd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        if (::pipe(stopPipe_) != 0)
            stopPipe_[0] = stopPipe_[1] = -1;
    }

    ~FakeNntpServer()
    {
        if (stopPipe_[1] >= 0)
            (void)!::write(stopPipe_[1], "x", 1);
        if (thread_.joinable())
            thread_.join();
        for (int fd : {listenFd_, stopPipe_[0], stopPipe_[1]})
            if (fd >= 0)
                ::close(fd);
    }

    FakeNntpServer(const FakeNntpServer &) = delete;
    FakeNntpServer &operator=(const FakeNntpServer &) = delete;

    // Script steps, played in order.
    FakeNntpServer &send(std::string bytes) { return step(Step::send, std::move(bytes)); }
    FakeNntpServer &receive() { return step(Step::receive, {}); }                 // one client line
    // Client lines up to and including the line "." (a posted article, a mail's DATA).
    FakeNntpServer &receiveData() { return step(Step::receiveData, {}); }
    FakeNntpServer &answer(const std::string &line) { return receive().send(line + "\r\n"); }
    // Client lines up to and including the lone "." that ends an article, then the line sent back.
    FakeNntpServer &article(const std::string &line) { return receiveData().send(line + "\r\n"); }
    FakeNntpServer &closeNow() { return step(Step::close, {}); }
    FakeNntpServer &hold() { return step(Step::hold, {}); }                       // silent until the client closes
    // A hung server: reads nothing more and never closes, not even after the client's close,
    // until the fake is destroyed.
    FakeNntpServer &freeze() { return step(Step::freeze, {}); }
    FakeNntpServer &startTls(std::shared_ptr<SSL_CTX> context)
    {
        step(Step::tls, {});
        script_.back().context = std::move(context);
        return *this;
    }

    void start() { thread_ = std::thread([this] { run(); }); }

    uint16_t port() const { return port_; }

    // Empty unless a startTls step failed; then the library's reason (or "peer closed").
    std::string tlsFailure()
    {
        std::lock_guard<std::mutex> g(lock_);
        return tlsFailure_;
    }
    // Whether the client's close_notify arrived before its close.
    bool closeNotifyReceived()
    {
        std::lock_guard<std::mutex> g(lock_);
        return closeNotify_;
    }

    std::vector<std::string> received()
    {
        std::lock_guard<std::mutex> g(lock_);
        return lines_;
    }

    // Waits (bounded) until the script has run and the connection is closed.
    bool waitFinished(int seconds = 10)
    {
        std::unique_lock<std::mutex> g(lock_);
        return done_.wait_for(g, std::chrono::seconds(seconds), [this] { return finished_; });
    }

private:
    struct Step {
        enum Kind { send, receive, receiveData, close, hold, freeze, tls } kind;
        std::string bytes;
        std::shared_ptr<SSL_CTX> context = {};
    };

    FakeNntpServer &step(Step::Kind kind, std::string bytes)
    {
        script_.push_back({kind, std::move(bytes)});
        return *this;
    }

    // Waits for fd to be readable; false when the server is being stopped.
    bool waitReadable(int fd)
    {
        if (ssl_ && fd != stopPipe_[0] && SSL_pending(ssl_) > 0)
            return true;
        pollfd p[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        for (;;) {
            int n = ::poll(p, 2, -1);
            if (n < 0 && errno == EINTR)
                continue;
            return n > 0 && !(p[1].revents & POLLIN);
        }
    }

    // One line from the client, CR LF taken off. False at end of stream.
    bool readLine(int fd, std::string &line)
    {
        for (;;) {
            size_t at = buffer_.find('\n');
            if (at != std::string::npos) {
                line = buffer_.substr(0, at);
                buffer_.erase(0, at + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                std::lock_guard<std::mutex> g(lock_);
                lines_.push_back(line);
                return true;
            }
            if (!waitReadable(fd))
                return false;
            char chunk[1024];
            ssize_t n = ssl_ ? SSL_read(ssl_, chunk, sizeof chunk) : ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                if (ssl_ && SSL_get_error(ssl_, static_cast<int>(n)) == SSL_ERROR_ZERO_RETURN) {
                    std::lock_guard<std::mutex> g(lock_);
                    closeNotify_ = true;
                }
                return false;
            }
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    void run()
    {
        int fd = -1;
        if (waitReadable(listenFd_))
            fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            bool open = true;
            std::string line;
            for (const Step &s : script_) {
                if (!open)
                    break;
                switch (s.kind) {
                case Step::send:
                    if (ssl_)
                        SSL_write(ssl_, s.bytes.data(), static_cast<int>(s.bytes.size()));
                    else
                        (void)!::send(fd, s.bytes.data(), s.bytes.size(), MSG_NOSIGNAL);
                    break;
                case Step::tls:
                    open = accept(fd, s.context.get());
                    break;
                case Step::receive:
                    open = readLine(fd, line);
                    break;
                case Step::receiveData:
                    while ((open = readLine(fd, line)) && line != ".") {
                    }
                    break;
                case Step::close:
                    if (ssl_)
                        SSL_shutdown(ssl_);
                    ::close(fd);
                    fd = -1;
                    open = false;
                    break;
                case Step::hold:
                    break;
                case Step::freeze:
                    waitReadable(stopPipe_[0]);
                    open = false;
                    break;
                }
            }
            if (fd >= 0 && open) {
                while (readLine(fd, line)) {
                }
            }
            if (ssl_) {
                SSL_free(ssl_);
                ssl_ = nullptr;
            }
            if (fd >= 0)
                ::close(fd);
        }
        std::lock_guard<std::mutex> g(lock_);
        finished_ = true;
        done_.notify_all();
    }

    // The server side of the handshake, waiting in poll so that the fake can still be stopped.
    bool accept(int fd, SSL_CTX *context)
    {
        buffer_.clear();
        ssl_ = SSL_new(context);
        SSL_set_fd(ssl_, fd);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        int result;
        while ((result = SSL_accept(ssl_)) != 1) {
            int reason = SSL_get_error(ssl_, result);
            if (reason == SSL_ERROR_WANT_READ && waitReadable(fd))
                continue;
            if (reason == SSL_ERROR_WANT_WRITE)
                continue;
            unsigned long code = ERR_peek_error();
            const char *text = code ? ERR_reason_error_string(code) : nullptr;
            ERR_clear_error();
            std::lock_guard<std::mutex> g(lock_);
            tlsFailure_ = text ? text : "peer closed";
            return false;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return true;
    }

    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::vector<Step> script_;
    std::thread thread_;
    std::string buffer_;
    std::mutex lock_;
    std::condition_variable done_;
    std::vector<std::string> lines_;
    bool finished_ = false;
    SSL *ssl_ = nullptr;
    std::string tlsFailure_;
    bool closeNotify_ = false;
};
