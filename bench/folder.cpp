// The folder store on a 200 MB folder of 100 000 messages: a scan beside `grep -c '^From '` over
// the same file, and a compress with 10 % of the messages deleted beside `cp` of the file. The
// folder is generated here, in a scratch directory that is removed afterwards.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/timing.h"
#include "core/status.h"
#include "mail/mail_store.h"

// Generates one source folder and then works on copies of it, so the compress rounds start from
// the same bytes. Each call on the store is followed by a run of the rival tool, timed by wall
// clock in runCommand, and medians over five rounds are compared. The scans share a single copy;
// compressing rewrites the folder, so each of those rounds gets a new copy and selects the folder
// again. The closing line repeats whichever comparison has the higher ratio.
extern char **environ;

namespace {

constexpr int messages = 100000;

// About 2 000 bytes a message: a header of the usual lines and a body of 70-character lines.
std::string generate(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    std::string m;
    const char *words[] = {"the", "folder", "message", "store", "scan", "compress", "line", "text", "mail", "news"};
    // A fixed seed makes the text the same in each run, so timings of different runs concern the
    // same bytes.
    unsigned seed = 1;
    // At 20 seconds a message there are 3 to the minute, 180 to the hour and 4320 to the day.
    // Message 5000 gets day 2, 03:46:40, which is 100000 seconds after the start; the last, 99999,
    // falls on day 24, so the month never overflows.
    for (int i = 0; i < messages; ++i) {
        char head[1024];
        // One message every 20 seconds, so no two have the same date.
        int day = 1 + i / 4320, hour = i / 180 % 24, minute = i / 3 % 60, second = i % 3 * 20;
        // Only the first line matches grep's "^From ", since the From: header has a colon there
        // and the body words are lower case. Messages with i % 10 == 3 get status D, which makes
        // 10 000 of the 100 000 deleted.
        std::snprintf(head, sizeof head,
                      "From user%d@example.org Mon Jan %d %02d:%02d:%02d 1994\r\n"
                      "Return-Path: <user%d@example.org>\r\n"
                      "Received: from mail.example.org by relay.example.net with SMTP id %d; %d Jan 94 %02d:%02d:00\r\n"
                      "Received: from workstation.example.org by mail.example.org; %d Jan 94 %02d:%02d:00\r\n"
                      "From: User Number %d <user%d@example.org>\r\n"
                      "To: reader@example.net\r\n"
                      "Subject: %sthe message number %d of the benchmark folder\r\n"
                      "Date: Mon, %d Jan 94 %02d:%02d:%02d GMT\r\n"
                      "Message-ID: <%d.bench@example.org>\r\n"
                      "X-status: %c\r\n\r\n",
                      i % 997, day, hour, minute, second, i % 997, i, day, hour, minute, day, hour, minute, i % 997, i % 997,
                      i % 3 ? "" : "Re: ", i / 3, day, hour, minute, second, i, i % 10 == 3 ? 'D' : 'R');
        m = head;
        // Body lines are added until the message reaches 1930 bytes. A line stops at 64 to 72
        // characters, plus CR LF, so a message ends between 1930 and 2003 bytes and the folder
        // near 200 MB.
        while (m.size() < 1930) {
            std::string line;
            while (line.size() < 64) {
                // Unsigned arithmetic wraps by definition. The word is picked from the upper 16
                // bits because the low bits of such a generator repeat after short periods.
                seed = seed * 1103515245 + 12345;
                line += words[(seed >> 16) % 10];
                line += ' ';
            }
            m += line + "\r\n";
        }
        std::fwrite(m.data(), 1, m.size(), f);
    }
    std::fclose(f);
    return path;
}

// Output goes to a file: grep stops at the first match when it writes to /dev/null.
double runCommand(std::vector<std::string> args, const std::string &output)
{
    // The pointers refer to the strings in args, the function's own copy, so they stay valid
    // through the spawn. The list must end with a null pointer.
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The figure includes starting the process as well as its work, up to the moment waitpid
    // collects it.
    auto t = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        std::exit(1);
    }
    int status;
    waitpid(pid, &status, 0);
    double ms = msSince(t);
    posix_spawn_file_actions_destroy(&actions);
    return ms;
}

} // namespace

int main()
{
    statusHook = [](const std::string &) {};
    errorHook = [](const std::string &t) { std::fprintf(stderr, "error: %s\n", t.c_str()); };
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/nvbench-folder.XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    std::string dir = std::string(pattern) + "/";
    std::string source = generate(dir + "SOURCE.DAT");
    uintmax_t bytes = std::filesystem::file_size(source);
    std::string output = dir + "OUTPUT";
    runCommand({"cat", source}, output);  // into the page cache

    std::filesystem::copy_file(source, dir + "BENCH.MFL");
    MailStore store(dir);
    store.loadFolders();
    store.selectFolder(store.findFolder("[BENCH.MFL]"));
    std::vector<double> ours, peer;
    for (int i = 0; i < 5; ++i) {
        auto t = Clock::now();
        store.scanFolder();
        ours.push_back(msSince(t));
        peer.push_back(runCommand({"grep", "-c", "^From ", dir + "BENCH.MFL"}, output));
    }
    int listed = store.items.count(), deleted = store.currentFolder->deletedCount;
    double scanOurs = median(ours), scanPeer = median(peer);
    std::printf("folder of %.1f MB, %d messages: %d listed, %d deleted\n", bytes / 1e6, listed + deleted, listed,
                deleted);
    std::printf("scan: ours %.1f ms, grep -c %.1f ms, ratio %.2f\n", scanOurs, scanPeer, scanOurs / scanPeer);

    ours.clear();
    peer.clear();
    for (int i = 0; i < 5; ++i) {
        // Compressing drops the deleted messages, so without a new copy the later rounds would
        // find nothing to remove. Removing a file that does not exist, as COPY in the first round,
        // is no error.
        std::filesystem::remove(dir + "BENCH.MFL");
        std::filesystem::remove(dir + "BENCH.MFB");
        std::filesystem::copy_file(source, dir + "BENCH.MFL");
        std::filesystem::remove(dir + "COPY");
        // Neither side waits for the other's writes to reach the disk.
        ::sync();
        store.selectFolder(store.findFolder("[BENCH.MFL]"));
        auto t = Clock::now();
        bool done = store.compressFolder();
        ours.push_back(msSince(t));
        if (!done) {
            std::fprintf(stderr, "compress failed\n");
            return 1;
        }
        ::sync();
        peer.push_back(runCommand({"cp", source, dir + "COPY"}, output));
    }
    double compressOurs = median(ours), compressPeer = median(peer);
    std::printf("compress: ours %.1f ms, cp %.1f ms, ratio %.2f (the new file synced to the disk, as cp does not)\n",
                compressOurs, compressPeer, compressOurs / compressPeer);
    std::filesystem::remove_all(dir);

    double scanRatio = scanOurs / scanPeer, compressRatio = compressOurs / compressPeer;
    // The larger ratio is the less favourable one: with scan at 1.20 and compress at 1.50, the
    // compress figures are printed.
    if (scanRatio >= compressRatio)
        std::printf("folder: ours %.1f ms, grep %.1f ms, ratio %.2f\n", scanOurs, scanPeer, scanRatio);
    else
        std::printf("folder: ours %.1f ms, cp %.1f ms, ratio %.2f\n", compressOurs, compressPeer, compressRatio);
    return 0;
}
