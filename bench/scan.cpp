// The group scan against INN2 beside a plain socket client that sends one XOVER for the group's
// whole range and reads it to the end: the time to scan a group of 100 000 articles into items in
// each of the five orders, the time per item at 10 000 and at 100 000, and the heap held per item
// beside the overview bytes per article. Runs inside a lab whose INN2 on 127.0.0.1:119 holds the
// groups named on the command line (bench/scan.sh makes them); NORVANE_BENCH_NNTP=HOST names
// another address of it, and NORVANE_BENCH_PLAIN where the plain client connects (plain_peer.h).
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "bench/plain_peer.h"
#include "core/settings.h"
#include "core/status.h"
#include "net/connection/command_exchange.h"
#include "net/hooks.h"
#include "news/group_scan.h"
#include "news/news_engine.h"

#include "bench/timing.h"

namespace {

// The news server's address as the benchmark was given it.
std::string serverHost = "127.0.0.1";

// The way other readers fetch overview: GROUP, one XOVER first-last, read to the final dot.
class PlainClient {
public:
    bool open(const PlainTarget &to)
    {
        fd = plainConnect(to.host, 119, to.netns);
        return fd >= 0 && line().rfind("200", 0) == 0;
    }
    ~PlainClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
    std::string command(const std::string &c)
    {
        std::string out = c + "\r\n";
        (void)!::send(fd, out.data(), out.size(), 0);
        return line();
    }
    std::string line()
    {
        for (;;) {
            size_t at = buffer.find("\r\n", used);
            if (at != std::string::npos) {
                std::string l = buffer.substr(used, at - used);
                used = at + 2;
                return l;
            }
            if (!fill())
                return {};
        }
    }
    // Reads the data of a multi-line reply to its end; gives the lines and their bytes.
    void drain(long &lines, long &bytes)
    {
        lines = bytes = 0;
        for (;;) {
            size_t at = buffer.find("\r\n", used);
            if (at == std::string::npos) {
                if (!fill())
                    return;
                continue;
            }
            if (at - used == 1 && buffer[used] == '.') {
                used = at + 2;
                return;
            }
            ++lines;
            bytes += long(at - used + 2);
            used = at + 2;
        }
    }

private:
    bool fill()
    {
        buffer.erase(0, used);
        used = 0;
        char chunk[65536];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, size_t(n));
        return true;
    }
    int fd = -1;
    std::string buffer;
    size_t used = 0;
};

struct PlainFigures {
    double ms;
    long lines, bytes;
};

PlainFigures plainDrain(const std::string &group)
{
    PlainClient c;
    if (!c.open(plainTarget(serverHost)))
        return {0, 0, 0};
    std::string g = c.command("GROUP " + group);
    std::string rest = g;
    takeInteger(rest);
    takeInteger(rest);
    long first = takeInteger(rest), last = takeInteger(rest);
    PlainFigures f{};
    auto t = Clock::now();
    if (c.command("XOVER " + std::to_string(first) + "-" + std::to_string(last)).rfind("224", 0) == 0)
        c.drain(f.lines, f.bytes);
    f.ms = msSince(t);
    return f;
}

