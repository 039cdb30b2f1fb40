// Posting articles to INN2 through postArticle (header lines, message identifiers with NEWS.ID,
// news.log, dot-stuffing) beside a plain blocking client doing the same POST exchange with the
// same article bytes on a connection of its own, in alternating batches.
//
//   bench_mail_post [COUNT [GROUP]]   (defaults: 500 misc.test)
//   NORVANE_BENCH_NNTP=host:port      the news server (default 127.0.0.1:119)
//   NORVANE_BENCH_PLAIN=HOST[@NETNS]  where the plain client connects instead (bench/plain_peer.h)

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "bench/plain_peer.h"
#include "bench/timing.h"
#include "core/settings.h"
#include "core/text.h"
#include "mail/article_post.h"
#include "net/connection/command_exchange.h"
#include "net/hooks.h"
#include "news/dates.h"
#include "news/news_engine.h"

namespace {

// The peer: one send for each command and for each whole article, replies read line by line.
class PlainPoster {
public:
    // The prefix "20" accepts both 200 and 201, the two greetings of a news server. The descriptor
    // is kept even when the greeting fails, and the destructor closes it.
    bool open(const PlainTarget &to, uint16_t port)
    {
        fd_ = plainConnect(to.host, port, to.netns);
        return fd_ >= 0 && line().rfind("20", 0) == 0;
    }
    ~PlainPoster()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The article's lines, stuffed and ended by CR LF; true on 240.
    bool post(const std::string &article)
    {
        // The article may be sent only after 340 invites it; any other reply means that the server
        // is still waiting for commands.
        if (!send("POST\r\n") || line().rfind("340", 0) != 0)
            return false;
        // The article ends in CR LF, so the added dot line completes the terminator.
        return send(article + ".\r\n") && line().rfind("240", 0) == 0;
    }
    // Reads the reply as well, so the server has answered before the socket is closed.
    void quit() { send("QUIT\r\n"), line(); }

private:
    // MSG_NOSIGNAL turns a connection closed by the server into a failed send; otherwise SIGPIPE
    // would end the program.
    bool send(const std::string &s) { return ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == ssize_t(s.size()); }
    std::string line()
    {
        // Bytes received beyond the LF stay in buffer_ for the next call. The line keeps its CR,
        // which does not matter to callers that compare only the reply code. A closed connection
        // or an error gives an empty string, which fails those comparisons.
        for (;;) {
            size_t at = buffer_.find('\n');
            if (at != std::string::npos) {
                std::string l = buffer_.substr(0, at);
                buffer_.erase(0, at + 1);
                return l;
            }
            char chunk[4096];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return {};
            buffer_.append(chunk, size_t(n));
        }
    }
    int fd_ = -1;
    std::string buffer_;
};

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 500;
    const std::string group = argc > 2 ? argv[2] : "misc.test";
    const char *hostEnv = std::getenv("NORVANE_BENCH_NNTP");
    std::string host = hostEnv && *hostEnv ? hostEnv : "127.0.0.1:119";
    IpAddress address = 0;
    uint16_t port = 119;
    if (!startStackFor(host, address, port, 600))
        return 1;

    // Process id and time mark this run in the directory name, the user name and the plain
    // client's Message-IDs. News servers refuse an identifier they have already seen, so a
    // repeated run needs new ones.
    std::string run = std::to_string(::getpid()) + "x" + std::to_string(std::time(nullptr));
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("nvbench-post." + run);
    std::filesystem::create_directories(dir);
    settings.mailDirectory = dir.string() + "/";
    settings.user = "bench" + run;
    settings.site = "lab.test";
    settings.fullname = "Bench Poster";
    settings.organization = "Norvane Bench";
    productVersion = "Norvane for Windows [Version 1.0 Rev B final beta #4]";

