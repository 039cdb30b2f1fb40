#pragma once
// Lines from a blocking socket, as the plain peers of the benchmarks read their replies.

#include <string>
#include <sys/socket.h>

class SocketLines {
public:
    // afterReceive runs after every receive (a peer may ask for quick ACKs there).
    explicit SocketLines(int fd, void (*afterReceive)(int) = nullptr) : fd_(fd), afterReceive_(afterReceive) {}

    // The next line without its CR LF; `atEnd` when the peer closed or failed first.
    std::string line(const char *atEnd)
    {
        for (;;) {
            size_t at = buffer_.find('\n', scanned_);
            if (at != std::string::npos) {
                std::string l = buffer_.substr(0, at > 0 && buffer_[at - 1] == '\r' ? at - 1 : at);
                buffer_.erase(0, at + 1);
                scanned_ = 0;
                return l;
            }
            scanned_ = buffer_.size();
            char chunk[65536];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return atEnd;
            if (afterReceive_)
                afterReceive_(fd_);
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

private:
    int fd_;
    void (*afterReceive_)(int);
    size_t scanned_ = 0;
    std::string buffer_;
};
