// Mail over SMTP and POP3 against the lab's Postfix and Dovecot, beside a plain blocking socket
// client doing the same exchange. One phase per call, so that the script can wait for Postfix to
// deliver in between:
//
//   bench_mail send-ours|send-plain COUNT USER [HOST [PORT]]     COUNT messages of 4 KB, one connection
//   bench_mail fetch-ours|fetch-plain USER PASSWORD DIR [HOST [PORT]]   every waiting message, deleted
//
// Each prints "<phase> <messages> <milliseconds>". The plain phases connect to HOST, or where
// NORVANE_BENCH_PLAIN says (bench/plain_peer.h).

#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "bench/socket_lines.h"
#include "bench/plain_peer.h"
#include "bench/timing.h"
#include "core/settings.h"
#include "mail/mail_store.h"
#include "mail/pop_fetch.h"
#include "mail/smtp_exchange.h"
#include "net/connection/command_exchange.h"
#include "net/hooks.h"

namespace {

// 4 KB of text: 64 lines of 63 characters, every eighth beginning with a dot.
std::vector<std::string> bodyLines(int n)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 64; ++i) {
        std::string l = (i % 8 == 0 ? "." : "") + std::string("message ") + std::to_string(n) + " line " + std::to_string(i) + " ";
        while (l.size() < 63)
            l += char('a' + (l.size() * 7 + i) % 26);
        lines.push_back(l);
    }
    return lines;
}

// The empty last entry becomes the blank line that separates header from body, so callers can send
// the body straight after. Process id and message number together keep the Message-IDs of one run
// apart.
std::vector<std::string> headerLines(int n, const std::string &to)
{
    return {"To: " + to, "From: bench@lab.test", "Subject: bench mail " + std::to_string(n),
            "Date: Fri, 25 Dec 2026 00:00:00 +0000", "Message-ID: <bench." + std::to_string(getpid()) + "." +
            std::to_string(n) + "@lab.test>", ""};
}

// The plain peer: blocking socket, one send per command, the message text sent in one piece.
class PlainClient {
public:
    // Takes ownership of the socket, which the destructor closes. A failed connection leaves fd_
    // negative, so callers ask connected() before any exchange. fd_ must stay declared before
    // lines_, whose initializer reads it.
    PlainClient(const PlainTarget &to, uint16_t port) : fd_(plainConnect(to.host, port, to.netns)) {}
    bool connected() const { return fd_ >= 0; }
    ~PlainClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A short count is treated as failure; the remainder is not sent again.
    bool put(const std::string &bytes) { return ::send(fd_, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()); }
    std::string line() { return lines_.line(""); }
    // The final line of an SMTP reply.
    std::string reply()
    {
        // SMTP marks every line of a reply but the last with a hyphen after the code: "250-SIZE"
        // is read past, "250 HELP" is returned. POP3 status lines such as "+OK 3 messages" have a
        // space there, so fetchPlain can use the same function.
        std::string l;
        do
            l = line();
        while (l.size() >= 4 && l[3] == '-');
        return l;
    }
    std::string command(const std::string &c)
    {
        put(c + "\r\n");
        return reply();
    }

private:
    int fd_;
    SocketLines lines_{fd_};
};

// Returns -1 when the session cannot be set up. After that the first refusal ends the loop and the
// number of messages accepted so far is returned, so the result can be below count.
int sendOurs(int count, const std::string &to, IpAddress address, uint16_t port)
{
    TcpConnection connection;
    if (!connection.open(address, port))
        return -1;
    SmtpExchange smtp(connection);
    if (!smtp.greet("bench.lab.test"))
        return -1;
    int sent = 0;
    for (int n = 1; n <= count; ++n) {
        if (!smtp.envelope("bench@lab.test", {to}))
            break;
        // The message lines may follow only once envelope has succeeded, and endMessage decides
        // whether the message counts.
        for (const std::string &l : headerLines(n, to))
            smtp.sendLine(l);
        for (const std::string &l : bodyLines(n))
            smtp.sendLine(l);
        if (!smtp.endMessage())
            break;
        ++sent;
    }
    smtp.quit();
    connection.close();
    return sent;
}

int sendPlain(int count, const std::string &to, const PlainTarget &server, uint16_t port)
{
    PlainClient c(server, port);
    if (!c.connected() || c.reply().rfind("220", 0) != 0 || c.command("HELO bench.lab.test").rfind("250", 0) != 0)
        return -1;
    int sent = 0;
    for (int n = 1; n <= count; ++n) {
        if (c.command("MAIL FROM: <bench@lab.test>").rfind("250", 0) != 0 ||
            c.command("RCPT TO:<" + to + ">").rfind("250", 0) != 0 || c.command("DATA").rfind("354", 0) != 0)
            break;
        // The whole message is gathered first so that it leaves in one send, not one for each
        // line.
        std::string text;
        for (const std::string &l : headerLines(n, to))
            text += l + "\r\n";
        // SMTP ends a message at a line holding only a dot, so a leading dot is doubled and the
        // receiver removes one: ".message" travels as "..message". This touches 8 of the 64 lines.
        for (const std::string &l : bodyLines(n))
            text += (l[0] == '.' ? "." : "") + l + "\r\n";
        // The text already ends in CR LF, so these three bytes complete the CR LF, dot, CR LF that
        // ends the data.
        text += ".\r\n";
        if (!c.put(text) || c.reply().rfind("250", 0) != 0)
            break;
        ++sent;
    }
    c.command("QUIT");
    return sent;
}

