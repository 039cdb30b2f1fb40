#include "tcp_session.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/settings.h"
#include "net/connection/tcp_connection.h"
#include "net/hooks.h"

namespace {

const char *const stateNames[] = {"closed",      "listen",     "syn_sent",   "syn_received",
                                  "established", "fin_wait_1", "fin_wait_2", "close_wait",
                                  "closing",     "last_ack",   "time_wait"};

const char *stateName(uint8_t state) { return state < std::size(stateNames) ? stateNames[state] : "unknown"; }

// Eight tables, so that the check takes eight bytes a step: a bulk receive is bound by the
// receiver's CPU, and a byte at a time the check cost as much as the stack.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

CrcTables crcTables()
{
    CrcTables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
        for (int k = 1; k < 8; ++k)
            t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
    return t;
}

// A stalled transfer ends with a line rather than a hang; the peers of the tests never pause
// this long.
constexpr uint16_t stallSeconds = 60;

void say(const char *format, auto... values)
{
    std::printf(format, values...);
    std::printf("\n");
    std::fflush(stdout);
}

bool openConnection(const TcpSessionPlan &plan, TcpConnection &connection)
{
    say("opening %s %u", dottedText(plan.address).c_str(), plan.port);
    const StopTest cancel = [] { return abortHook(); };
    bool ok;
    if (plan.openTimeoutSeconds < 0) {
        ok = connection.open(plan.address, plan.port, cancel);
    } else {
        initControlBlock(connection.tcb, netSettings.mss);
        ok = tcpOpen(connection.tcb, plan.address, 0, plan.port, false,
                     static_cast<uint16_t>(plan.openTimeoutSeconds), cancel) &&
             tcpStateOf(connection.tcb) == tcpEstablished;
    }
    say("open %s state %s", ok ? "ok" : "failed", stateName(tcpStateOf(connection.tcb)));
    // The TCP layer keeps a pointer to a block in use: a refused or reset one goes back to closed.
    if (!ok && connection.tcb.inUse)
        tcpClose(connection.tcb, 0);
    return ok;
}

// The bytes sent: xorshift32 from the seed, so that no two runs of a pattern line up with the
// segment boundaries alike.
bool sendBytes(const TcpSessionPlan &plan, TcpConnection &connection)
{
    uint32_t x = plan.seed ? plan.seed : 1, crc = 0;
    uint64_t sent = 0;
    bool whole = true;
    char chunk[4000];
    while (sent < plan.sendBytes) {
        const uint16_t n = static_cast<uint16_t>(std::min<uint64_t>(sizeof chunk, plan.sendBytes - sent));
        for (uint16_t i = 0; i < n; ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            chunk[i] = static_cast<char>(x >> 24);
        }
        const bool last = sent + n == plan.sendBytes;
        const uint16_t queued = tcpSend(connection.tcb, chunk, n, last ? tcpPush : 0, stallSeconds);
        crc = crc32Update(crc, reinterpret_cast<unsigned char *>(chunk), queued);
        sent += queued;
        if (queued < n) {
            whole = false;
            break;
        }
    }
    say("sent %llu %08x %s state %s", static_cast<unsigned long long>(sent), crc, whole ? "whole" : "stopped",
        stateName(tcpStateOf(connection.tcb)));
    return whole;
}

long long cpuMicroseconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

// Also gives the wall and CPU time of the whole receive, for the benchmarks.
void receiveAll(TcpConnection &connection)
{
    const auto start = std::chrono::steady_clock::now();
    const long long cpuStart = cpuMicroseconds();
    uint32_t crc = 0;
    uint64_t received = 0;
    char chunk[4096];
    const char *ending = "peer-gone";
    for (;;) {
        TcpReceiveStatus status;
        const uint16_t n = tcpReceive(connection.tcb, chunk, sizeof chunk, false, stallSeconds, status, true,
                                      [] { return abortHook(); });
        crc = crc32Update(crc, reinterpret_cast<unsigned char *>(chunk), n);
        received += n;
        if (status == tcpPeerGone)
            break;
        if (status == tcpDeadlinePassed || status == tcpStopped) {
            ending = status == tcpStopped ? "stopped" : "stalled";
            break;
        }
    }
    const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    say("received %llu %08x %s in %lld us cpu %lld us state %s", static_cast<unsigned long long>(received), crc,
        ending, static_cast<long long>(wall.count()), cpuMicroseconds() - cpuStart,
        stateName(tcpStateOf(connection.tcb)));
}

} // namespace

uint32_t crc32Update(uint32_t crc, const unsigned char *bytes, size_t length)
{
    static const CrcTables t = crcTables();
    crc = ~crc;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const uint32_t lo = crc ^ (bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][bytes[i + 4]] ^
              t[2][bytes[i + 5]] ^ t[1][bytes[i + 6]] ^ t[0][bytes[i + 7]];
    }
    for (; i < length; ++i)
        crc = t[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool runTcpSession(const TcpSessionPlan &plan)
{
    TcpConnection connection;
    if (!openConnection(plan, connection))
        return false;
    bool whole = true;
    if (plan.sendBytes > 0)
        whole = sendBytes(plan, connection);
    if (plan.receive)
        receiveAll(connection);
    connection.close([] { return abortHook(); });
    say("closed state %s", stateName(tcpStateOf(connection.tcb)));
    return whole;
}
