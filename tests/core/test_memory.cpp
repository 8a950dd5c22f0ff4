#include "core/error.h"
#include "core/log.h"
#include "core/memory.h"
#include "support/test_support.h"
#include "sys/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <unistd.h>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

// Reads the allocator's lists and checks every invariant they must keep.
struct PageAllocator_Access {
    static char* Head(const PageAllocator& a, int c) { return static_cast<char*>(a.free_heads[c]); }

    // Reads 8 bookkeeping bytes, which the allocator keeps poisoned under AddressSanitizer.
    static void Peek(void* out, const char* at) {
#if defined(__SANITIZE_ADDRESS__)
        bool poisoned = __asan_address_is_poisoned(at);
        ASAN_UNPOISON_MEMORY_REGION(at, 8);
        memcpy(out, at, 8);
        if (poisoned)
            ASAN_POISON_MEMORY_REGION(at, 8);
#else
        memcpy(out, at, 8);
#endif
    }
    static uint64_t Word(const char* at) {
        uint64_t v;
        Peek(&v, at);
        return v;
    }
    static char* Link(const char* block, size_t offset) {
        char* v;
        Peek(&v, block + offset);
        return v;
    }

    // Every free block: equal head and tail tags with bit 0 clear, on the list of its class,
    // with a consistent back link, and no free neighbour (merging is complete); the sizes add
    // up to the free-list counter.
    static void Check(const PageAllocator& a) {
        uint64_t total = 0;
        for (int c = 0; c < MEMORY_CLASS_COUNT; ++c) {
            char* prev = nullptr;
            for (char* b = Head(a, c); b; b = Link(b, MEMORY_TAG_SIZE)) {
                uint64_t head = Word(b);
                ASSERT_EQ(head & 1, 0u);
                ASSERT_EQ(head % MEMORY_GRANULE, 0u);
                ASSERT_GE(head, MEMORY_MIN_BLOCK);
                ASSERT_LT(head, MEMORY_PAGE_BLOCK);
                ASSERT_EQ(Word(b + MEMORY_TAG_SIZE + head), head) << "tail tag";
                ASSERT_EQ(PageAllocator::Size_Class(head), c);
                ASSERT_EQ(Link(b, MEMORY_TAG_SIZE + sizeof(void*)), prev) << "back link";
                uint64_t before = Word(b - MEMORY_TAG_SIZE);
                uint64_t after = Word(b + MEMORY_BLOCK_OVERHEAD + head);
                ASSERT_TRUE(before == 0 || (before & 1)) << "unmerged free block before";
                ASSERT_TRUE(after == 0 || (after & 1)) << "unmerged free block after";
                total += head;
                prev = b;
            }
        }
        ASSERT_EQ(total, a.Stats().free_list_bytes);
        // Bit c of the class mask: list c holds a block; the no-block class's bit is always set
        // and its head reads as a block of size 0.
        for (int c = 0; c < MEMORY_CLASS_COUNT; ++c)
            ASSERT_EQ((a.class_mask >> c) & 1, Head(a, c) ? 1u : 0u) << "class " << c;
        ASSERT_EQ(a.class_mask >> MEMORY_CLASS_COUNT, 1u);
        ASSERT_EQ(Word(static_cast<const char*>(a.free_heads[MEMORY_CLASS_COUNT])), 0u);
        ASSERT_NO_FATAL_FAILURE(Check_Index(a));
    }