int fetchPlain(const std::string &user, const std::string &password, const std::string &dir,
               const PlainTarget &server, uint16_t port)
{
    PlainClient c(server, port);
    if (!c.connected() || c.line().rfind("+OK", 0) != 0 || c.command("USER " + user).rfind("+OK", 0) != 0 ||
        c.command("PASS " + password).rfind("+OK", 0) != 0)
        return -1;
    std::string stat = c.command("STAT");
    if (stat.rfind("+OK", 0) != 0)
        return -1;
    // Skips "+OK"; atol passes over the space and stops at the next one, so "+OK 12 49920" gives
    // 12.
    long count = std::atol(stat.c_str() + 3);
    std::FILE *out = std::fopen((dir + "plain.mbox").c_str(), "wb");
    if (!out)
        return -1;
    int stored = 0;
    for (long i = 1; i <= count; ++i) {
        if (c.command("RETR " + std::to_string(i)).rfind("+OK", 0) != 0)
            break;
        std::fputs("From bench\n", out);
        // A lone dot ends the message, since the server doubles the leading dot of any text line.
        // The extra dot is dropped again here: "..message" is stored as ".message".
        for (std::string l = c.line(); l != "."; l = c.line()) {
            const char *p = l.c_str() + (l.rfind("..", 0) == 0 ? 1 : 0);
            std::fputs(p, out);
            std::fputc('\n', out);
        }
        if (c.command("DELE " + std::to_string(i)).rfind("+OK", 0) != 0)
            break;
        // A message counts only when both its retrieval and its deletion were accepted.
        ++stored;
    }
    // A POP3 server removes the messages marked by DELE only after QUIT, so this is sent even when
    // the loop broke off early.
    c.command("QUIT");
    // fclose writes out what is still buffered, so a full disk may show only here; it turns the
    // result into -1.
    return std::fclose(out) == 0 ? stored : -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_mail send-ours|send-plain COUNT USER [HOST [PORT]]\n"
                             "       bench_mail fetch-ours|fetch-plain USER PASSWORD DIR [HOST [PORT]]\n");
        return 2;
    }
    std::string phase = argv[1];
    bool fetching = phase.rfind("fetch", 0) == 0;
    // The fetch phases take one argument more than the send phases, which moves HOST and PORT
    // along by one. Without DIR a fetch phase fails its argc > 4 test below and ends in the last
    // branch with code 2.
    int hostArg = fetching ? 5 : 4;
    std::string host = argc > hostArg ? argv[hostArg] : "127.0.0.1";
    uint16_t port = uint16_t(argc > hostArg + 1 ? std::atoi(argv[hostArg + 1]) : fetching ? 110 : 25);
    IpAddress address = 0;
    if (!startStackFor(host, address, port, 600))
        return 1;

    // For the other three phases the time includes connecting, greeting and QUIT.
    Clock::time_point t0 = Clock::now();
    int done = -1;
    if (phase == "send-ours") {
        done = sendOurs(std::atoi(argv[2]), std::string(argv[3]) + "@lab.test", address, port);
    } else if (phase == "send-plain") {
        done = sendPlain(std::atoi(argv[2]), std::string(argv[3]) + "@lab.test", plainTarget(host), port);
    } else if (phase == "fetch-ours" && argc > 4) {
        std::string dir = std::string(argv[4]) + "/";
        // The settings have to be in place before popFetch is called, as it receives only the
        // store, a flag and the counter.
        settings.mailDirectory = dir;
        settings.popHost = host + ":" + std::to_string(port);
        settings.popUsername = argv[2];
        settings.popPassword = argv[3];
        MailStore store(dir);
        store.loadFolders();
        if (store.findFolder("Incoming Mail") < 0 && !store.createFolder("Incoming Mail"))
            return 1;
        // The clock starts again here, so that loading the folders and creating the missing one do
        // not count towards the fetch.
        t0 = Clock::now();
        popFetch(store, false, done);
    } else if (phase == "fetch-plain" && argc > 4) {
        done = fetchPlain(argv[2], argv[3], std::string(argv[4]) + "/", plainTarget(host), port);
    } else {
        std::fprintf(stderr, "bench_mail: unknown phase %s\n", phase.c_str());
        return 2;
    }
    double ms = msSince(t0);
    // done stays at -1 unless a phase sets it. A phase that stopped part way still succeeds, and
    // the printed count shows how far it got.
    if (done < 0) {
        std::fprintf(stderr, "bench_mail: %s failed\n", phase.c_str());
        return 1;
    }
    std::printf("%s %d %.1f\n", phase.c_str(), done, ms);
    return 0;
}
