// Command round trips through sendCommand against a real news server, beside a plain blocking
// socket client doing the same exchange in the same run; and the CPU time readLine uses while it
// waits on a server that says nothing.
//
//   bench_exchange [HOST [PORT [ROUNDS [WAIT_SECONDS]]]]   (defaults 127.0.0.1 119 2000 10)

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "bench/plain_peer.h"
#include "core/settings.h"
#include "net/connection/command_exchange.h"
#include "net/hooks.h"
#include "net/connection/tcp_connection.h"

namespace {

const char *const command = "GROUP misc.test";

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The peer: plain blocking socket calls over the kernel's TCP, one send per command, reading up to
// the reply's LF, on a server connection of its own.
class BlockingClient {
public:
    explicit BlockingClient(int fd) : fd_(fd) {}
    void begin() { flags_ = ::fcntl(fd_, F_GETFL), ::fcntl(fd_, F_SETFL, flags_ & ~O_NONBLOCK); }
    void end() { ::fcntl(fd_, F_SETFL, flags_); }
    std::string exchange(const std::string &line)
    {
        std::string out = line + "\r\n";
        if (::send(fd_, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size()))
            return "";
        return greeting();
    }
    // The next line the server sends.
    std::string greeting()
    {
        for (;;) {
            size_t at = buffer_.find('\n');
            if (at != std::string::npos) {
                std::string reply = buffer_.substr(0, at);
                buffer_.erase(0, at + 1);
                if (!reply.empty() && reply.back() == '\r')
                    reply.pop_back();
                return reply;
            }
            char chunk[4096];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return "";
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

private:
    int fd_;
    int flags_ = 0;
    std::string buffer_;
};

} // namespace

int main(int argc, char **argv)
{
    std::string host = argc > 1 ? argv[1] : "127.0.0.1";
    uint16_t port = static_cast<uint16_t>(argc > 2 ? std::atoi(argv[2]) : 119);
    int rounds = argc > 3 ? std::atoi(argv[3]) : 2000;
    int waitSeconds = argc > 4 ? std::atoi(argv[4]) : 10;

    if (!startStack()) {
        std::fprintf(stderr, "no network: the frame driver did not start\n");
        return 1;
    }
    settings.readTimeout = 600;
    IpAddress address = 0;
    locateHost(host, address, port);

    TcpConnection connection;
    if (!connection.open(address, port) || receiveReply(connection).rfind("20", 0) != 0) {
        std::fprintf(stderr, "exchange: no news server greets on %s:%u\n", host.c_str(), port);
        return 1;
    }
    int plainFd = plainConnect(host, port);
    if (plainFd < 0) {
        std::fprintf(stderr, "no plain connection to %s:%u\n", host.c_str(), port);
        return 1;
    }
    BlockingClient peer(plainFd);
    peer.greeting();

    // Both warm up, then they alternate in batches so that drift in the server hits both alike.
    for (int i = 0; i < 50; ++i)
        sendCommand(connection, command);
    peer.begin();
    for (int i = 0; i < 50; ++i)
        peer.exchange(command);
    peer.end();
    // Each batch gives one figure per client; the medians keep a burst of load on the shared
    // machine from deciding the result.
    const int batches = 100;
    std::chrono::steady_clock::duration ours{}, theirs{};
    std::vector<double> oursBatch, theirsBatch;
    int done = 0;
    for (int b = 0; b < batches; ++b) {
        int n = rounds / batches + (b < rounds % batches ? 1 : 0);
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            if (sendCommand(connection, command).rfind("211 ", 0) != 0) {
                std::fprintf(stderr, "exchange: unexpected reply through sendCommand\n");
                return 1;
            }
        auto t1 = std::chrono::steady_clock::now();
        peer.begin();
        for (int i = 0; i < n; ++i)
            if (peer.exchange(command).rfind("211 ", 0) != 0) {
                std::fprintf(stderr, "exchange: unexpected reply to the blocking client\n");
                return 1;
            }
        auto t2 = std::chrono::steady_clock::now();
        peer.end();
        ours += t1 - t0;
        theirs += t2 - t1;
        done += n;
        oursBatch.push_back(seconds(t1 - t0) * 1e6 / n);
        theirsBatch.push_back(seconds(t2 - t1) * 1e6 / n);
    }
    sendCommand(connection, "QUIT");
    connection.close();
    double oursMean = seconds(ours) * 1e6 / done, theirsMean = seconds(theirs) * 1e6 / done;
    double oursUs = median(oursBatch), theirsUs = median(theirsBatch);
    std::printf("%d round trips of \"%s\" in %d alternating batches\n", done, command, batches);
    std::printf("  sendCommand:     median %.1f us, mean %.1f us per round trip\n", oursUs, oursMean);
    std::printf("  blocking socket: median %.1f us, mean %.1f us per round trip\n", theirsUs, theirsMean);

    // A server that accepts (in the kernel's backlog) and never writes.
    int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(silent, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(silent, 1) != 0 ||
        ::getsockname(silent, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        std::fprintf(stderr, "exchange: no silent server\n");
        return 1;
    }
    TcpConnection waiting;
    if (!waiting.open(a.sin_addr.s_addr, ntohs(a.sin_port))) {
        std::fprintf(stderr, "exchange: cannot reach the silent server\n");
        return 1;
    }
    settings.readTimeout = static_cast<uint16_t>(waitSeconds);
    PString line;
    double cpu0 = cpuSeconds();
    auto w0 = std::chrono::steady_clock::now();
    bool got = waiting.readLine(line, 255);
    double wall = seconds(std::chrono::steady_clock::now() - w0);
    double cpu = cpuSeconds() - cpu0;
    waiting.close();
    ::close(silent);
    std::printf("readLine waiting %.1f s on a silent server (%s): %.3f s CPU, %.2f %% of one core\n", wall,
                got ? "data?" : "timed out", cpu, 100.0 * cpu / wall);

    std::printf("exchange: ours %.1f us/round-trip, blocking-socket %.1f us/round-trip, ratio %.3f\n", oursUs,
                theirsUs, oursUs / theirsUs);
    return 0;
}
