// The page allocator behind Memory_New / Memory_Delete (layout in core/memory.h).
#include "core/memory.h"

#include "core/error.h"
#include "core/log.h"
#include "sys/system.h"

#include <bit>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif
#include <cstring>

namespace {

static_assert(MEMORY_PAGE_SIZE % sys::SYSTEM_PAGE_SIZE == 0);
static_assert(MEMORY_SYSTEM_PAGE == sys::SYSTEM_PAGE_SIZE);
static_assert((MEMORY_TAG_SIZE + MEMORY_TAG_SIZE) % MEMORY_GRANULE == 0,
              "a block start 8 mod 16 must give a 16-byte aligned caller pointer");
static_assert(MEMORY_MIN_BLOCK >= 2 * sizeof(void*), "a free block holds two links");
static_assert(LARGE_BLOCK_HEADER % MEMORY_GRANULE == 0 && LARGE_BLOCK_HEADER >= sizeof(uint64_t));

constexpr uint64_t IN_USE = 1;
// Largest request a large block can describe: 2n + 1 fits the mark word and the region size
// does not wrap. Anything above is refused like memory the system cannot give.
constexpr size_t LARGE_BLOCK_MAX = (SIZE_MAX >> 1) - 2 * MEMORY_PAGE_SIZE;

// Constant-initialised: usable before any dynamic initialiser of the program runs, and never
// destroyed.
PageAllocator g_allocator;

// Under AddressSanitizer the allocator's own bookkeeping (tags, sentinels, free-list links) and
// every byte not handed out are poisoned, so a use after free or an overrun inside a page is
// reported like one in the C heap. Only the helpers below touch bookkeeping words.
#if defined(__SANITIZE_ADDRESS__)
inline void Poison(const void* p, size_t n) {
    ASAN_POISON_MEMORY_REGION(p, n);
}
inline void Unpoison(const void* p, size_t n) {
    ASAN_UNPOISON_MEMORY_REGION(p, n);
}
#else
inline void Poison(const void*, size_t) {}
inline void Unpoison(const void*, size_t) {}
#endif

inline uint64_t Tag(const char* at) {
    uint64_t v;
    Unpoison(at, sizeof v);
    memcpy(&v, at, sizeof v);
    Poison(at, sizeof v);
    return v;
}
inline void Set_Tag(char* at, uint64_t v) {
    Unpoison(at, sizeof v);
    memcpy(at, &v, sizeof v);
    Poison(at, sizeof v);
}
inline char* Link(const char* block, size_t offset) {
    char* v;
    Unpoison(block + offset, sizeof v);
    memcpy(&v, block + offset, sizeof v);
    Poison(block + offset, sizeof v);
    return v;
}
inline void Set_Link(char* block, size_t offset, char* v) {
    Unpoison(block + offset, sizeof v);
    memcpy(block + offset, &v, sizeof v);
    Poison(block + offset, sizeof v);
}

constexpr size_t NEXT = MEMORY_TAG_SIZE;
constexpr size_t PREV = MEMORY_TAG_SIZE + sizeof(void*);

// Writes head and tail tags of a block of usable size s.
inline void Set_Block(char* block, size_t s, uint64_t in_use) {
    Set_Tag(block, uint64_t(s) | in_use);
    Set_Tag(block + MEMORY_TAG_SIZE + s, uint64_t(s) | in_use);
}

inline size_t Round_Up(size_t n, size_t to) {
    return (n + to - 1) & ~(to - 1);
}

inline size_t Large_Region_Size(size_t n) {
    return Round_Up(n + LARGE_BLOCK_HEADER, MEMORY_SYSTEM_PAGE);
}

// Logs the end-of-process statistics, but only in a process whose entry point started the log.
struct Statistics_At_Exit {
    ~Statistics_At_Exit() {
        if (Log_Started())
            g_allocator.Print_Statistics();
    }
} g_statistics_at_exit;

} // namespace