    // About 4 KB of text, a few lines of it beginning with a dot.
    std::string body;
    std::vector<std::string> bodyLines;
    for (int l = 0; l < 60; ++l) {
        std::string line = (l % 15 == 0 ? "." : "") + std::string(63, char('a' + l % 26));
        bodyLines.push_back(line);
        body += line + "\r\n";
    }
    const std::string bodyFile = settings.mailDirectory + "post.msg";
    FILE *f = std::fopen(bodyFile.c_str(), "wb");
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
    std::string stuffedBody;
    for (const std::string &l : bodyLines)
        stuffedBody += (l[0] == '.' ? "." : "") + l + "\r\n";

    // The connection belongs to the engine that is passed to postArticle, so it is opened and its
    // greeting read before the first post.
    NewsEngine &engine = newsEngine();
    TcpConnection &connection = engine.connection;
    if (!connection.open(address, port) || receiveReply(connection).rfind("20", 0) != 0) {
        std::fprintf(stderr, "post: no news server greets on %s\n", host.c_str());
        return 1;
    }
    PlainPoster plain;
    // Uses the address found above, because host may carry a port after a colon.
    if (!plain.open(plainTarget(dottedText(address)), port)) {
        std::fprintf(stderr, "post: the plain client gets no greeting from %s\n", host.c_str());
        return 1;
    }

    PostHeaders headers;
    headers.newsgroups = group;
    const int batches = 50;
    double ours = 0, theirs = 0;
    int failures = 0, done = 0;
    for (int b = 0; b < batches; ++b) {
        // The remainder is spread over the first batches: 523 articles make 23 batches of 11 and
        // 27 of 10.
        int k = count / batches + (b < count % batches ? 1 : 0);
        auto t0 = Clock::now();
        for (int i = 0; i < k; ++i) {
            headers.subject = "bench article " + std::to_string(done + i);
            PString failure = postArticle(headers, bodyFile, "", engine);
            // An empty text means success. Every failure is counted, but only the first of the run
            // is printed, whichever side it comes from, as both share the counter.
            if (!failure.empty() && failures++ == 0)
                std::fprintf(stderr, "post: ours: %s\n", failure.c_str());
        }
        ours += msSince(t0);
        auto t1 = Clock::now();
        for (int i = 0; i < k; ++i) {
            std::string id = "<plain." + run + "." + std::to_string(done + i) + "@lab.test>";
            // Header and date are put together inside the timed part, so the plain figure covers
            // composing the article as well as sending it. "Lines: 60" must agree with the loop
            // that fills the body.
            std::string article = "Path: lab.test!plain\r\nNewsgroups: " + group +
                                  "\r\nFrom: plain@lab.test (Plain Poster)\r\nSubject: plain article " +
                                  std::to_string(done + i) + "\r\nDate: " + headerDate() + "\r\nMessage-ID: " + id +
                                  "\r\nLines: 60\r\nOrganization: Norvane Bench\r\nX-Newsreader: " + productVersion +
                                  "\r\n\r\n" + stuffedBody;
            if (!plain.post(article) && failures++ == 0)
                std::fprintf(stderr, "post: plain client refused\n");
        }
        theirs += msSince(t1);
        // Advanced only after both sides have posted, so they use the same article numbers.
        done += k;
    }
    sendCommand(connection, "QUIT");
    connection.close();
    plain.quit();
    std::filesystem::remove_all(dir);
    // A single failed post on either side suppresses the figures, since the times would then not
    // cover the same work.
    if (failures) {
        std::fprintf(stderr, "post: %d posts failed\n", failures);
        return 1;
    }
    // The description goes to stderr, leaving the result line alone on stdout for a script to
    // read.
    std::fprintf(stderr, "%d articles of %zu bytes posted to %s by each side, in %d alternating batches\n", count,
                body.size(), group.c_str(), batches);
    std::printf("post: ours %.0f ms, plain %.0f ms, ratio %.2f\n", ours, theirs, ours / theirs);
    return 0;
}
