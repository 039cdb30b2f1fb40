// Message identifiers and the NEWS.ID counter.

#include <gtest/gtest.h>

#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/settings.h"
#include "news/message_id.h"
#include "tests/unit/temp_dir.h"

namespace {

TEST(MessageId, CounterFileCases)
{
    // The number is read from the start of the first line, past leading blanks and up to the first
    // other character; a missing file or one without a number counts as 0. The largest value wraps
    // to the smallest, written as -2147483647 - 1 because 2147483648 does not fit an int.
    struct Case {
        const char *before;  // nullptr: no file
        int32_t number;
    } cases[] = {
        {nullptr, 1},
        {"41\r\n", 42},
        {"41", 42},
        {"  41 junk\r\n7\r\n", 42},
        {"", 1},
        {"not a number\r\n", 1},
        {"-5\r\n", -4},
        {"2147483647\r\n", -2147483647 - 1},
    };
    for (const Case &c : cases) {
        TempDir dir;
        if (c.before)
            dir.write("NEWS.ID", c.before);
        EXPECT_EQ(nextMessageNumber(dir.file("NEWS.ID")), c.number) << (c.before ? c.before : "(none)");
        EXPECT_EQ(dir.read("NEWS.ID"), std::to_string(c.number) + "\r\n") << "the new value is the only line";
    }
    TempDir dir;
    EXPECT_EQ(nextMessageNumber(dir.path() + "missing-dir/NEWS.ID"), 1) << "a file that cannot be made counts as 0";
}

TEST(MessageId, TextAndSeed)
{
    TempDir dir;
    // The counter is looked up in the mail directory, so this must point at the temporary one
    // before an identifier is made. Each call takes a number: 42 and 43 here, then 44 and 45
    // below.
    settings.mailDirectory = dir.path();
    settings.user = "jdoe";
    settings.site = "lab.test";
    dir.write("NEWS.ID", "41\r\n");
    EXPECT_EQ(newMessageId(0x2d1f3a), "<jdoe.42.002D1F3A@lab.test>");
    EXPECT_EQ(newMessageId(0xFFFFFFFFu), "<jdoe.43.FFFFFFFF@lab.test>");
    EXPECT_EQ(dir.read("NEWS.ID"), "43\r\n");

    // Seed 0 stands for the tick count: still eight hexadecimal digits.
    std::string id = newMessageId(0);
    ASSERT_EQ(id.size(), std::string("<jdoe.44.00000000@lab.test>").size()) << id;
    EXPECT_EQ(id.substr(0, 9), "<jdoe.44.");
    // The prefix takes positions 0 to 8 and the eight digits 9 to 16, so the first other character
    // is the @ at 17.
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF", 9), 17u) << id;

    // The identifier goes into header lines: a line break in a setting does not come along.
    settings.user = "j\r\ndoe";
    // CR and LF are each replaced by a blank, which is why two blanks stand between j and doe.
    settings.site = "lab\n.test";
    EXPECT_EQ(newMessageId(1), "<j  doe.45.00000001@lab .test>");
}

TEST(MessageId, UnwritableCounterStillGivesTheNextNumber)
{
    TempDir dir;
    dir.write("NEWS.ID", "9\r\n");
    ::chmod(dir.file("NEWS.ID").c_str(), 0444);
    // Root may write despite the mode, so the counter would move to 10 and the last check would
    // fail.
    if (::access(dir.file("NEWS.ID").c_str(), W_OK) == 0)
        GTEST_SKIP() << "running as root: a read-only file is still writable";
    EXPECT_EQ(nextMessageNumber(dir.file("NEWS.ID")), 10);
    EXPECT_EQ(dir.read("NEWS.ID"), "9\r\n") << "the value is simply not kept";
}

// Several programs taking numbers at once never get the same one, and none is lost.
TEST(MessageId, ConcurrentWritersNeverShareANumber)
{
    TempDir dir;
    const std::string path = dir.file("NEWS.ID");
    constexpr int writers = 6, each = 200;
    std::vector<std::pair<pid_t, int>> children;
    // Each child reports through its own pipe. The parent closes its write end before the next
    // fork, so no later child inherits it and read meets the end of the data once the writer
    // exits. With that end left open, the reading loop below would wait forever.
    for (int w = 0; w < writers; ++w) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            // The child leaves through _exit, so it never runs the rest of the test or the cleanup
            // of the parent's objects, such as the directory still in use.
            for (int i = 0; i < each; ++i) {
                int32_t n = nextMessageNumber(path);
                if (::write(fds[1], &n, sizeof n) != sizeof n)
                    ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        children.emplace_back(pid, fds[0]);
    }
    // A multiset keeps repeated numbers, so a duplicate shows as a difference from the size of the
    // plain set. With 1200 distinct values, the lowest 1 and the highest 1200, no number can have
    // been skipped.
    std::multiset<int32_t> seen;
    for (auto [pid, fd] : children) {
        int32_t n;
        while (::read(fd, &n, sizeof n) == sizeof n)
            seen.insert(n);
        ::close(fd);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(seen.size(), size_t(writers * each));
    std::set<int32_t> distinct(seen.begin(), seen.end());
    EXPECT_EQ(distinct.size(), seen.size()) << "a number was handed out twice";
    EXPECT_EQ(*distinct.begin(), 1);
    EXPECT_EQ(*distinct.rbegin(), writers * each);
    EXPECT_EQ(dir.read("NEWS.ID"), std::to_string(writers * each) + "\r\n");
}

} // namespace
