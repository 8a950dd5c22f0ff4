/*
 * Checks that seed 1 gives a known sequence, that values stay between 0 and RANDOM_MAX, and that
 * two generators with the same seed stay in step.
 */
#include "sys/random.h"

#include <gtest/gtest.h>

TEST(Random15, FollowsTheFifteenBitGenerator) {
    // Seed 1 gives the classic sequence of this generator form.
    sys::Random15 r(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int e : expected)
        EXPECT_EQ(r.Next(), e);
}

TEST(Random15, StaysInRangeAndReplaysFromASeed) {
    sys::Random15 a(12345), b(12345);
    for (int i = 0; i < 10000; ++i) {
        int x = a.Next();
        ASSERT_GE(x, 0);
        ASSERT_LE(x, sys::RANDOM_MAX);
        ASSERT_EQ(x, b.Next());
    }
}