    // The fit index of every class. Indexed: each block of a size above the class's smallest is
    // on the exact-size list of its size, except the class's first block when it waits as
    // unindexed_first; each such list runs in class-list order with falling stamps; a leaf holds
    // (stamp << 10 | slot) of its list's first block or 0, and every node above the largest key
    // of its 16 children. Not indexed: no list, no key, no waiting block.
    static void Check_Index(const PageAllocator& a) {
        int slot_base = 0, key_base = 0;
        for (int c = 0; c < MEMORY_CLASS_COUNT; ++c) {
            const int slots = Memory_Fit_Slots(c);
            int level_base[MEMORY_FIT_LEVELS] = {};
            for (int l = 0; l < MEMORY_FIT_LEVELS; ++l) {
                level_base[l] = key_base;
                key_base += Memory_Fit_Level_Keys(c, l);
            }
            const bool indexed = (a.indexed_mask >> c) & 1;
            char* waiting = a.unindexed_first[c];
            if (!indexed) {
                ASSERT_EQ(waiting, nullptr) << "class " << c;
                for (int k = 0; k < slots; ++k)
                    ASSERT_EQ(a.size_heads[slot_base + k], nullptr) << "class " << c;
                for (int i = level_base[0]; i < key_base; ++i)
                    ASSERT_EQ(a.fit_keys[i], 0u) << "class " << c;
                slot_base += slots;
                continue;
            }
            if (waiting) {
                ASSERT_EQ(waiting, Head(a, c)) << "only the first block waits, class " << c;
            }
            // Class-list positions of the blocks that must be on exact-size lists.
            std::vector<char*> order;
            for (char* b = Head(a, c); b; b = Link(b, MEMORY_TAG_SIZE))
                if (b != waiting && Word(b) > (MEMORY_MIN_BLOCK << c))
                    order.push_back(b);
            size_t listed = 0;
            for (int k = 0; k < slots; ++k) {
                uint64_t key = 0, last_stamp = ~uint64_t(0);
                size_t last_position = 0;
                char* prev = nullptr;
                for (char* b = static_cast<char*>(a.size_heads[slot_base + k]); b;
                     b = Link(b, MEMORY_TAG_SIZE + 3 * sizeof(void*))) {
                    ASSERT_EQ(Word(b), (MEMORY_MIN_BLOCK << c) + MEMORY_GRANULE * size_t(k));
                    ASSERT_EQ(Link(b, MEMORY_TAG_SIZE + 4 * sizeof(void*)), prev);
                    uint64_t stamp = Word(b + MEMORY_TAG_SIZE + 2 * sizeof(void*));
                    ASSERT_LT(stamp, last_stamp) << "stamps fall along a size list";
                    size_t position =
                        size_t(std::find(order.begin(), order.end(), b) - order.begin());
                    ASSERT_LT(position, order.size()) << "an exact-size block is on its class list";
                    ASSERT_TRUE(prev == nullptr || position > last_position) << "class-list order";
                    if (!prev)
                        key = stamp << 10 | uint64_t(k);
                    last_stamp = stamp;
                    last_position = position;
                    prev = b;
                    ++listed;
                }
                ASSERT_EQ(a.fit_keys[level_base[0] + k], key)
                    << "leaf, class " << c << " slot " << k;
            }
            ASSERT_EQ(listed, order.size()) << "every exact-size block is listed, class " << c;
            for (int l = 1; l < MEMORY_FIT_LEVELS && Memory_Fit_Level_Keys(c, l) > 0; ++l)
                for (int i = 0; i < Memory_Fit_Level_Keys(c, l); ++i) {
                    uint64_t m = 0;
                    for (int j = 0; j < MEMORY_FIT_FAN; ++j)
                        if (16 * i + j < Memory_Fit_Level_Keys(c, l - 1))
                            m = std::max(m, a.fit_keys[level_base[l - 1] + 16 * i + j]);
                    ASSERT_EQ(a.fit_keys[level_base[l] + i], m)
                        << "node, class " << c << " level " << l << " key " << i;
                }
            slot_base += slots;
        }
    }

    // The block first fit picks for a request of n bytes (below the page limit), by walking
    // the class lists from the request's class up; null when a new page is needed.
    static char* Reference_Fit(const PageAllocator& a, size_t n) {
        size_t d = std::max<size_t>(MEMORY_MIN_BLOCK, (n + 15) & ~size_t(15));
        for (int c = PageAllocator::Size_Class(d); c < MEMORY_CLASS_COUNT; ++c)
            for (char* b = Head(a, c); b; b = Link(b, MEMORY_TAG_SIZE))
                if (Word(b) >= d)
                    return b;
        return nullptr;
    }

    // Classes whose fit goes through the index.
    static uint32_t Indexed_Classes(const PageAllocator& a) {
        return a.indexed_mask;
    }

    static bool Lists_Empty(const PageAllocator& a) {
        for (int c = 0; c < MEMORY_CLASS_COUNT; ++c)
            if (Head(a, c))
                return false;
        return true;
    }
};

namespace {

using Access = PageAllocator_Access;

char* Page_Of(void* p) {
    return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(16383));
}

bool Aligned_16(void* p) {
    return (reinterpret_cast<uintptr_t>(p) & 15) == 0;
}

