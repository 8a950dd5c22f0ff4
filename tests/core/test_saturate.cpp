// Float to integer conversion for values from files: defined for NaN, infinities and values
// beyond the target range, a plain truncation otherwise.
#include "core/saturate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

TEST(SaturatingCast, EveryInputHasAResult) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double v;
        int8_t i8;
        int16_t i16;
        int32_t i32;
    } cases[] = {
        {0.0, 0, 0, 0},
        {-0.0, 0, 0, 0},
        {1.9, 1, 1, 1},
        {-1.9, -1, -1, -1},
        {127.5, 127, 127, 127},
        {-128.5, -128, -128, -128},
        {40000.0, 127, 32767, 40000},
        {-40000.0, -128, -32768, -40000},
        {3e9, 127, 32767, 2147483647},
        {-3e9, -128, -32768, -2147483647 - 1},
        {inf, 127, 32767, 2147483647},
        {-inf, -128, -32768, -2147483647 - 1},
        {nan, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Saturating_Cast<int8_t>(c.v), c.i8) << c.v;
        EXPECT_EQ(Saturating_Cast<int16_t>(c.v), c.i16) << c.v;
        EXPECT_EQ(Saturating_Cast<int32_t>(c.v), c.i32) << c.v;
    }
}