// Bytes the allocator has handed out, small blocks and large (mapped) ones alike.
size_t heapInUse()
{
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Processor time of this process (user and system), in milliseconds: beside a scan's time it
// tells the engine's own work from its waits for the server.
double processorMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

struct ScanFigures {
    double ms;
    int items;
    long heap;
    double cpuMs;
};

// Scans the group from a read state of nothing read; the items stay in the engine.
ScanFigures ourScan(NewsEngine &engine, uint8_t key)
{
    engine.articleItems.freeAll();
    ReadState &rs = readStateOf(*engine.currentGroup);
    rs.readTo = 0;
    rs.unreadMarks.freeAll();
    rs.unreadMarks.compact();
    engine.articleItems.sortKey = key;
    malloc_trim(0);
    size_t before = heapInUse();
    double cpu = processorMs();
    auto t = Clock::now();
    scanGroup(engine);
    double ms = msSince(t);
    cpu = processorMs() - cpu;
    size_t after = heapInUse();
    return {ms, engine.articleItems.count(), long(after) - long(before), cpu};
}

// Insertion alone, in thread order, of a list where half the articles are replies (to a random
// earlier topic, or to one the list does not hold): microseconds per item.
double threadInsertion(int count)
{
    ArticleList list;
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    auto t = Clock::now();
    for (int n = 1; n <= count; ++n) {
        std::string subject = n % 2 ? "discussion of topic number " + std::to_string(n)
                                    : "Re: discussion of topic number " +
                                          std::to_string(next() % 4 ? 1 + 2 * (next() % uint32_t(n / 2)) : count + n);
        list.insertItem(ArticleItem::make(n, subject, "Some Poster", "12", "Tue, 04 Jan 1994 17:30:00 GMT"));
    }
    return msSince(t) * 1000.0 / count;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_scan GROUP-OF-100000 GROUP-OF-10000 [rounds]\n");
        return 2;
    }
    std::string big = argv[1], small = argv[2];
    int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    errorHook = [](const std::string &t) { std::fprintf(stderr, "error: %s\n", t.c_str()); };
    if (const char *given = std::getenv("NORVANE_BENCH_NNTP"); given && *given)
        serverHost = given;
    IpAddress address = 0;
    uint16_t port = 119;
    if (!startStackFor(serverHost, address, port, 60))
        return 1;
    NewsEngine engine;
    if (!engine.connection.open(address, port)) {
        std::fprintf(stderr, "no news server on %s:%u\n", serverHost.c_str(), port);
        return 1;
    }
    PString greeting;
    receiveReplyLine(engine.connection, greeting);
    engine.overviewProbePending = false;

    static const char *const names[5] = {"date", "name", "subject", "thread", "unsorted"};
    static const uint8_t order[5] = {byThread, byDate, byName, bySubject, unsorted};

    // Warm INN2's overview cache for both groups.
    plainDrain(big);
    plainDrain(small);

    // Each scan runs right after a plain drain and is judged against it, so that a slower or
    // faster moment of the shared machine falls on both.
    std::vector<double> plain;
    PlainFigures plainBig{};
    selectGroupNamed(engine, big);
    double worst = 0, worstMs = 0, worstPlain = 0, threadMs = 0;
    const char *worstName = "";
    ScanFigures heapFigures{};
    for (uint8_t key : order) {
        std::vector<double> times, plains, ratios, cpus;
        ScanFigures f{};
        for (int r = 0; r < rounds; ++r) {
            plainBig = plainDrain(big);
            plains.push_back(plainBig.ms);
            plain.push_back(plainBig.ms);
            f = ourScan(engine, key);
            times.push_back(f.ms);
            cpus.push_back(f.cpuMs);
            ratios.push_back(f.ms / plainBig.ms);
        }
        double ms = median(times), ratio = median(ratios);
        if (f.items != plainBig.lines)
            std::fprintf(stderr, "scan by %s listed %d items of %ld\n", names[key], f.items, plainBig.lines);
        std::printf(
            "scan by %-8s %d items, %.1f ms (processor %.1f ms) beside a plain drain of %.1f ms, ratio %.2f, heap per "
            "item %.0f bytes\n",
            names[key], f.items, ms, median(cpus), median(plains), ratio, double(f.heap) / f.items);
        if (key == byThread) {
            threadMs = ms;
            heapFigures = f;
        }
        if (ratio > worst) {
            worst = ratio;
            worstMs = ms;
            worstPlain = median(plains);
            worstName = names[key];
        }
    }
    std::printf("plain XOVER drain of %s: %ld lines, %ld bytes, %.1f ms\n", big.c_str(), plainBig.lines, plainBig.bytes,
                median(plain));

    selectGroupNamed(engine, small);
    std::vector<double> smallTimes;
    ScanFigures smallFigures{};
    for (int r = 0; r < rounds; ++r) {
        smallFigures = ourScan(engine, byThread);
        smallTimes.push_back(smallFigures.ms);
    }
    double perSmall = median(smallTimes) * 1000.0 / smallFigures.items;
    double perBig = threadMs * 1000.0 / heapFigures.items;
    std::printf("time per item by thread: %.2f us at %d, %.2f us at %d, growth %.2f\n", perSmall, smallFigures.items,
                perBig, heapFigures.items, perBig / perSmall);
    double insertSmall = threadInsertion(10000), insertBig = threadInsertion(100000);
    std::printf(
        "thread insertion alone, half of them replies: %.2f us per item at 10000, %.2f us at 100000, growth %.2f\n",
        insertSmall, insertBig, insertBig / insertSmall);
    std::printf("heap per item by thread: %.0f bytes (items, list and marks), overview bytes per article %.0f\n",
                double(heapFigures.heap) / heapFigures.items, double(plainBig.bytes) / double(plainBig.lines));
    std::printf("worst order: %s\n", worstName);
    std::printf("scan: ours %.1f ms, plain %.1f ms, ratio %.2f\n", worstMs, worstPlain, worst);
    engine.connection.close();
    return 0;
}
