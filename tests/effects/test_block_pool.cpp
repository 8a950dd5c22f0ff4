// The block pool the light cones (and the collision and shadow code) carve their records from:
// released records come back first, blocks are taken in order and kept, a reset starts over
// in the first block and frees the others.
#include "space/world_polygon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct Record {
    void* link;
    int value;
};

TEST(Block_Pool, released_records_come_back_last_in_first_out) {
    BlockPool pool(sizeof(Record), 8, 64);
    void* a = pool.Take();
    void* b = pool.Take();
    void* c = pool.Take();
    EXPECT_EQ(pool.Live_Count(), 3);
    pool.Give(a);
    pool.Give(c);
    EXPECT_EQ(pool.Live_Count(), 1);
    // The last released first, then the one before it; only then the block's next record.
    EXPECT_EQ(pool.Take(), c);
    EXPECT_EQ(pool.Take(), a);
    void* d = pool.Take();
    EXPECT_NE(d, a);
    EXPECT_NE(d, b);
    EXPECT_NE(d, c);
    EXPECT_EQ(pool.Live_Count(), 4);
    // Every record of a block lies on the alignment.
    for (void* p : {a, b, c, d})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
}

TEST(Block_Pool, the_record_after_a_full_block_starts_the_next_and_a_reset_frees_it) {
    constexpr int N = 16;
    BlockPool pool(sizeof(Record), N, 32);
    std::vector<char*> first;
    for (int i = 0; i < N; ++i)
        first.push_back(static_cast<char*>(pool.Take()));
    EXPECT_EQ(pool.Block_Count(), 1);
    // The first N records are contiguous in the first block.
    for (int i = 1; i < N; ++i)
        EXPECT_EQ(first[size_t(i)] - first[size_t(i) - 1], first[1] - first[0]);
    void* next = pool.Take();
    EXPECT_EQ(pool.Block_Count(), 2);
    EXPECT_FALSE(next >= first.front() && next <= first.back());
    for (int i = 0; i < 2 * N; ++i)
        pool.Take();
    EXPECT_EQ(pool.Block_Count(), 4);

    pool.Give(next); // a released record is forgotten by the reset too
    pool.Reset();
    EXPECT_EQ(pool.Block_Count(), 1);
    EXPECT_EQ(pool.Live_Count(), 0);
    EXPECT_EQ(pool.Take(), first.front());
    // When the first block is full again, a new second block is made.
    for (int i = 1; i < N; ++i)
        pool.Take();
    EXPECT_EQ(pool.Block_Count(), 1);
    pool.Take();
    EXPECT_EQ(pool.Block_Count(), 2);
}

} // namespace
