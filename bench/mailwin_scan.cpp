// The store's scan of one folder alone, the peer of the mail window benchmark (bench/mailwin.sh):
// bench_mailwin_scan MAILDIR TITLE ROUNDS prints the median scan time in milliseconds; with "-" for
// ROUNDS it scans once for every line read from stdin and prints that scan's time and count, so
// that one warm process takes turns with the window.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "mail/mail_store.h"

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_mailwin_scan MAILDIR TITLE ROUNDS\n");
        return 2;
    }
    std::string dir = argv[1];
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    MailStore store(dir);
    store.loadFolders();
    int folder = store.findFolder(argv[2]);
    if (folder < 0) {
        std::fprintf(stderr, "no folder %s in %s\n", argv[2], dir.c_str());
        return 1;
    }
    if (std::string(argv[3]) == "-") {
        char line[64];
        while (std::fgets(line, sizeof line, stdin)) {
            store.selectFolder(folder);
            Clock::time_point t = Clock::now();
            store.scanFolder();
            std::printf("%.1f %d\n", msSince(t), store.items.count());
            std::fflush(stdout);
        }
        return 0;
    }
    std::vector<double> times;
    int listed = 0;
    for (int r = 0; r < std::atoi(argv[3]); ++r) {
        store.selectFolder(folder);
        Clock::time_point t = Clock::now();
        store.scanFolder();
        times.push_back(msSince(t));
        listed = store.items.count();
    }
    std::printf("%.1f %d\n", times.empty() ? 0.0 : median(times), listed);
    return 0;
}
