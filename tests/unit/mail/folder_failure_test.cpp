// Compresses and appends that fail at each step leave the folder whole: a write refused past a
// file size limit, a full disk, a backup that cannot be made, a rename that fails.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/mount.h>
#include <sys/resource.h>

#include "tests/unit/mail/child_process.h"
#include "tests/unit/mail/mail_test_support.h"
#include "tests/unit/news/news_test_support.h"

namespace {

std::string folderOf(int messages, int deletedEvery)
{
    std::string s = "/title T\r\n";
    for (int i = 0; i < messages; ++i)
        s += message("m" + std::to_string(i) + "@x", "subject " + std::to_string(i),
                     (i + 1) % deletedEvery == 0 ? 'D' : 'N', std::string(100 + i * 7 % 300, 'b') + "\r\nend\r\n");
    return s;
}

// Files grow no larger than the limit while it is set: the write past it fails (EFBIG).
struct FileSizeLimit {
    rlimit saved{};
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = saved;
        l.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, SIG_DFL);
    }
};

} // namespace

TEST(FolderFailure, CompressRefusedWritesLeaveTheFolder)
{
    StoreFixture f;
    std::string file = folderOf(40, 4);
    f.open(file);
    f.dir.write("TEST.MFB", "old backup");
    // The new file is smaller than the folder: every limit below its size cuts a write.
    for (rlim_t limit : {rlim_t(0), rlim_t(1), rlim_t(5000), rlim_t(file.size() / 2), rlim_t(file.size() * 6 / 10)}) {
        bool done;
        {
            FileSizeLimit cut(limit);
            done = f.store.compressFolder();
        }
        EXPECT_FALSE(done) << limit;
        EXPECT_EQ(f.bytes(), file) << limit;
        EXPECT_EQ(f.bytes("TEST.MFB"), "old backup") << limit;
        EXPECT_FALSE(f.dir.exists("TEST.$$$")) << limit;
    }
    ASSERT_TRUE(f.store.compressFolder());
    EXPECT_EQ(f.bytes("TEST.MFB"), file);
}

TEST(FolderFailure, AppendRefusedWritesLeaveTheFolder)
{
    StoreFixture f;
    std::string file = folderOf(3, 99) + "no line end";
    f.open(file);
    const MailFolder &folder = *f.store.currentFolder;
    std::string big = "Subject: big\r\n\r\n" + std::string(600000, 'x') + "\r\n";
    f.dir.write("src", big);
    Article lines;
    for (int i = 0; i < 2000; ++i)
        addArticleLine(lines, i == 0 ? "Subject: lines" : i == 1 ? "" : std::string(200, 'l'));
    for (rlim_t extra : {rlim_t(0), rlim_t(1), rlim_t(2), rlim_t(300), rlim_t(300000)}) {
        bool appended, archived, copied;
        {
            FileSizeLimit cut(file.size() + extra);
            LineReader src;
            src.open(f.dir.file("src"));
            appended = f.store.appendMessageFile(src, "a", "b", folder);
            archived = f.store.appendMessageLines(lines.lines, "a", "b", &folder);
            copied = f.store.copyItem(0, folder);
        }
        EXPECT_FALSE(appended) << extra;
        EXPECT_FALSE(archived) << extra;
        EXPECT_EQ(copied, extra >= 300) << extra;
        if (!copied) {
            EXPECT_EQ(f.bytes(), file) << extra;
        }
        f.dir.write("TEST.MFL", file);
    }
    EXPECT_EQ(f.store.items.count(), 3);
}

// A backup that cannot be made (its name is a directory that is not empty) stops the compress
// before anything is renamed.
TEST(FolderFailure, BackupThatCannotBeMade)
{
    StoreFixture f;
    std::string file = folderOf(20, 3);
    f.open(file);
    std::filesystem::create_directories(f.dir.file("TEST.MFB/inside"));
    EXPECT_FALSE(f.store.compressFolder());
    EXPECT_EQ(f.bytes(), file);
    EXPECT_FALSE(f.dir.exists("TEST.$$$"));
}

// A full disk (a small tmpfs of its own, in a mount namespace of a child) and a rename that
// fails (the folder file is a mount point) leave the folder whole; the rename failure is shown.
TEST(FolderFailure, FullDiskAndFailedRename)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a mount namespace";
    TempDir mountPoint;
    std::string report = inChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "no mount namespace";
        // Room for the folder and half of it again: not for the compressed copy beside it.
        std::string out;
        std::string file = folderOf(300, 10);
        std::string size = "size=" + std::to_string(file.size() * 3 / 2);
        if (::mount("tmpfs", mountPoint.path().c_str(), "tmpfs", 0, size.c_str()) != 0)
            return "no tmpfs";
        {
            MailStore store(mountPoint.path());
            writeFile(mountPoint.file("FULL.MFL"), file);
            store.loadFolders();
            store.selectFolder(0);
            store.scanFolder();
            if (store.compressFolder())
                out += "compress on a full disk succeeded; ";
            if (readFile(mountPoint.file("FULL.MFL")) != file)
                out += "folder changed by the failed compress; ";
            if (std::filesystem::exists(mountPoint.file("FULL.$$$")))
                out += "temporary file left; ";
            // Fill the disk, then appends fail and leave the folder as it was.
            writeFile(mountPoint.file("filler"), std::string(file.size(), 'f'));
            Article a;
            for (int i = 0; i < 50; ++i)
                addArticleLine(a, std::string(200, 'a'));
            if (store.appendMessageLines(a.lines, "x", "y", store.currentFolder))
                out += "append on a full disk succeeded; ";
            if (readFile(mountPoint.file("FULL.MFL")) != file)
                out += "folder changed by the failed append; ";
            ::unlink(mountPoint.file("filler").c_str());
            ::unlink(mountPoint.file("FULL.MFL").c_str());
        }
        // The folder file as a mount point of its own: the rename over it fails.
        std::string small = folderOf(10, 2);
        writeFile(mountPoint.file("BUSY.MFL"), small);
        if (::mount(mountPoint.file("BUSY.MFL").c_str(), mountPoint.file("BUSY.MFL").c_str(), nullptr, MS_BIND,
                    nullptr) != 0)
            return out + "no bind mount";
        std::vector<std::string> errors;
        errorHook = [&](const std::string &t) { errors.push_back(t); };
        MailStore store(mountPoint.path());
        store.loadFolders();
        store.selectFolder(0);
        if (store.compressFolder())
            out += "compress over a mount point succeeded; ";
        if (errors != std::vector<std::string>{"unable to rename mail folder"})
            out += "errors shown: " + std::to_string(errors.size()) + "; ";
        if (readFile(mountPoint.file("BUSY.MFL")) != small)
            out += "busy folder changed; ";
        ::umount(mountPoint.file("BUSY.MFL").c_str());
        ::umount(mountPoint.path().c_str());
        return out;
    });
    EXPECT_EQ(report, "");
}
