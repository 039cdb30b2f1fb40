// Command round trips through sendCommand against a real news server, beside a plain blocking
// socket client of the kernel doing the same exchange in the same run; and the CPU time readLine
// uses while it waits on a server that says nothing.
//
//   bench_exchange [-driver=D -myip=A -netmask=M] [-plain=HOST[@NETNS]] [-silent=ADDRESS]
//                  [HOST [PORT [ROUNDS [WAIT_SECONDS]]]]        (defaults 127.0.0.1 119 2000 10)
// -driver brings the stack up on that frame driver (as NORVANE_PKTDRV), so the connection object
// runs over it. The plain client connects to HOST, or to -plain's host, from network namespace
// NETNS when given (its socket is made there; the rest of the process stays where it is). The
// silent server listens on -silent's address (default 127.0.0.1), where the stack can reach it.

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

// The peer: plain blocking socket calls on a connection of its own, one send per command,
// reading up to the reply's LF.
class BlockingClient {
public:
    explicit BlockingClient(int fd) : fd_(fd) {}
    ~BlockingClient() { ::close(fd_); }
    std::string exchange(const std::string &line)
    {
        std::string out = line + "\r\n";
        if (::send(fd_, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size()))
            return "";
        return reply();
    }
    std::string reply()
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

std::string option(int &argc, char **argv, const char *key)
{
    std::string k = std::string("-") + key + "=", value;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind(k, 0) == 0)
            value = a.substr(k.size());
        else
            argv[out++] = argv[i];
    }
    argc = out;
    return value;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string driver = option(argc, argv, "driver"), myip = option(argc, argv, "myip"),
                      netmask = option(argc, argv, "netmask"), plain = option(argc, argv, "plain"),
                      silentHost = option(argc, argv, "silent");
    std::string host = argc > 1 ? argv[1] : "127.0.0.1";
    uint16_t port = static_cast<uint16_t>(argc > 2 ? std::atoi(argv[2]) : 119);
    int rounds = argc > 3 ? std::atoi(argv[3]) : 2000;
    int waitSeconds = argc > 4 ? std::atoi(argv[4]) : 10;

    if (!driver.empty())
        setenv("NORVANE_PKTDRV", driver.c_str(), 1);
    if (!myip.empty())
        netSettings.myip = myip;
    if (!netmask.empty())
        netSettings.netmask = parseDotted(netmask);
    IpAddress address = 0;
    if (!startStackFor(host, address, port, 600))
        return 1;
    std::string plainHost = plain.substr(0, plain.find('@'));
    const std::string plainNetns = plain.find('@') == std::string::npos ? "" : plain.substr(plain.find('@') + 1);
    if (plainHost.empty())
        plainHost = host;

    TcpConnection connection;
    if (!connection.open(address, port) || receiveReply(connection).rfind("20", 0) != 0) {
        std::fprintf(stderr, "exchange: no news server greets on %s:%u\n", host.c_str(), port);
        return 1;
    }
    int plainFd = plainConnect(plainHost, port, plainNetns);
    if (plainFd < 0) {
        std::fprintf(stderr, "exchange: the plain client cannot reach %s:%u\n", plainHost.c_str(), port);
        return 1;
    }
    BlockingClient peer(plainFd);
    if (peer.reply().rfind("20", 0) != 0) {
        std::fprintf(stderr, "exchange: the plain client got no greeting\n");
        return 1;
    }

    // Both warm up, then they alternate in batches so that drift in the server hits both alike.
    for (int i = 0; i < 50; ++i)
        sendCommand(connection, command);
    for (int i = 0; i < 50; ++i)
        peer.exchange(command);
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
            for (int i = 0; i < n; ++i)
            if (peer.exchange(command).rfind("211 ", 0) != 0) {
                std::fprintf(stderr, "exchange: unexpected reply to the blocking client\n");
                return 1;
            }
        auto t2 = std::chrono::steady_clock::now();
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
    std::printf("%d round trips of \"%s\" in %d alternating batches; the plain client to %s%s%s\n", done, command,
                batches, plainHost.c_str(), plainNetns.empty() ? "" : " from ", plainNetns.c_str());
    std::printf("  sendCommand:     median %.1f us, mean %.1f us per round trip\n", oursUs, oursMean);
    std::printf("  blocking socket: median %.1f us, mean %.1f us per round trip\n", theirsUs, theirsMean);

    // A server that accepts (in the kernel's backlog) and never writes.
    int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = silentHost.empty() ? htonl(INADDR_LOOPBACK) : parseDotted(silentHost);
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
    networkStop();
    std::printf("readLine waiting %.1f s on a silent server (%s): %.3f s CPU, %.2f %% of one core\n", wall,
                got ? "data?" : "timed out", cpu, 100.0 * cpu / wall);

    std::printf("exchange: ours %.1f us/round-trip, blocking-socket %.1f us/round-trip, ratio %.3f\n", oursUs,
                theirsUs, oursUs / theirsUs);
    return 0;
}
