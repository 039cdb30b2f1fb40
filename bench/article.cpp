// ARTICLE retrievals into display lines (short headers, word wrap at 80) through loadArticle,
// beside a plain blocking socket client that reads the same articles line by line on the same
// connection, in alternating batches.
//
//   bench_article GROUP [COUNT [HOST [PORT]]]   (defaults: 2000 127.0.0.1 119)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "bench/plain_peer.h"
#include "bench/socket_lines.h"
#include "core/settings.h"
#include "core/text.h"
#include "net/connection/command_exchange.h"
#include "net/hooks.h"
#include "news/article_retrieval.h"
#include "news/news_engine.h"

namespace {

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// INN2 writes the status line of a reply before the article: with the client's ACK delayed, the
// server's Nagle holds the article back some 40 ms. The plain client asks for quick ACKs after
// every receive, as the connection's transport does, so that the figures show the reading.
void quickAck(int fd)
{
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The peer: one send per command, then lines up to the "." line, each kept as a string.
class BlockingReader {
public:
    explicit BlockingReader(int fd) : fd_(fd) {}
    void begin() { flags_ = ::fcntl(fd_, F_GETFL), ::fcntl(fd_, F_SETFL, flags_ & ~O_NONBLOCK); }
    void end() { ::fcntl(fd_, F_SETFL, flags_); }
    // The article's lines; empty when the reply was not 220.
    std::vector<std::string> article(long n)
    {
        std::string out = "ARTICLE " + std::to_string(n) + "\r\n";
        std::vector<std::string> lines;
        if (::send(fd_, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size()) || line().rfind("220", 0) != 0)
            return lines;
        for (;;) {
            std::string l = line();
            if (l == ".")
                return lines;
            lines.push_back(std::move(l));
        }
    }
    std::string greeting() { return line(); }
    // One command line and its reply line.
    std::string command(const std::string &text)
    {
        std::string out = text + "\r\n";
        return ::send(fd_, out.data(), out.size(), 0) == static_cast<ssize_t>(out.size()) ? line() : "";
    }

private:
    std::string line() { return lines_.line("."); }

    int fd_;
    int flags_ = 0;
    SocketLines lines_{fd_, quickAck};
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_article GROUP [COUNT [HOST [PORT]]]\n");
        return 2;
    }
    std::string group = argv[1];
    int count = argc > 2 ? std::atoi(argv[2]) : 2000;
    std::string host = argc > 3 ? argv[3] : "127.0.0.1";
    uint16_t port = static_cast<uint16_t>(argc > 4 ? std::atoi(argv[4]) : 119);

    IpAddress address = 0;
    if (!startStackFor(host, address, port, 600))
        return 1;
    NewsEngine &engine = newsEngine();
    TcpConnection &connection = engine.connection;
    if (!connection.open(address, port) || receiveReply(connection).rfind("20", 0) != 0) {
        std::fprintf(stderr, "article: no news server greets on %s:%u\n", host.c_str(), port);
        return 1;
    }
    std::string reply = sendCommand(connection, "GROUP " + group);
    if (replyCode(reply) != 211) {
        std::fprintf(stderr, "article: %s\n", reply.c_str());
        return 1;
    }
    takeInteger(reply), takeInteger(reply);
    long first = takeInteger(reply), last = takeInteger(reply);
    if (last - first + 1 < count) {
        std::fprintf(stderr, "article: %s holds %ld articles, %d wanted\n", group.c_str(), last - first + 1, count);
        return 1;
    }
    int plainFd = plainConnect(host, port);
    if (plainFd < 0) {
        std::fprintf(stderr, "no plain connection to %s:%u\n", host.c_str(), port);
        return 1;
    }
    BlockingReader peer(plainFd);
    peer.greeting();
    peer.command("GROUP " + group);
    const ArticleView view{true, false, false, articleWrapWidth};

    // Both read every article once, so that the server has them at hand for either.
    long displayLines = 0, peerLines = 0;
    for (long n = first; n < first + count; ++n)
        loadArticle(engine, int32_t(n), view);
    peer.begin();
    for (long n = first; n < first + count; ++n)
        peer.article(n);
    peer.end();

    const int batches = 40;
    std::vector<double> oursBatch, theirsBatch;
    std::chrono::steady_clock::duration ours{}, theirs{};
    long n = first;
    for (int b = 0; b < batches; ++b) {
        int k = count / batches + (b < count % batches ? 1 : 0);
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < k; ++i) {
            loadArticle(engine, int32_t(n + i), view);
            displayLines += engine.article.lines.count();
        }
        auto t1 = std::chrono::steady_clock::now();
        peer.begin();
        for (int i = 0; i < k; ++i)
            peerLines += long(peer.article(n + i).size());
        peer.end();
        auto t2 = std::chrono::steady_clock::now();
        n += k;
        ours += t1 - t0;
        theirs += t2 - t1;
        oursBatch.push_back(seconds(t1 - t0) * 1e6 / k);
        theirsBatch.push_back(seconds(t2 - t1) * 1e6 / k);
    }
    sendCommand(connection, "QUIT");
    connection.close();
    double oursUs = median(oursBatch), theirsUs = median(theirsBatch);
    std::printf("%d ARTICLE retrievals of %s in %d alternating batches\n", count, group.c_str(), batches);
    std::printf("  loadArticle (word wrap 80): median %.1f us, mean %.1f us per article, %ld display lines\n", oursUs,
                seconds(ours) * 1e6 / count, displayLines);
    std::printf("  blocking socket reader:     median %.1f us, mean %.1f us per article, %ld lines\n", theirsUs,
                seconds(theirs) * 1e6 / count, peerLines);
    std::printf("article: ours %.1f us/article, blocking-socket %.1f us/article, ratio %.3f\n", oursUs, theirsUs,
                oursUs / theirsUs);
    return 0;
}
