// A process killed with SIGKILL at any point of a compress or of a run of appends never loses or
// corrupts a message. The child is killed as it enters each of its system calls in turn, which
// covers every state the files can be left in between two calls.
#include <gtest/gtest.h>

#include "tests/unit/mail/child_process.h"
#include "tests/unit/mail/mail_test_support.h"

namespace {

std::string folderOf(int messages)
{
    std::string s = "/title T\r\n";
    for (int i = 0; i < messages; ++i)
        s += message("m" + std::to_string(i) + "@x", "subject " + std::to_string(i), i % 3 == 1 ? 'D' : 'N',
                     std::string(200 + i * 37 % 500, char('a' + i % 26)) + "\r\nend\r\n");
    return s;
}

// The i-th of the appends: a message of its own length, then its read mark.
bool appendOne(MailStore &store, int i)
{
    Article a;
    addArticleLine(a, "Subject: appended " + std::to_string(i));
    addArticleLine(a, "");
    for (int j = 0; j < 20 + i * 50; ++j)
        addArticleLine(a, std::string(100, char('A' + i)));
    return store.appendMessageLines(a.lines, "x", "y", store.currentFolder) &&
           store.setItemStatus(store.items.count() - 1, 'R');
}

} // namespace

TEST(FolderKill, CompressKilledAnywhere)
{
    // Some megabytes, so that the reads and writes of the compress take many calls.
    const std::string original = folderOf(8000);
    std::string compressed;
    {
        StoreFixture f;
        f.open(original);
        ASSERT_TRUE(f.store.compressFolder());
        compressed = f.bytes();
    }
    auto run = [&](int n, StoreFixture &f) {
        return killAtSystemCall([&] { f.store.compressFolder(); }, n);
    };
    StoreFixture whole;
    whole.open(original);
    int calls = run(0, whole);
    ASSERT_GT(calls, 10) << "the child could not be traced";
    RecordProperty("systemCalls", calls);
    ASSERT_EQ(whole.bytes(), compressed);
    for (int n = 1; n <= calls; ++n) {
        StoreFixture f;
        f.open(original);
        run(n, f);
        std::string now = f.bytes();
        if (now == compressed)
            EXPECT_EQ(f.bytes("TEST.MFB"), original) << "killed at call " << n;
        else
            EXPECT_EQ(now, original) << "killed at call " << n;
        // What is left over does not stand in the way of the next compress.
        f.store.selectFolder(0);
        ASSERT_TRUE(f.store.compressFolder()) << n;
        EXPECT_EQ(f.bytes(), compressed) << n;
    }
}

TEST(FolderKill, AppendsKilledAnywhere)
{
    const std::string original = folderOf(5) + "a last line without its end";
    const int appends = 12;
    auto appendAll = [](MailStore &store) {
        for (int i = 0; i < appends; ++i)
            appendOne(store, i);
    };
    // What each append adds, measured on a run that is not killed.
    std::vector<size_t> sizes{original.size()};
    std::string final;
    {
        StoreFixture f;
        f.open(original);
        for (int i = 0; i < appends; ++i) {
            ASSERT_TRUE(appendOne(f.store, i));
            sizes.push_back(f.bytes().size());
        }
        final = f.bytes();
    }
    StoreFixture whole;
    whole.open(original);
    int calls = killAtSystemCall([&] { appendAll(whole.store); }, 0);
    ASSERT_GT(calls, appends) << "the child could not be traced";
    RecordProperty("systemCalls", calls);
    ASSERT_EQ(whole.bytes(), final);
    for (int n = 1; n <= calls; ++n) {
        StoreFixture f;
        f.open(original);
        killAtSystemCall([&] { appendAll(f.store); }, n);
        std::string now = f.bytes();
        // The file is the original followed by whole appended messages, the last one with or
        // without its read mark; nothing else.
        size_t k = 0;
        while (k < sizes.size() && sizes[k] < now.size())
            ++k;
        ASSERT_LT(k, sizes.size()) << "killed at call " << n;
        ASSERT_EQ(now.size(), sizes[k]) << "killed at call " << n;
        std::string expected = final.substr(0, sizes[k]);
        if (now != expected) {
            size_t mark = expected.rfind("X-status: R");
            ASSERT_NE(mark, std::string::npos);
            expected[mark + 10] = 'N';
        }
        EXPECT_EQ(now, expected) << "killed at call " << n;
        f.store.scanFolder();
        EXPECT_EQ(f.store.items.count(), int(3 + k)) << n;
    }
}
