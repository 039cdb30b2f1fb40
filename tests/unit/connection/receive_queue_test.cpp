// The receive queue on its own: arrivals as segments, the ring and the window, and the line rules,
// with no socket underneath.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/tcp/receive_queue.h"

namespace {

// One result of takeLine: the bytes it stored and the reason it stopped, which is a line end, a
// full buffer or an empty queue.
struct Taken {
    std::string bytes;
    LineStep step;
};

// Takes lines until the queue needs more, as a reader with `limit` bytes of room per line would.
std::vector<Taken> takeAll(ReceiveQueue &queue, uint16_t limit, bool moreMayCome)
{
    std::vector<Taken> taken;
    for (;;) {
        char buffer[512];
        // The count starts at 0 for each take, so the pieces of a long line become separate
        // entries. The limit may not exceed the 512 bytes of the buffer.
        uint16_t stored = 0;
        LineStep step = queue.takeLine(buffer, limit, stored, moreMayCome);
        taken.push_back({std::string(buffer, stored), step});
        // The entry is added before this test, so the list is never empty and its last entry holds
        // the unfinished rest, often "".
        if (step == LineStep::needMore)
            return taken;
    }
}

TEST(ReceiveQueue, LineRulesInEverySegmentation)
{
    using S = LineStep;
    // As long as the limit passed to takeAll below, so the take stops with full just before the
    // terminator, and the terminator then gives an empty line.
    const std::string line255(255, 'x');
    struct Case {
        const char *what;
        std::vector<std::string> segments;
        bool moreMayCome;
        std::vector<Taken> taken;  // the last entry is what is left when the queue needs more
    } cases[] = {
        {"CR LF", {"ab\r\ncd"}, true, {{"ab", S::found}, {"cd", S::needMore}}},
        {"lone CR, the next line starts after it", {"ab\rcd\r\n"}, true, {{"ab", S::found}, {"cd", S::found}, {"", S::needMore}}},
        {"lone LF", {"ab\ncd\n"}, true, {{"ab", S::found}, {"cd", S::found}, {"", S::needMore}}},
        {"LF before CR in one segment", {"ab\ncd\r\n"}, true, {{"ab", S::found}, {"cd", S::found}, {"", S::needMore}}},
        {"LF before CR in two segments", {"ab\n", "cd\r\n"}, true, {{"ab", S::found}, {"cd", S::found}, {"", S::needMore}}},
        {"CR LF across segments", {"ab\r", "\ncd\r\n"}, true, {{"ab", S::found}, {"cd", S::found}, {"", S::needMore}}},
        {"a line across three segments", {"a", "b", "c\n"}, true, {{"abc", S::found}, {"", S::needMore}}},
        {"CR CR LF is a lone CR and then CR LF", {"a\r\r\nb\n"}, true, {{"a", S::found}, {"", S::found}, {"b", S::found}, {"", S::needMore}}},
        {"a last CR waits for the byte after it", {"ab\r"}, true, {{"ab", S::needMore}}},
        {"unless nothing more can come", {"ab\r"}, false, {{"ab", S::found}, {"", S::needMore}}},
        {"255 bytes then CR LF", {line255 + "\r\n"}, true, {{line255, S::full}, {"", S::found}, {"", S::needMore}}},
        {"255 bytes across segments", {line255.substr(0, 100), line255.substr(100) + "\nz"}, true,
         {{line255, S::full}, {"", S::found}, {"z", S::needMore}}},
        {"a longer line comes in pieces", {std::string(300, 'y') + "\n"}, true,
         {{std::string(255, 'y'), S::full}, {std::string(45, 'y'), S::found}, {"", S::needMore}}},
        {"empty lines", {"\n\r\n", "\r", "\n"}, true, {{"", S::found}, {"", S::found}, {"", S::found}, {"", S::needMore}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ReceiveQueue queue;
        // The largest window and segment size are used so that no segment of a case is refused for
        // its length.
        queue.reset(tcpWindowMax, tcpMssMax);
        for (const std::string &s : c.segments)
            ASSERT_TRUE(queue.append(s.data(), static_cast<uint16_t>(s.size())));
        // All segments are queued before the first take, so the line rules have to work across the
        // borders between segments.
        std::vector<Taken> taken = takeAll(queue, 255, c.moreMayCome);
        // The loop below uses the same index for both lists, so their lengths must agree before it
        // starts.
        ASSERT_EQ(taken.size(), c.taken.size());
        for (size_t i = 0; i < taken.size(); ++i) {
            EXPECT_EQ(taken[i].bytes, c.taken[i].bytes) << "line " << i;
            EXPECT_EQ(taken[i].step, c.taken[i].step) << "line " << i;
        }
    }
}

TEST(ReceiveQueue, ALineGoesOnWhereTheLastTakeStopped)
{
    // A reader that comes back after needMore keeps what it stored; a CR held back for the byte
    // after it is judged when that byte arrives.
    ReceiveQueue queue;
    queue.reset(tcpWindowMax, tcpMssMax);
    char buffer[256];
    // This count is carried through all three takes and never set back: it is 2 after "20", then 6
    // after "0 hi", and the CR LF adds nothing to it.
    uint16_t stored = 0;
    ASSERT_TRUE(queue.append("20", 2));
    EXPECT_EQ(queue.takeLine(buffer, 255, stored, true), LineStep::needMore);
    ASSERT_TRUE(queue.append("0 hi\r", 5));
    EXPECT_EQ(queue.takeLine(buffer, 255, stored, true), LineStep::needMore);
    EXPECT_EQ(queue.waiting(), 1) << "the CR stays queued";
    ASSERT_TRUE(queue.append("\n211", 4));
    // The LF shows that the held CR was the first half of a CR LF; both are removed together, and
    // only the three bytes of "211" stay queued.
    EXPECT_EQ(queue.takeLine(buffer, 255, stored, true), LineStep::found);
    EXPECT_EQ(std::string(buffer, stored), "200 hi");
    EXPECT_EQ(queue.waiting(), 3);
}

TEST(ReceiveQueue, ReadConsumesOrOnlyLooksWithinTheSegmentInView)
{
    ReceiveQueue queue;
    queue.reset(tcpWindowMax, tcpMssMax);
    ASSERT_TRUE(queue.append("hello", 5));
    ASSERT_TRUE(queue.append("world", 5));
    char buffer[16];
    // With false as the last argument the bytes are copied but stay queued, so the consuming read
    // below starts again at the h.
    EXPECT_EQ(queue.read(buffer, 3, false), 3);
    EXPECT_EQ(std::string(buffer, 3), "hel");
    EXPECT_EQ(queue.waiting(), 10) << "looking takes nothing";
    // There is room for 16 bytes and 10 are waiting, but the read stops at the end of "hello". A
    // caller that wants more has to call again.
    EXPECT_EQ(queue.read(buffer, 16, true), 5) << "one segment at a time";
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(queue.read(buffer, 2, true), 2);
    EXPECT_EQ(std::string(buffer, 2), "wo");
    EXPECT_EQ(queue.read(buffer, 16, false), 3);
    EXPECT_EQ(std::string(buffer, 3), "rld");
    EXPECT_EQ(queue.read(buffer, 16, true), 3);
    EXPECT_EQ(queue.waiting(), 0);
    // An empty queue gives 0, which the loops of the next test rely on to end.
    EXPECT_EQ(queue.read(buffer, 16, true), 0);
}

TEST(ReceiveQueue, HoldsToTheWindowAndKeepsTheOrderAcrossTheRingsEnd)
{
    // A small window and segment size, so that the ring's end is passed many times.
    ReceiveQueue queue;
    // A window of 100 bytes and segments of at most 30.
    queue.reset(100, 30);
    EXPECT_FALSE(queue.append(std::string(31, 'a').data(), 31)) << "larger than a segment";
    std::string sent, received;
    int next = 0;
    // The letters run on from one segment to the next, so lost, doubled or swapped bytes show up
    // when the two strings are compared.
    auto segment = [&next](uint16_t n) {
        std::string s;
        for (uint16_t i = 0; i < n; ++i)
            s += static_cast<char>('a' + next++ % 26);
        return s;
    };
    // The sizes stay between 1 and 30. Round 0 takes 1, 8, 27, 10, 11, 18 and 7, together 82
    // bytes; the next is 20, but only 18 are free, so it is refused and the filling ends.
    for (int round = 0; round < 200; ++round) {
        // Fill to the window with segments of varying size; the last one that does not fit is
        // refused whole.
        for (uint16_t n = static_cast<uint16_t>(1 + round % 30);; n = static_cast<uint16_t>(1 + (n * 7) % 30)) {
            uint16_t room = queue.arrivalRoom();
            EXPECT_LE(queue.waiting() + room, 100);
            EXPECT_EQ(room, std::min(30, 100 - queue.waiting())) << "the ring's end never cuts an arrival short";
            std::string s = segment(n);
            if (!queue.append(s.data(), n)) {
                // The letters of the refused segment are given back, so that the next accepted
                // segment continues the pattern without a gap.
                next -= n;
                EXPECT_LT(room, n);
                break;
            }
            sent += s;
        }
        // Read part of it back, in line-sized and byte-sized pieces.
        char buffer[64];
        // Between 1 and 60 bytes are asked for, so a round often leaves data behind and the next
        // filling starts at another place in the ring.
        uint16_t want = static_cast<uint16_t>(1 + round % 60);
        // A read ends at a segment border, so reaching the wanted amount can take several reads.
        while (want > 0 && queue.waiting() > 0) {
            uint16_t k = queue.read(buffer, std::min<uint16_t>(want, 64), true);
            received.append(buffer, k);
            want = static_cast<uint16_t>(want - k);
        }
    }
    char buffer[64];
    // What the last rounds left is drained here; otherwise received would be shorter than sent.
    while (uint16_t k = queue.read(buffer, 64, true))
        received.append(buffer, k);
    EXPECT_EQ(received, sent);
    EXPECT_GT(sent.size(), 5000u) << "the ring went round many times";
}

TEST(ReceiveQueue, SegmentSlotsAreALimitToo)
{
    ReceiveQueue queue;
    queue.reset(tcpWindowMax, tcpMssMax);
    // Each append takes a slot of its own, however short it is, so single bytes use up the slots
    // with the least data.
    for (int i = 0; i < tcpSegmentSlots; ++i)
        ASSERT_TRUE(queue.append("x", 1));
    EXPECT_EQ(queue.arrivalRoom(), 0);
    EXPECT_FALSE(queue.append("x", 1));
    char byte;
    // The first segment holds just this byte, so reading it finishes the segment and makes room
    // for a new arrival.
    EXPECT_EQ(queue.read(&byte, 1, true), 1);
    EXPECT_GT(queue.arrivalRoom(), 0) << "a used-up segment frees its slot";
}

} // namespace
