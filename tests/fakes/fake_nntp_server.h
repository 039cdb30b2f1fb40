#pragma once
// A scriptable NNTP peer on 127.0.0.1 for what a real server will not do on demand: chosen reply
// codes, exact byte runs and chunk boundaries, silence, a close with data unread. It accepts one
// connection and plays its script on its own thread; the lines the client sent are recorded.
//
//   FakeNntpServer fake;
//   fake.send("200 fake ready\r\n").answer("381 password please").answer("502 no").start();
//
// After the script it keeps reading (recording) until the client closes, then closes too, unless
// the script closed first or froze. A startTls step runs the server's handshake (FakeTlsIdentity)
// and records the line "<TLS>"; every step after it goes through the session.

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/fakes/fake_tls_identity.h"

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
    FakeNntpServer &startTls() { return step(Step::startTls, {}); }
    FakeNntpServer &hold() { return step(Step::hold, {}); }                       // silent until the client closes
    // A hung server: reads nothing more and never closes, not even after the client's close,
    // until the fake is destroyed.
    FakeNntpServer &freeze() { return step(Step::freeze, {}); }

    void start() { thread_ = std::thread([this] { run(); }); }

    uint16_t port() const { return port_; }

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
        enum Kind { send, receive, receiveData, close, hold, freeze, startTls } kind;
        std::string bytes;
    };

    FakeNntpServer &step(Step::Kind kind, std::string bytes)
    {
        script_.push_back({kind, std::move(bytes)});
        return *this;
    }

    // Waits for fd to be readable; false when the server is being stopped.
    bool waitReadable(int fd)
    {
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
            // A session may hold decrypted bytes that the socket no longer shows.
            if (!(ssl_ && SSL_pending(ssl_) > 0) && !waitReadable(fd))
                return false;
            char chunk[1024];
            ssize_t n = ssl_ ? SSL_read(ssl_, chunk, sizeof chunk) : ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    void sendBytes(int fd, const std::string &bytes)
    {
        if (ssl_)
            SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
        else
            (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    // The server's handshake on the connection; what the client sent before it is not kept.
    bool acceptTls(int fd)
    {
        buffer_.clear();
        ssl_ = SSL_new(FakeTlsIdentity::get().serverContext());
        SSL_set_fd(ssl_, fd);
        bool ok = SSL_accept(ssl_) == 1;
        std::lock_guard<std::mutex> g(lock_);
        lines_.push_back(ok ? "<TLS>" : "<TLS refused>");
        return ok;
    }

    void closeConnection(int &fd)
    {
        if (ssl_) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
            ssl_ = nullptr;
        }
        ::close(fd);
        fd = -1;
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
                    sendBytes(fd, s.bytes);
                    break;
                case Step::receive:
                    open = readLine(fd, line);
                    break;
                case Step::receiveData:
                    while ((open = readLine(fd, line)) && line != ".") {
                    }
                    break;
                case Step::close:
                    closeConnection(fd);
                    open = false;
                    break;
                case Step::startTls:
                    open = acceptTls(fd);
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
            if (fd >= 0)
                closeConnection(fd);
        }
        std::lock_guard<std::mutex> g(lock_);
        finished_ = true;
        done_.notify_all();
    }

    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::vector<Step> script_;
    std::thread thread_;
    std::string buffer_;
    SSL *ssl_ = nullptr;
    std::mutex lock_;
    std::condition_variable done_;
    std::vector<std::string> lines_;
    bool finished_ = false;
};
