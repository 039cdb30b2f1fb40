// NNTP over TLS on our stack: GROUP round trips through a TLS session beside the same over plain
// TCP on the same stack, in alternating batches; and the time to a checked session (TCP open,
// handshake, chain and name) beside `openssl s_client` from its start to its "CONNECTION
// ESTABLISHED" against the same server and CA.
//
//   bench_tls CAFILE [COUNT [HOST [TLSPORT [PLAINPORT]]]]   (defaults: 2000 127.0.0.1 563 119)

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/plain_peer.h"
#include "bench/timing.h"
#include "core/settings.h"
#include "net/connection/command_exchange.h"
#include "net/connection/tcp_connection.h"

// POSIX leaves the declaration of environ to the program; posix_spawnp below hands it to the
// client.
extern char **environ;

namespace {

// Upper limits for our median divided by the other side's. A miss is only printed and does not
// change the exit code.
constexpr double roundTripGoal = 1.3;
constexpr double handshakeGoal = 1.5;
constexpr int handshakeRounds = 30;

// Open, and with TLS asked the session, then the greeting. False with a message on stderr.
bool connectTo(TcpConnection &connection, IpAddress address, uint16_t port, const TlsOptions *tls)
{
    if (!connection.open(address, port)) {
        std::fprintf(stderr, "tls: no connection to port %u\n", port);
        return false;
    }
    std::string error;
    if (tls && !connection.startTls(*tls, error)) {
        std::fprintf(stderr, "tls: port %u: %s\n", port, error.c_str());
        return false;
    }
    // The server speaks first, and with TLS only inside the session, so the greeting is read after
    // startTls.
    PString greeting = receiveReply(connection);
    // rfind from position 0 tests the beginning only: 200 and 201, with or without posting
    // allowed, both pass.
    if (greeting.rfind("20", 0) != 0) {
        std::fprintf(stderr, "tls: port %u greets %s\n", port, greeting.c_str());
        return false;
    }
    return true;
}

// Milliseconds from the start of `openssl s_client` until it reports the checked session, or a
// negative number when it does not.
double clientHandshakeMs(const std::string &host, uint16_t port, const std::string &caFile)
{
    int out[2];
    if (::pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as its input the client cannot take anything from the benchmark's own
    // terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Both output streams go into the one pipe, so the report is seen on whichever it is written,
    // and error text is kept for the message below. The actions run in the order added, so the
    // pipe's own descriptors may be closed only after these two.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string target = host + ":" + std::to_string(port);
    // -verify_return_error makes a bad chain end the handshake instead of being merely reported,
    // and -verify_ip compares the certificate with host as an address, so HOST has to be numeric.
    std::vector<std::string> args = {"openssl", "s_client", "-connect", target, "-CAfile", caFile, "-verify_return_error",
                                     "-verify_ip", host, "-brief"};
    // These pointers lead into the strings of args, which therefore must not change or go away
    // before the spawn.
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Taken before the spawn, so that loading the program counts in the client's time.
    Clock::time_point start = Clock::now();
    int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
    // The parent's write end is closed right after this: while it stayed open, read would never
    // report the end of the output of a client that exits early.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    double ms = -1;
    if (spawned == 0) {
        std::string seen;
        char chunk[4096];
        for (;;) {
            pollfd p{out[0], POLLIN, 0};
            // Ten seconds without output, not ten seconds in total, give up and leave ms negative.
            if (::poll(&p, 1, 10000) <= 0)
                break;
            ssize_t n = ::read(out[0], chunk, sizeof chunk);
            if (n <= 0)
                break;
            seen.append(chunk, static_cast<size_t>(n));
            // The whole text so far is searched, since the words may be split between two reads.
            if (seen.find("CONNECTION ESTABLISHED") != std::string::npos) {
                ms = msSince(start);
                break;
            }
        }
        if (ms < 0)
            std::fprintf(stderr, "tls: s_client said: %s\n", seen.c_str());
        ::kill(pid, SIGTERM);
        // Waiting for the terminated client leaves no zombie behind and no process running on into
        // the next timed round.
        int status;
        ::waitpid(pid, &status, 0);
    }
    ::close(out[0]);
    return ms;
}

} // namespace

// Returns 2 for a missing argument, 1 when a connection, a handshake or the GROUP check fails, and
// 0 once the figures are printed, whether the goals are met or not.
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_tls CAFILE [COUNT [HOST [TLSPORT [PLAINPORT]]]]\n");
        return 2;
    }
    const std::string caFile = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 2000;
    const std::string host = argc > 3 ? argv[3] : "127.0.0.1";
    const uint16_t tlsPort = static_cast<uint16_t>(argc > 4 ? std::atoi(argv[4]) : 563);
    const uint16_t plainPort = static_cast<uint16_t>(argc > 5 ? std::atoi(argv[5]) : 119);

    IpAddress address = 0;
    uint16_t ignored = 0;
    if (!startStackFor(host, address, ignored, 60))
        return 1;
    const TlsOptions tls{host, caFile};

    // Handshakes, ours and the library's own client in turn.
    std::vector<double> ours, theirs;
    // The two sides take turns within each round, so a slow spell of the machine or the server
    // falls on both.
    for (int i = 0; i < handshakeRounds; ++i) {
        TcpConnection connection;
        Clock::time_point start = Clock::now();
        if (!connection.open(address, tlsPort)) {
            std::fprintf(stderr, "tls: no connection to port %u\n", tlsPort);
            return 1;
        }
        std::string error;
        if (!connection.startTls(tls, error)) {
            std::fprintf(stderr, "tls: %s\n", error.c_str());
            return 1;
        }
        // The greeting is not waited for, as the client's clock too stops at the established
        // session. Closing comes after the clock has stopped.
        ours.push_back(msSince(start));
        connection.close();
        double ms = clientHandshakeMs(host, tlsPort, caFile);
        if (ms < 0)
            return 1;
        theirs.push_back(ms);
    }

    // Both connections stay open through all batches, so no connection set-up enters the
    // round-trip times.
    TcpConnection secured, plain;
    if (!connectTo(secured, address, tlsPort, &tls) || !connectTo(plain, address, plainPort, nullptr))
        return 1;
    for (TcpConnection *c : {&secured, &plain}) {
        PString reply = sendCommand(*c, "GROUP misc.test");
        // The timed loops ignore their replies, so this is where it is made sure that both ports
        // know the group.
        if (replyCode(reply) != 211) {
            std::fprintf(stderr, "tls: GROUP misc.test: %s\n", reply.c_str());
            return 1;
        }
    }
    const int batches = 40;
    std::vector<double> tlsBatch, plainBatch;
    for (int b = 0; b < batches; ++b) {
        // The remainder goes one each to the first batches: 2010 round trips make 10 batches of 51
        // and 30 of 50.
        int k = count / batches + (b < count % batches ? 1 : 0);
        Clock::time_point t0 = Clock::now();
        for (int i = 0; i < k; ++i)
            sendCommand(secured, "GROUP misc.test");
        double tlsMs = msSince(t0);
        Clock::time_point t1 = Clock::now();
        for (int i = 0; i < k; ++i)
            sendCommand(plain, "GROUP misc.test");
        double plainMs = msSince(t1);
        // Per round trip in microseconds, which makes batches of unequal size comparable: 5 ms for
        // 50 round trips gives 100.
        tlsBatch.push_back(tlsMs * 1000 / k);
        plainBatch.push_back(plainMs * 1000 / k);
    }
    for (TcpConnection *c : {&secured, &plain}) {
        sendCommand(*c, "QUIT");
        c->close();
    }

    // Medians keep a few disturbed batches or handshakes from moving the result.
    double tlsUs = median(tlsBatch), plainUs = median(plainBatch);
    double oursMs = median(ours), theirsMs = median(theirs);
    std::printf("%d GROUP round trips in %d alternating batches, %s ports %u (TLS) and %u (plain)\n", count, batches,
                host.c_str(), tlsPort, plainPort);
    std::printf("  over TLS on our stack:   median %.1f us per round trip\n", tlsUs);
    std::printf("  over plain TCP, ours:    median %.1f us per round trip\n", plainUs);
    std::printf("  ratio %.3f (goal <= %.1f) %s\n", tlsUs / plainUs, roundTripGoal,
                tlsUs / plainUs <= roundTripGoal ? "met" : "MISSED");
    std::printf("%d handshakes, each with the chain and name checked against the CA file\n", handshakeRounds);
    std::printf("  ours (open + startTls):  median %.2f ms\n", oursMs);
    std::printf("  openssl s_client:        median %.2f ms (start of the process to CONNECTION ESTABLISHED)\n",
                theirsMs);
    std::printf("  ratio %.3f (goal <= %.1f) %s\n", oursMs / theirsMs, handshakeGoal,
                oursMs / theirsMs <= handshakeGoal ? "met" : "MISSED");
    return 0;
}