int PageAllocator::Size_Class(size_t size) {
    if (size < 32)
        return 0;
    int c = int(std::bit_width(size)) - 5; // 32..63 -> 1, 64..127 -> 2, ...
    return c < CLASS_COUNT - 1 ? c : CLASS_COUNT - 1;
}

char* PageAllocator::Virtual_New(size_t size) {
    ++stats.virtual_allocs;
    uint64_t start = sys::Read_Tick_Counter();
    void* p = sys::Virtual_Alloc(size, MEMORY_PAGE_SIZE);
    stats.time_virtual_new += sys::Read_Tick_Counter() - start;
    if (!p)
        Throw_Text("Error Virtual Memory Alloc");
    stats.committed_bytes += size;
    return static_cast<char*>(p);
}

void PageAllocator::Virtual_Delete(void* p, size_t size) {
    ++stats.virtual_frees;
    Unpoison(p, size);
    uint64_t start = sys::Read_Tick_Counter();
    bool released = sys::Virtual_Free(p, size);
    stats.time_virtual_delete += sys::Read_Tick_Counter() - start;
    if (!released)
        Throw_Text("Error Virtual Memory Free");
    stats.committed_bytes -= size;
}

void PageAllocator::Push(char* block) {
    size_t s = size_t(Tag(block) & ~IN_USE);
    void*& head = free_heads[Size_Class(s)];
    char* first = static_cast<char*>(head);
    Set_Link(block, NEXT, first);
    Set_Link(block, PREV, nullptr);
    if (first)
        Set_Link(first, PREV, block);
    head = block;
    stats.free_list_bytes += s;
}

void PageAllocator::Unlink(char* block) {
    size_t s = size_t(Tag(block) & ~IN_USE);
    char* next = Link(block, NEXT);
    char* prev = Link(block, PREV);
    if (prev)
        Set_Link(prev, NEXT, next);
    else
        free_heads[Size_Class(s)] = next;
    if (next)
        Set_Link(next, PREV, prev);
    stats.free_list_bytes -= s;
}

void* PageAllocator::Alloc(size_t n) {
    ++stats.new_calls;
    uint64_t start = sys::Read_Tick_Counter();
    char* result;

    if (n >= LARGE_BLOCK_LIMIT) {
        ++stats.big_calls;
        if (n > LARGE_BLOCK_MAX)
            Throw_Text("Error Virtual Memory Alloc");
        size_t region_size = Large_Region_Size(n);
        char* region = Virtual_New(region_size);
        Poison(region, region_size);
        Set_Tag(region, uint64_t(n) * 2 + 1);
        stats.used_bytes += n;
        result = region + LARGE_BLOCK_HEADER;
        Unpoison(result, n);
    } else {
        size_t d = Round_Up(n, MEMORY_GRANULE);
        if (d < MEMORY_MIN_BLOCK)
            d = MEMORY_MIN_BLOCK;

        // First fit, from the request's own class upwards.
        char* block = nullptr;
        for (int c = Size_Class(d); c < CLASS_COUNT && !block; ++c)
            for (char* b = static_cast<char*>(free_heads[c]); b; b = Link(b, NEXT))
                if (Tag(b) >= d) {
                    block = b;
                    break;
                }

        if (block) {
            Unlink(block);
        } else {
            ++stats.get_block_calls;
            char* page = Virtual_New(MEMORY_PAGE_SIZE);
            Poison(page, MEMORY_PAGE_SIZE);
            Set_Tag(page, 0);
            Set_Tag(page + MEMORY_PAGE_SIZE - MEMORY_TAG_SIZE, 0);
            block = page + MEMORY_TAG_SIZE;
            Set_Block(block, MEMORY_PAGE_BLOCK, 0);
        }

        size_t f = size_t(Tag(block));
        if (f > d + MEMORY_SPLIT_SLACK) {
            // The front stays free (and keeps a cheap list position); the back is handed out.
            size_t front = f - d - MEMORY_BLOCK_OVERHEAD;
            Set_Block(block, front, 0);
            Push(block);
            block += front + MEMORY_BLOCK_OVERHEAD;
            f = d;
        }
        Set_Block(block, f, IN_USE);
        stats.used_bytes += f;
        result = block + MEMORY_TAG_SIZE;
        Unpoison(result, n ? n : MEMORY_MIN_BLOCK);
    }

    stats.time_new += sys::Read_Tick_Counter() - start;
    return result;
}