TEST(Memory_Size_Class, FollowsTheDoublingRule) {
    const struct {
        size_t size;
        int size_class;
    } cases[] = {{16, 0},   {31, 0},   {32, 1},   {63, 1},   {64, 2},   {127, 2},  {128, 3},
                 {255, 3},  {256, 4},  {511, 4},  {512, 5},  {1023, 5}, {1024, 6}, {2047, 6},
                 {2048, 7}, {4095, 7}, {4096, 8}, {8192, 8}, {16352, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(PageAllocator::Size_Class(c.size), c.size_class) << c.size;
}

TEST(Memory_Page, FreshPageHandsOutItsBackAndKeepsTheFrontFree) {
    PageAllocator a;
    char* p = static_cast<char*>(a.Alloc(20)); // 32 usable bytes
    char* page = Page_Of(p);
    ASSERT_TRUE(Aligned_16(p));
    // The block (tags included) ends right before the right sentinel at 16,376.
    EXPECT_EQ(p + 32 + 8, page + 16376);
    EXPECT_EQ(a.Stats().get_block_calls, 1u);
    EXPECT_EQ(a.Stats().committed_bytes, 16384u);
    EXPECT_EQ(a.Stats().used_bytes, 32u);
    EXPECT_EQ(a.Stats().free_list_bytes, 16352u - 32 - 16);
    EXPECT_EQ(Access::Head(a, 8), page + 8);
    Access::Check(a);

    // Zero bytes: a usable 16-byte block carved from the back of the free front.
    char* z = static_cast<char*>(a.Alloc(0));
    ASSERT_TRUE(Aligned_16(z));
    EXPECT_EQ(z + 16 + 16, p);
    EXPECT_EQ(a.Stats().used_bytes, 48u);
    memset(z, 0xAB, 16);
    EXPECT_EQ(Access::Word(p - 8), 33u) << "neighbour's head tag untouched";
    EXPECT_EQ(a.Stats().get_block_calls, 1u);

    a.Free(p);
    a.Free(z);
    EXPECT_EQ(a.Stats().committed_bytes, 0u);
    EXPECT_EQ(a.Stats().used_bytes, 0u);
    EXPECT_TRUE(Access::Lists_Empty(a));
}

TEST(Memory_Page, RequestsAroundThePageLimit) {
    const struct {
        size_t n;
        bool large;
        uint64_t used, committed;
    } cases[] = {
        {16351, false, 16352, 16384},  // a whole fresh page, not split
        {16352, true, 16352, 16384},   // 16,368 bytes with the header, one 16 KB region
        {100000, true, 100000, 102400} // 100,016 rounded up to whole 4 KB pages
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        PageAllocator a;
        char* p = static_cast<char*>(a.Alloc(c.n));
        ASSERT_TRUE(Aligned_16(p));
        memset(p, 0x5A, c.n);
        EXPECT_EQ(a.Stats().big_calls, c.large ? 1u : 0u);
        EXPECT_EQ(a.Stats().get_block_calls, c.large ? 0u : 1u);
        EXPECT_EQ(a.Stats().used_bytes, c.used);
        EXPECT_EQ(a.Stats().committed_bytes, c.committed);
        EXPECT_EQ(a.Stats().free_list_bytes, 0u);
        // Both kinds start 16 bytes into a 16 KB-aligned region; only a large one is marked.
        EXPECT_EQ(p - 16, Page_Of(p));
        EXPECT_EQ(Access::Word(Page_Of(p)), c.large ? 2 * c.n + 1 : 0u);
        a.Free(p);
        EXPECT_EQ(a.Stats().used_bytes, 0u);
        EXPECT_EQ(a.Stats().committed_bytes, 0u);
        EXPECT_EQ(a.Stats().virtual_allocs, 1u);
        EXPECT_EQ(a.Stats().virtual_frees, 1u);
    }
}

TEST(Memory_Page, SplitsOnlyWhenTheFrontKeepsMoreThanSixteenBytes) {
    const size_t d = 64;
    const struct {
        size_t found; // size of the only free block when d is asked for
        uint64_t handed_out, left_free;
    } cases[] = {
        {d + 16, d + 16, 0},
        {d + 32, d + 32, 0}, // a 16-byte front would be left: handed out whole
        {d + 48, d, 32},     // a 32-byte front stays free
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found);
        PageAllocator a;
        void* filler = a.Alloc(16352 - 16 - c.found); // leaves a free front of c.found bytes
        ASSERT_EQ(a.Stats().free_list_bytes, c.found);
        uint64_t used = a.Stats().used_bytes;
        char* p = static_cast<char*>(a.Alloc(d));
        char* page = Page_Of(p);
        EXPECT_EQ(a.Stats().used_bytes - used, c.handed_out);
        EXPECT_EQ(a.Stats().free_list_bytes, c.left_free);
        EXPECT_EQ(a.Stats().get_block_calls, 1u);
        EXPECT_EQ(p, c.left_free ? page + 8 + c.left_free + 16 + 8 : page + 16);
        Access::Check(a);
        a.Free(p);
        a.Free(filler);
        EXPECT_EQ(a.Stats().committed_bytes, 0u);
    }
}

TEST(Memory_Page, EveryFreeOrderMergesAndReturnsThePage) {
    const size_t sizes[] = {16, 100, 1000, 3000};
    int order[] = {0, 1, 2, 3};
    do {
        PageAllocator a;
        void* blocks[4];
        for (int i = 0; i < 4; ++i)
            blocks[i] = a.Alloc(sizes[i]);
        ASSERT_EQ(a.Stats().get_block_calls, 1u);
        for (int k = 0; k < 4; ++k) {
            a.Free(blocks[order[k]]);
            ASSERT_NO_FATAL_FAILURE(Access::Check(a))
                << "order " << order[0] << order[1] << order[2] << order[3] << " step " << k;
            if (k < 3) {
                ASSERT_EQ(a.Stats().committed_bytes, 16384u);
            }
        }
        EXPECT_EQ(a.Stats().committed_bytes, 0u);
        EXPECT_EQ(a.Stats().virtual_frees, 1u);
        EXPECT_EQ(a.Stats().used_bytes, 0u);
        EXPECT_EQ(a.Stats().free_list_bytes, 0u);
        EXPECT_TRUE(Access::Lists_Empty(a));
    } while (std::next_permutation(order, order + 4));
}

struct Live_Block {
    unsigned char* p;
    size_t n;
    unsigned char fill;
};

void Fill(const Live_Block& b) {
    memset(b.p, b.fill, b.n);
}

bool Intact(const Live_Block& b) {
    for (size_t i = 0; i < b.n; ++i)
        if (b.p[i] != b.fill)
            return false;
    return true;
}

size_t Random_Size(sys::Random15& r) {
    int kind = r.Next() % 100;
    if (kind < 70)
        return size_t(r.Next() % 300);
    if (kind < 95)
        return 300 + size_t(r.Next() % 6000);
    if (kind < 98)
        return 6000 + size_t(r.Next() % 10352); // up to the page limit
    return 16000 + size_t(r.Next() % 30000);    // around and above it
}

TEST(Memory_Workload, MixedAllocationsKeepBlocksApartAndCountersReturnToZero) {
    PageAllocator a;
    sys::Random15 r(20240);
    std::vector<Live_Block> live;
    uint32_t allocs = 0, bigs = 0;
    for (int step = 0; step < 20000; ++step) {
        bool allocate = live.empty() || (live.size() < 600 && r.Next() % 100 < 55);
        if (allocate) {
            size_t n = Random_Size(r);
            Live_Block b{static_cast<unsigned char*>(a.Alloc(n)), n, (unsigned char)(step * 7 + 1)};
            ++allocs;
            bigs += n >= 16352;
            ASSERT_TRUE(Aligned_16(b.p));
            Fill(b);
            live.push_back(b);
        } else {
            size_t i = size_t(r.Next()) % live.size();
            ASSERT_TRUE(Intact(live[i])) << "block overwritten at step " << step;
            a.Free(live[i].p);
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 1000 == 0) {
            ASSERT_NO_FATAL_FAILURE(Access::Check(a));
        }
    }
    for (const Live_Block& b : live) {
        ASSERT_TRUE(Intact(b));
        a.Free(b.p);
    }
    const Memory_Statistics& s = a.Stats();
    EXPECT_EQ(s.new_calls, allocs);
    EXPECT_EQ(s.delete_calls, allocs);
    EXPECT_EQ(s.big_calls, bigs);
    EXPECT_EQ(s.virtual_allocs, s.get_block_calls + s.big_calls);
    EXPECT_EQ(s.virtual_frees, s.virtual_allocs);
    EXPECT_EQ(s.used_bytes, 0u);
    EXPECT_EQ(s.committed_bytes, 0u);
    EXPECT_EQ(s.free_list_bytes, 0u);
    EXPECT_TRUE(Access::Lists_Empty(a));
}

// Allocates n bytes (below the page limit) into *out and checks that they come from where a
// plain first-fit walk of the lists says: the block it finds (whole, or its back when the front
// keeps more than 16 bytes), else a new page.
void Alloc_At_First_Fit(PageAllocator& a, size_t n, void** out) {
    size_t d = std::max<size_t>(MEMORY_MIN_BLOCK, (n + 15) & ~size_t(15));
    char* b = Access::Reference_Fit(a, n);
    size_t f = b ? Access::Word(b) : 0;
    uint32_t pages = a.Stats().get_block_calls;
    char* p = static_cast<char*>(a.Alloc(n));
    *out = p;
    if (b) {
        ASSERT_EQ(p, f > d + MEMORY_SPLIT_SLACK ? b + f - d + 8 : b + 8) << "n " << n;
        ASSERT_EQ(a.Stats().get_block_calls, pages);
    } else {
        ASSERT_EQ(a.Stats().get_block_calls, pages + 1) << "n " << n;
    }
}

// A seeded workload: its live-block target, its steps, how often the lists are checked, and
// its request sizes.
struct Size_Workload {
    const char* name;
    int live, steps, check_every;
    size_t (*size)(sys::Random15&);
};

// Every allocation lands where a plain first-fit walk of the lists says, through workloads
// that build long lists of small blocks in front of larger ones (so the fit cannot stop at the
// first block) and empty them again.
TEST(Memory_Workload, FitPicksTheBlockOfAFirstFitWalk) {
    const Size_Workload workloads[] = {
        {"mixed", 600, 20000, 2000, [](sys::Random15& r) { return Random_Size(r); }},
        {"small", 2000, 20000, 2000, [](sys::Random15& r) { return size_t(1 + r.Next() % 120); }},
        {"around 4 KB", 400, 20000, 2000,
         [](sys::Random15& r) {
             return size_t(r.Next() % 2 ? 3000 + r.Next() % 3000 : 1 + r.Next() % 200);
         }},
    };
    for (const auto& w : workloads) {
        SCOPED_TRACE(w.name);
        PageAllocator a;
        sys::Random15 r(777);
        std::vector<void*> live;
        uint32_t indexed = 0;
        for (int step = 0; step < w.steps; ++step) {
            indexed |= Access::Indexed_Classes(a);
            // Phases: fill, churn, drain (the drain empties the lists completely).
            int share = step < w.steps / 4 ? 80 : step < 3 * w.steps / 4 ? 50 : 10;
            if (live.empty() || (int(live.size()) < w.live && int(r.Next() % 100) < share)) {
                size_t n = w.size(r);
                if (n >= LARGE_BLOCK_LIMIT) {
                    live.push_back(a.Alloc(n));
                    continue;
                }
                void* p;
                ASSERT_NO_FATAL_FAILURE(Alloc_At_First_Fit(a, n, &p)) << "step " << step;
                live.push_back(p);
            } else {
                size_t i = size_t(r.Next()) % live.size();
                a.Free(live[i]);
                live[i] = live.back();
                live.pop_back();
            }
            if (step % w.check_every == 0) {
                ASSERT_NO_FATAL_FAILURE(Access::Check(a));
            }
        }
        for (void* p : live)
            a.Free(p);
        EXPECT_NE(indexed, 0u) << "some walk grew long";
        EXPECT_EQ(Access::Indexed_Classes(a), 0u) << "empty lists need no index";
        EXPECT_TRUE(Access::Lists_Empty(a));
        EXPECT_EQ(a.Stats().committed_bytes, 0u);
        EXPECT_EQ(a.Stats().free_list_bytes, 0u);
    }
}

// The common steady state: a block is freed and a request of the same size (or a random one)
// follows. The freed block is taken again while it is still the first of its class, blocks are
// pushed in front of one that waits outside the index, and neighbours that wait are merged
// away. Every allocation must still land where the plain walk says, and the index must stay
// exact (checked after every step in the small workload, where every class up to 4 KB is
// indexed, and in one whose trees have two and three levels).
TEST(Memory_Workload, FreeThenAllocateKeepsTheFitAndTheIndexExact) {
    const Size_Workload workloads[] = {
        {"small", 1500, 12000, 1, [](sys::Random15& r) { return size_t(1 + r.Next() % 250); }},
        {"up to 12 KB", 600, 12000, 25,
         [](sys::Random15& r) {
             return size_t(r.Next() % 3 ? 1 + r.Next() % 300 : 2000 + r.Next() % 10000);
         }},
    };
    for (const auto& w : workloads) {
        SCOPED_TRACE(w.name);
        PageAllocator a;
        sys::Random15 r(4242);
        std::vector<void*> live;
        for (int i = 0; i < w.live; ++i)
            live.push_back(a.Alloc(w.size(r)));
        uint32_t indexed = 0;
        for (int step = 0; step < w.steps; ++step) {
            size_t i = size_t(r.Next()) % live.size();
            size_t freed = Access::Word(static_cast<char*>(live[i]) - 8) & ~uint64_t(1);
            a.Free(live[i]);
            // Half the time the same size again, sometimes nothing (a pure free), else any size.
            int kind = r.Next() % 8;
            if (kind == 0) {
                live[i] = live.back();
                live.pop_back();
            } else {
                size_t n = kind < 5 ? freed : w.size(r);
                ASSERT_NO_FATAL_FAILURE(Alloc_At_First_Fit(a, n, &live[i])) << "step " << step;
            }
            if (live.size() < size_t(w.live) / 2)
                live.push_back(a.Alloc(w.size(r)));
            indexed |= Access::Indexed_Classes(a);
            if (step % w.check_every == 0) {
                ASSERT_NO_FATAL_FAILURE(Access::Check(a)) << "step " << step;
            }
        }
        EXPECT_NE(indexed & 0x0e, 0u) << "small classes were indexed";
        if (w.check_every > 1) {
            EXPECT_NE(indexed & 0x1e0, 0u) << "classes with several tree levels were indexed";
        }
        for (void* p : live)
            a.Free(p);
        ASSERT_NO_FATAL_FAILURE(Access::Check(a));
        EXPECT_EQ(Access::Indexed_Classes(a), 0u);
        EXPECT_EQ(a.Stats().committed_bytes, 0u);
    }
}

// A page given back keeps its address range: the next page reuses it, and both steps count
// as virtual-memory calls with committed bytes following them.
TEST(Memory_Page, AGivenBackPageIsTakenAgainAndCountedAsSystemMemory) {
    PageAllocator a;
    char* p = static_cast<char*>(a.Alloc(16000));
    memset(p, 0x77, 16000);
    a.Free(p);
    EXPECT_EQ(a.Stats().committed_bytes, 0u);
    EXPECT_EQ(a.Stats().virtual_frees, 1u);
    char* q = static_cast<char*>(a.Alloc(100));
    EXPECT_EQ(Page_Of(q), Page_Of(p));
    memset(q, 0x11, 100);
    EXPECT_EQ(a.Stats().committed_bytes, 16384u);
    EXPECT_EQ(a.Stats().virtual_allocs, 2u);
    EXPECT_EQ(a.Stats().get_block_calls, 2u);
    Access::Check(a);
    a.Free(q);
    EXPECT_EQ(a.Stats().committed_bytes, 0u);
    EXPECT_EQ(a.Stats().virtual_frees, 2u);

    // More pages than the reserve keeps: every one is given back and counted.
    std::vector<void*> pages;
    for (int i = 0; i < MEMORY_PAGE_RESERVE + 20; ++i)
        pages.push_back(a.Alloc(16351));
    EXPECT_EQ(a.Stats().committed_bytes, uint64_t(pages.size()) * 16384);
    for (void* page : pages)
        a.Free(page);
    EXPECT_EQ(a.Stats().committed_bytes, 0u);
    EXPECT_EQ(a.Stats().virtual_frees, 2u + pages.size());
    EXPECT_EQ(a.Stats().virtual_allocs, a.Stats().virtual_frees);
}

// One call in MEMORY_TIMING_SAMPLE is timed and stands for that many: the tick sums are whole
// multiples of it, and the first call of an allocator is among the timed ones.
TEST(Memory_Statistics, TimedSamplesAreScaledToEveryCall) {
    PageAllocator a;
    a.Free(a.Alloc(40));
    EXPECT_GT(a.Stats().time_new, 0u);
    EXPECT_GT(a.Stats().time_delete, 0u);
    std::vector<void*> blocks;
    for (uint32_t i = 0; i < 10 * MEMORY_TIMING_SAMPLE; ++i)
        blocks.push_back(a.Alloc(40 + i % 200));
    for (void* p : blocks)
        a.Free(p);
    EXPECT_EQ(a.Stats().time_new % MEMORY_TIMING_SAMPLE, 0u);
    EXPECT_EQ(a.Stats().time_delete % MEMORY_TIMING_SAMPLE, 0u);
    EXPECT_EQ(a.Stats().new_calls, 10 * MEMORY_TIMING_SAMPLE + 1);
    EXPECT_EQ(a.Stats().delete_calls, 10 * MEMORY_TIMING_SAMPLE + 1);
}

// The timed calls are the first one and every MEMORY_TIMING_SAMPLE-th after it, of New and of
// Delete alike, whether the call is small or large (call S + 1 is a large block, call 2 S + 1 a
// small one).
TEST(Memory_Statistics, TheFirstCallAndEverySampleAfterItAreTimed) {
    constexpr uint32_t S = MEMORY_TIMING_SAMPLE;
    PageAllocator a;
    std::vector<void*> blocks;
    uint64_t last = 0;
    for (uint32_t call = 1; call <= 2 * S + 2; ++call) {
        blocks.push_back(a.Alloc(call == S + 1 ? 20000 : 40));
        const uint64_t now = a.Stats().time_new;
        ASSERT_EQ(now != last, call % S == 1) << "New call " << call;
        ASSERT_EQ(a.Stats().new_calls, call);
        last = now;
    }
    EXPECT_EQ(a.Stats().big_calls, 1u);
    last = 0;
    for (uint32_t call = 1; call <= blocks.size(); ++call) {
        a.Free(blocks[call - 1]);
        const uint64_t now = a.Stats().time_delete;
        ASSERT_EQ(now != last, call % S == 1) << "Delete call " << call;
        ASSERT_EQ(a.Stats().delete_calls, call);
        last = now;
    }
    EXPECT_EQ(a.Stats().committed_bytes, 0u);
}

TEST(Memory_Workload, GlobalAllocatorReturnsToItsBaseline) {
    const Memory_Statistics before = Global_Page_Allocator().Stats();
    sys::Random15 r(7);
    std::vector<void*> blocks;
    for (int i = 0; i < 300; ++i)
        blocks.push_back(Memory_New(Random_Size(r)));
    Memory_Delete(nullptr); // ignored, not counted
    std::reverse(blocks.begin(), blocks.end());
    for (void* p : blocks)
        Memory_Delete(p);
    const Memory_Statistics& after = Global_Page_Allocator().Stats();
    EXPECT_EQ(after.used_bytes, before.used_bytes);
    EXPECT_EQ(after.committed_bytes, before.committed_bytes);
    EXPECT_EQ(after.free_list_bytes, before.free_list_bytes);
    EXPECT_EQ(after.new_calls - before.new_calls, 300u);
    EXPECT_EQ(after.delete_calls - before.delete_calls, 300u);
}

// A zeroed request reads as zeros even when it reuses a block that was written before it was
// freed; sizes on both sides of the large-block limit.
TEST(Memory_Workload, ZeroedRequestsReadAsZerosOverReusedBlocks) {
    const size_t sizes[] = {
        1, 16, 200, 4000, LARGE_BLOCK_LIMIT - 1, LARGE_BLOCK_LIMIT, 3 * MEMORY_PAGE_SIZE + 5};
    for (size_t n : sizes) {
        void* dirty = Memory_New(n);
        std::memset(dirty, 0xab, n);
        Memory_Delete(dirty);
        auto* p = static_cast<unsigned char*>(Memory_New_Zeroed(n));
        EXPECT_EQ(std::count(p, p + n, 0), std::ptrdiff_t(n)) << n << " bytes";
        Memory_Delete(p);
    }
}

TEST(Memory_Failure, RefusedRequestsThrowAndLeaveTheByteCountersAlone) {
    const size_t cases[] = {SIZE_MAX, SIZE_MAX / 2, size_t(0) - 16, size_t(1) << 60};
    for (size_t n : cases) {
        SCOPED_TRACE(n);
        PageAllocator a;
        void* keep = a.Alloc(100);
        const Memory_Statistics before = a.Stats();
        try {
            a.Alloc(n);
            FAIL() << "no exception";
        } catch (const Engine_Error& e) {
            EXPECT_STREQ(e.Text(), "Error Virtual Memory Alloc");
        }
        EXPECT_EQ(a.Stats().used_bytes, before.used_bytes);
        EXPECT_EQ(a.Stats().committed_bytes, before.committed_bytes);
        EXPECT_EQ(a.Stats().free_list_bytes, before.free_list_bytes);
        EXPECT_EQ(a.Stats().new_calls, before.new_calls + 1);
        EXPECT_EQ(a.Stats().big_calls, before.big_calls + 1);
        a.Free(keep);
        EXPECT_EQ(a.Stats().committed_bytes, 0u);
    }
}

TEST(Memory_Warm_Up, CommitsAndReleasesItsRegion) {
    PageAllocator a;
    a.Warm_Up(1000000);
    EXPECT_EQ(a.Stats().virtual_allocs, 1u);
    EXPECT_EQ(a.Stats().virtual_frees, 1u);
    EXPECT_EQ(a.Stats().committed_bytes, 0u);
    EXPECT_EQ(a.Stats().new_calls, 0u);
}

class Memory_Log : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_File(root.Host("engine.log").c_str());
        Log_Set_Stdout(false);
    }
    void TearDown() override {
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
    test::Temp_Data_Root root;
};

