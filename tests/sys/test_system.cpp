/*
 * Exercises the system layer against the real operating system: mapped memory, machine information
 * and clocks. The memory tests fill what they map and read it back, so a wrong size or an overlap
 * shows as a changed byte or a crash. The other results differ between machines, so they are
 * checked for bounds and form, not for exact values.
 */
#include "sys/system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

TEST(Virtual_Memory, RegionsAreAlignedZeroFilledAndWritable) {
    const size_t alignments[] = {1, 4096, 16384, 65536, size_t(1) << 20};
    const size_t sizes[] = {1, 4096, 16384, 16385, 102400};
    for (size_t alignment : alignments)
        for (size_t size : sizes) {
            SCOPED_TRACE(testing::Message() << alignment << " " << size);
            auto* p = static_cast<unsigned char*>(sys::Virtual_Alloc(size, alignment));
            ASSERT_NE(p, nullptr);
            // Even a requested alignment of 1 must give a page boundary, hence the floor of 4096.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % std::max<size_t>(alignment, 4096), 0u);
            // Whole pages must be usable: a size of 16385 rounds up to 20480 bytes, all zeroed and
            // writable.
            size_t mapped = (size + 4095) & ~size_t(4095);
            EXPECT_TRUE(std::all_of(p, p + mapped, [](unsigned char c) { return c == 0; }));
            memset(p, 0xC3, mapped);
            EXPECT_TRUE(sys::Virtual_Free(p, size));
        }
}

TEST(Virtual_Memory, ManyAlignedRegionsDoNotOverlap) {
    std::vector<std::pair<uintptr_t, uintptr_t>> regions;
    for (int i = 0; i < 200; ++i) {
        size_t size = i % 3 == 0 ? 36864 : 16384;
        void* p = sys::Virtual_Alloc(size, 16384);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16384, 0u);
        // i stays below 200, so each region is filled with a byte value of its own.
        memset(p, i, size);
        regions.push_back({reinterpret_cast<uintptr_t>(p), size});
        if (i % 5 == 4) { // free some, so later maps reuse holes
            // The middle region goes, not the newest: at i = 4 five are held and index 2 is freed.
            auto [start, length] = regions[regions.size() / 2];
            ASSERT_TRUE(sys::Virtual_Free(reinterpret_cast<void*>(start), length));
            regions.erase(regions.begin() + long(regions.size() / 2));
        }
    }
    std::sort(regions.begin(), regions.end());
    // Once sorted by start, comparing neighbours is enough to find any overlap; touching regions
    // are allowed.
    for (size_t i = 1; i < regions.size(); ++i)
        EXPECT_LE(regions[i - 1].first + regions[i - 1].second, regions[i].first);
    for (auto [start, length] : regions) {
        // The bytes still hold what was written: no later mapping landed on top.
        auto* p = reinterpret_cast<unsigned char*>(start);
        EXPECT_EQ(p[0], p[length - 1]);
        EXPECT_TRUE(sys::Virtual_Free(p, length));
    }
}

TEST(Virtual_Memory, RefusalsReturnNullOrFalse) {
    EXPECT_EQ(sys::Virtual_Alloc(0), nullptr);
    EXPECT_EQ(sys::Virtual_Alloc(SIZE_MAX), nullptr);
    // This size is already a multiple of 4096, so rounding to pages does not overflow; adding room
    // for the alignment would.
    EXPECT_EQ(sys::Virtual_Alloc(SIZE_MAX - 4095, 16384), nullptr);
    EXPECT_EQ(sys::Virtual_Alloc(size_t(1) << 60), nullptr); // the system refuses
    EXPECT_EQ(sys::Virtual_Alloc(4096, 3 * 4096), nullptr);  // not a power of two
    EXPECT_FALSE(sys::Virtual_Free(nullptr, 4096));
}

TEST(System_Info, MemoryStatusIsPlausible) {
    sys::Memory_Status_Info info = sys::Memory_Status();
    EXPECT_GT(info.total_physical_bytes, uint64_t(16) << 20);
    EXPECT_GT(info.available_physical_bytes, 0u);
    EXPECT_LE(info.available_physical_bytes, info.total_physical_bytes);
}

TEST(System_Info, NamesAreCleanTexts) {
    std::string computer = sys::Computer_Name();
    std::string user = sys::User_Name();
    EXPECT_FALSE(computer.empty());
    // A user without a password entry, as in some containers, may have an empty name.
    if (getpwuid(geteuid())) {
        EXPECT_FALSE(user.empty());
    }
    // The explicit length 3 keeps the leading NUL in the searched set; without it the string would
    // end there.
    for (const std::string* s : {&computer, &user})
        EXPECT_EQ(s->find_first_of(std::string("\0\n\r", 3)), std::string::npos) << *s;
}

TEST(Clocks, AdvanceAcrossASleep) {
    uint32_t ms_before = sys::Milliseconds();
    uint64_t ticks_before = sys::Read_Tick_Counter();
    sys::Sleep_Milliseconds(20);
    uint32_t elapsed = sys::Milliseconds() - ms_before; // wrap-safe difference
    uint64_t ticks_after = sys::Read_Tick_Counter();
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 60000u);
    EXPECT_GT(ticks_after, ticks_before);
    sys::Sleep_Milliseconds(0); // yields, returns
}

} // namespace
