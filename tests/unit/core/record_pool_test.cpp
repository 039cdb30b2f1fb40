/*
 * Allocates 3000 records in each of four rounds, shuffles the live ones and releases part of them,
 * so that later rounds can reuse freed records; a fill byte derived from the tag reveals
 * overwriting.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/record_pool.h"

// Records handed out over many slabs, given back in a scrambled order and handed out again never
// overlap a live record, keep their alignment and keep what was written into them.
TEST(RecordPool, RecordsStayApartAcrossSlabs)
{
    struct Record {
        uint64_t tag;
        char fill[64];
    };
    RecordPool pool(sizeof(Record), alignof(Record));
    std::mt19937 rng(9);
    std::vector<Record *> live;
    uint64_t next = 1;
    auto make = [&] {
        auto *r = static_cast<Record *>(pool.allocate());
        ASSERT_EQ(reinterpret_cast<uintptr_t>(r) % alignof(Record), 0u);
        // The fill byte repeats every 256 tags, so tags 1 and 257 look alike; overlap is therefore
        // also checked by address.
        r->tag = next++;
        std::memset(r->fill, int(r->tag & 0xFF), sizeof r->fill);
        live.push_back(r);
    };
    auto intact = [](const Record *r) {
        return std::all_of(r->fill, r->fill + sizeof r->fill, [r](char c) { return c == char(r->tag & 0xFF); });
    };
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 3000; ++i)
            make();
        std::shuffle(live.begin(), live.end(), rng);
        // The bound shrinks with every pop, so a third goes: of 3000 records, 1000 are released
        // and 2000 stay.
        for (size_t i = 0; i < live.size() / 2; ++i) {
            ASSERT_TRUE(intact(live.back()));
            RecordPool::release(live.back());
            live.pop_back();
        }
        std::vector<Record *> sorted = live;
        std::sort(sorted.begin(), sorted.end());
        // In address order, comparing neighbours is enough to rule out any overlap.
        for (size_t i = 1; i < sorted.size(); ++i)
            ASSERT_GE(reinterpret_cast<char *>(sorted[i]) - reinterpret_cast<char *>(sorted[i - 1]),
                      std::ptrdiff_t(sizeof(Record)));
        for (const Record *r : live)
            ASSERT_TRUE(intact(r));
    }
    for (Record *r : live)
        RecordPool::release(r);
    // Releasing null must be harmless.
    RecordPool::release(nullptr);
}