TEST_F(Memory_Log, PrintsTheThreeStatisticsLines) {
    PageAllocator a;
    void* blocks[] = {a.Alloc(16), a.Alloc(16), a.Alloc(16), a.Alloc(20000)};
    for (void* p : blocks)
        a.Free(p);
    a.Print_Statistics();
    std::string text = root.Read_File("engine.log");
    std::regex expected(
        "\n------------- Memory Statistics ---------------"
        "\nNumber_New_Calls = 4 Number_Big_Calls = 1\\( 25\\.0%\\) "
        "Number_Get_Block_Calls = 1\\( 25\\.0%\\)"
        "\nTime_New = [0-9]+\\.[0-9]{6} Time_Delete = [0-9]+\\.[0-9]{6} "
        "Time_Virtual_New = [0-9]+\\.[0-9]{6} Time_Virtual_Delete = [0-9]+\\.[0-9]{6}");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(Memory_Log, StatisticsOfAnUnusedAllocatorPrintZeros) {
    PageAllocator a;
    a.Print_Statistics();
    EXPECT_EQ(
        root.Read_File("engine.log"),
        "\n------------- Memory Statistics ---------------"
        "\nNumber_New_Calls = 0 Number_Big_Calls = 0(  0.0%) Number_Get_Block_Calls = 0(  0.0%)"
        "\nTime_New = 0.000000 Time_Delete = 0.000000 Time_Virtual_New = 0.000000 "
        "Time_Virtual_Delete = 0.000000");
}

TEST_F(Memory_Log, ProcessEndLogsStatisticsOnlyAfterLogStart) {
    std::string path = root.Host("engine.log");
    // Without Log_Start, the end of the process writes nothing.
    EXPECT_EXIT(
        {
            Log_Set_File(path.c_str());
            Memory_Delete(Memory_New(10));
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EXIT(
        {
            Log_Set_File(path.c_str());
            Log_Start();
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(root.Read_File("engine.log")
                  .rfind("\n------------- Memory Statistics ---------------\n", 0),
              0u);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build must see faults inside the allocator's pages like faults in the C heap.
TEST(Memory_Sanitizer, ReportsUseAfterFreeAndOverrunInsidePages) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            void* keeps_the_page = Memory_New(40);
            volatile char* p = static_cast<char*>(Memory_New(40));
            Memory_Delete(const_cast<char*>(p));
            (void)p[0];
            Memory_Delete(keeps_the_page);
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            volatile char* p = static_cast<char*>(Memory_New(40));
            (void)p[40];
        },
        "use-after-poison");
}
#endif
