// NEWS.INI load and save of 100 000 groups (20 000 subscribed, with read states over a million
// article numbers and scattered unread runs) beside a plain buffered read and write of the same
// bytes, and what the mark sets hold per 1 000 unread articles.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "bench/timing.h"
#include "core/status.h"
#include "news/group_database.h"
#include "news/group_file.h"

namespace {

void buildDatabase(GroupDatabase &db)
{
    std::mt19937 rng(42);
    std::vector<std::string> names;
    for (int i = 0; i < 100000; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s.group%06d.%s", i % 3 ? "comp" : "alt", i, i % 2 ? "misc" : "d");
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (int i = 0; i < 100000; ++i) {
        auto g = std::make_unique<GroupEntry>();
        g->name = names[i];
        int32_t top = 1000000 + int32_t(rng() % 1000000);
        if (i % 5 == 0) {
            g->flags = groupSubscribed;
            ReadState &rs = readStateOf(*g);
            rs.readTo = top;
            // Scattered unread runs over the last million articles.
            int runs = 10 + int(rng() % 40);
            for (int r = 0; r < runs; ++r) {
                int32_t a = top - 999999 + int32_t(rng() % 1000000);
                int32_t len = rng() % 4 ? 1 + int32_t(rng() % 8) : 1 + int32_t(rng() % 300);
                storeMarks(rs.unreadMarks, a, std::min<int64_t>(int64_t(a) + len - 1, top));
            }
        } else {
            readStateOf(*g).readTo = top;  // read once, unsubscribed since
        }
        db.allGroups.insert(std::move(g));
    }
}

std::string readAll(const std::string &path)
{
    std::string s;
    FILE *f = std::fopen(path.c_str(), "rb");
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

// The peer: the same lines read with getline and written with fwrite, through stdio buffers of
// 4096 bytes, the write flushed to the disk like ours.
size_t plainRead(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    std::setvbuf(f, nullptr, _IOFBF, 4096);
    char *line = nullptr;
    size_t cap = 0, total = 0;
    ssize_t n;
    while ((n = getline(&line, &cap, f)) > 0)
        total += size_t(n);
    std::free(line);
    std::fclose(f);
    return total;
}

void plainWrite(const std::string &path, const std::vector<std::string> &lines, bool sync = true)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    std::setvbuf(f, nullptr, _IOFBF, 4096);
    for (const std::string &l : lines)
        std::fwrite(l.data(), 1, l.size(), f);
    std::fflush(f);
    if (sync)
        fsync(fileno(f));
    std::fclose(f);
}

struct MarkFigures {
    int64_t bytes = 0, unread = 0, blocks = 0;
    double perThousand() const { return unread ? double(bytes) * 1000.0 / double(unread) : 0; }
};

MarkFigures marksOf(const GroupDatabase &db)
{
    MarkFigures m;
    for (const GroupPointer &g : db.allGroups)
        if (g->readState) {
            m.bytes += g->readState->unreadMarks.bytesHeld();
            m.blocks += g->readState->unreadMarks.count();
            m.unread += markCount(g->readState->unreadMarks);
        }
    return m;
}

// Fresh pages the process has touched so far: a load that cannot reuse freed memory pays for each.
long pageFaults()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

MarkFigures loadedMarks(const std::string &dir, const std::string &line)
{
    std::string path = dir + "/MARKS.INI";
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fputs(line.c_str(), f);
    std::fclose(f);
    GroupDatabase db;
    db.loadGroupFile(path);
    return marksOf(db);
}

} // namespace

int main(int argc, char **argv)
{
    // Every round loads into memory the last round gave back. Whether the allocator hands that to
    // the system between rounds (and the next load faults every page in again) would otherwise
    // depend on where some unrelated small allocation happened to fall: keep it in the process.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    bool profileLoad = argc > 1 && std::string(argv[1]) == "load";
    errorHook = [](const std::string &t) { std::fprintf(stderr, "error: %s\n", t.c_str()); };
    char tmpl[] = "/tmp/nvbench.XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string path = dir + "/NEWS.INI", plainPath = dir + "/PLAIN.INI";

    GroupDatabase source;
    buildDatabase(source);
    source.saveGroupFile(path);
    std::string bytes = readAll(path);
    std::vector<std::string> lines;
    for (size_t s = 0; s < bytes.size();) {
        size_t e = bytes.find('\n', s) + 1;
        lines.push_back(bytes.substr(s, e - s));
        s = e;
    }
    std::printf("NEWS.INI: %zu lines, %zu bytes\n", lines.size(), bytes.size());

    if (profileLoad) {  // for a profiler: only loads
        for (int round = 0; round < 30; ++round) {
            GroupDatabase db;
            db.loadGroupFile(path);
        }
        std::filesystem::remove_all(dir);
        return 0;
    }
    std::vector<double> load, save, read, write, writeNoSync, loadFaults;
    for (int round = 0; round < 7; ++round) {
        auto t = Clock::now();
        source.saveGroupFile(path);
        save.push_back(msSince(t));

        t = Clock::now();
        plainWrite(plainPath, lines);
        write.push_back(msSince(t));

        t = Clock::now();
        plainWrite(plainPath, lines, false);
        writeNoSync.push_back(msSince(t));

        auto db = std::make_unique<GroupDatabase>();
        long faults = pageFaults();
        t = Clock::now();
        db->loadGroupFile(path);
        load.push_back(msSince(t));
        loadFaults.push_back(double(pageFaults() - faults));
        if (db->allGroups.count() != 100000 || db->subscribedGroups.count() != 20000) {
            std::fprintf(stderr, "load lost groups\n");
            std::filesystem::remove_all(dir);
            return 1;
        }
        db.reset();

        t = Clock::now();
        if (plainRead(plainPath) != bytes.size()) {
            std::filesystem::remove_all(dir);
            return 1;
        }
        read.push_back(msSince(t));
    }
    double l = median(load), s = median(save), r = median(read), w = median(write);
    std::printf("load  ours %.2f ms, plain getline %.2f ms, ratio %.2f (%.0f page faults a load)\n", l, r, l / r,
                median(loadFaults));
    std::printf("save  ours %.2f ms, plain fwrite+fsync %.2f ms, ratio %.2f (plain fwrite without fsync %.2f ms)\n",
                s, w, s / w, median(writeNoSync));

    // A save right after a load, before any group was opened: what a start and an exit cost.
    GroupDatabase loaded;
    loaded.loadGroupFile(path);
    std::vector<double> saveLoaded;
    for (int round = 0; round < 5; ++round) {
        auto t = Clock::now();
        loaded.saveGroupFile(plainPath);
        saveLoaded.push_back(msSince(t));
    }
    if (readAll(plainPath) != bytes) {
        std::fprintf(stderr, "a save after the load differs from the file loaded\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    std::printf("save of the database as loaded: %.2f ms\n", median(saveLoaded));
    MarkFigures all = marksOf(loaded);
    std::printf("marks as loaded from the benchmark file: %lld unread in %lld blocks, %lld bytes, %.0f bytes per 1000 unread\n",
                (long long)all.unread, (long long)all.blocks, (long long)all.bytes, all.perThousand());
    std::string dense = "dense Y 200000 1-32001 32002-64002 64003-96003 96004-100000\r\n";
    std::string scattered = "scattered Y 2000000";
    for (int n = 1000; n <= 1000000; n += 1000)
        scattered += " " + std::to_string(n);
    scattered += "\r\n";
    MarkFigures d = loadedMarks(dir, dense), sc = loadedMarks(dir, scattered);
    std::printf("dense marks: %lld unread, %lld blocks, %lld bytes = %.1f bytes per block, %.0f bytes per 1000 unread\n",
                (long long)d.unread, (long long)d.blocks, (long long)d.bytes, double(d.bytes) / double(d.blocks),
                d.perThousand());
    std::printf("scattered marks (one per block): %lld unread, %lld bytes = %.1f bytes per block, %.0f bytes per 1000 unread\n",
                (long long)sc.unread, (long long)sc.bytes, double(sc.bytes) / double(sc.blocks), sc.perThousand());

    std::filesystem::remove_all(dir);
    // The headline is the worse of the two: a fast save must not hide a slow load.
    bool loadWorse = l / r >= s / w;
    std::printf("worse of the two: %s\n", loadWorse ? "load" : "save");
    std::printf("newsini: ours %.2f ms, plain %.2f ms, ratio %.2f\n", loadWorse ? l : s, loadWorse ? r : w,
                loadWorse ? l / r : s / w);
    return 0;
}