void PageAllocator::Free(void* pointer) {
    if (!pointer)
        return;
    ++stats.delete_calls;
    uint64_t start = sys::Read_Tick_Counter();
    char* p = static_cast<char*>(pointer);
    char* page = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p) & ~(MEMORY_PAGE_SIZE - 1));
    uint64_t first_word = Tag(page);

    if (p == page + LARGE_BLOCK_HEADER && (first_word & 1) != 0) {
        size_t n = size_t(first_word >> 1);
        Virtual_Delete(page, Large_Region_Size(n));
        stats.used_bytes -= n;
    } else {
        char* block = p - MEMORY_TAG_SIZE;
        size_t s = size_t(Tag(block) & ~IN_USE);
        stats.used_bytes -= s;
        Poison(p, s);

        // Merge with the following block (a sentinel reads 0 and stops it).
        char* next = block + MEMORY_BLOCK_OVERHEAD + s;
        uint64_t next_tag = Tag(next);
        if (next_tag != 0 && (next_tag & IN_USE) == 0) {
            Unlink(next);
            s += size_t(next_tag) + MEMORY_BLOCK_OVERHEAD;
        }
        // Merge with the preceding block, whose tail tag sits just before this head.
        uint64_t prev_tag = Tag(block - MEMORY_TAG_SIZE);
        if (prev_tag != 0 && (prev_tag & IN_USE) == 0) {
            char* prev = block - MEMORY_BLOCK_OVERHEAD - size_t(prev_tag);
            Unlink(prev);
            s += size_t(prev_tag) + MEMORY_BLOCK_OVERHEAD;
            block = prev;
        }

        if (s == MEMORY_PAGE_BLOCK) {
            Virtual_Delete(page, MEMORY_PAGE_SIZE);
        } else {
            Set_Block(block, s, 0);
            Push(block);
        }
    }

    stats.time_delete += sys::Read_Tick_Counter() - start;
}

void PageAllocator::Warm_Up(size_t bytes) {
    if (bytes == 0)
        return;
    size_t size = Round_Up(bytes, MEMORY_SYSTEM_PAGE);
    char* region = Virtual_New(size);
    for (int pass = 0; pass < 2; ++pass)
        memset(region, 0, bytes);
    Virtual_Delete(region, size);
}

void PageAllocator::Print_Statistics() const {
    // Averages and shares of a count that is still 0 are printed as 0.
    auto share = [](uint32_t part, uint32_t whole) {
        return whole ? double(part) * 100.0 / double(whole) : 0.0;
    };
    auto average = [](uint64_t ticks, uint32_t calls) {
        return calls ? double(ticks) / double(calls) : 0.0;
    };
    Log_Printf("------------- Memory Statistics ---------------");
    Log_Printf("Number_New_Calls = %d Number_Big_Calls = %d(%5.1f%%) Number_Get_Block_Calls = "
               "%d(%5.1f%%)",
               int(stats.new_calls), int(stats.big_calls), share(stats.big_calls, stats.new_calls),
               int(stats.get_block_calls), share(stats.get_block_calls, stats.new_calls));
    Log_Printf("Time_New = %f Time_Delete = %f Time_Virtual_New = %f Time_Virtual_Delete = %f",
               average(stats.time_new, stats.new_calls),
               average(stats.time_delete, stats.delete_calls),
               average(stats.time_virtual_new, stats.virtual_allocs),
               average(stats.time_virtual_delete, stats.virtual_frees));
}

PageAllocator& Global_Page_Allocator() {
    return g_allocator;
}

void* Memory_New(size_t n) {
    return g_allocator.Alloc(n);
}

void Memory_Delete(void* p) {
    g_allocator.Free(p);
}

void Memory_Warm_Up() {
    g_allocator.Warm_Up(MEMORY_WARM_UP_BYTES);
}
