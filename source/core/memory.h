// The engine's allocator: every engine allocation goes through Memory_New / Memory_Delete.
//
// Small blocks (below LARGE_BLOCK_LIMIT bytes) are carved from 16 KB pages with size-class free
// lists and boundary tags, so freed neighbours merge and a wholly free page goes back to the
// system at once. Larger requests get their own region of virtual memory. Every block is
// 16-byte aligned. Calls are counted; one call in MEMORY_TIMING_SAMPLE is timed with the tick
// counter and stands for that many. Not thread-safe: it takes no lock and keeps no per-thread
// state; only the main thread may call it.
//
// Failures throw an Engine_Error (core/error.h): "Error Virtual Memory Alloc" / "Error Virtual
// Memory Free". Freeing a pointer twice, freeing a foreign pointer or writing past a block corrupts
// the tags; nothing checks for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// Block layout, sized for 16-byte alignment and 64-bit free-list links (all sizes in bytes).
//
// Page of MEMORY_PAGE_SIZE bytes, MEMORY_PAGE_SIZE-aligned: an 8-byte zero sentinel at offset 0,
// blocks from offset 8, an 8-byte zero sentinel at offset 16,376. A fresh page holds one block
// of MEMORY_PAGE_BLOCK (16,352) usable bytes.
//
// Small block of s usable bytes (s a multiple of 16, at least 16), s + 16 bytes in all:
//   +0      8-byte head tag: s, bit 0 set while in use
//   +8      the caller's s bytes (the pointer handed out; block starts are 8 mod 16)
//   +8+s    8-byte tail tag, equal to the head tag
// While free, the caller's area holds the next free block of its list at +8 and the previous
// one at +16 (block addresses; null at the ends). The list is found from the size class. A free
// block of an indexed class that is larger than the smallest size of the class (so at least
// 48 bytes) is also on the list of its exact size, unless it is the first block of its class
// list and has not entered the index yet: its stamp at +24, the next and previous block of
// that size at +32 and +40 (see the fit index in core/memory.cpp).
//
// A wholly free page is given back to the system (its memory; committed bytes fall by 16 KB)
// but up to MEMORY_PAGE_RESERVE of their address ranges stay mapped, so the next page is taken
// without a system call; the system may reclaim their memory at any time.
//
// Large block of n requested bytes: a region of its own, MEMORY_PAGE_SIZE-aligned, of
// (n + LARGE_BLOCK_HEADER) rounded up to whole system pages; its first 8-byte word holds
// 2n + 1 (bit 0 is the large-block mark), the pointer handed out is region + LARGE_BLOCK_HEADER.
// A small block can never sit there with a set bit 0: a page starts with its zero sentinel.
constexpr size_t MEMORY_PAGE_SIZE = 16384;
constexpr size_t MEMORY_GRANULE = 16; // block sizes are multiples of it; so is every address
constexpr size_t MEMORY_TAG_SIZE = 8; // one boundary tag, one page sentinel
constexpr size_t MEMORY_BLOCK_OVERHEAD = 2 * MEMORY_TAG_SIZE;
constexpr size_t MEMORY_MIN_BLOCK = 16; // smallest usable size: holds the two free-list links
constexpr size_t MEMORY_PAGE_BLOCK = MEMORY_PAGE_SIZE - 2 * MEMORY_TAG_SIZE - MEMORY_BLOCK_OVERHEAD;
// Requests of this many bytes or more become large blocks.
constexpr size_t LARGE_BLOCK_LIMIT = MEMORY_PAGE_BLOCK;
constexpr size_t LARGE_BLOCK_HEADER = 16;
// A found block of size f serves a request of d bytes by splitting only when f > d + this,
// i.e. when the free front part it leaves has more than 16 usable bytes; otherwise it is
// handed out whole (at most MEMORY_SPLIT_SLACK bytes larger than asked).
constexpr size_t MEMORY_SPLIT_SLACK = MEMORY_BLOCK_OVERHEAD + 16;
constexpr size_t MEMORY_SYSTEM_PAGE = 4096;
// Size classes: class c holds sizes from 32 * 2^(c-1) up to 32 * 2^c - 1 (class 0: below 32,
// class 8: 4,096 and more).
constexpr int MEMORY_CLASS_COUNT = 9;
// What Memory_Warm_Up touches.
constexpr size_t MEMORY_WARM_UP_BYTES = 60000000;
// One New call and one Delete call in this many (a power of two) read the tick counter; their
// ticks are counted this many times, so Time_New / New calls stays the average per call.
// Virtual-memory calls are always timed. A read of the counter costs more than a whole small
// call (some 10 ns under a hypervisor against 6 to 15 ns): with one call in 64 timed, the reads
// alone made the average small call 3 to 5 % slower; one in 1,024 costs a fraction of a
// percent, and a frame of the game still makes thousands of calls.
constexpr uint32_t MEMORY_TIMING_SAMPLE = 1024;
// A first-fit walk that meets this many blocks too small for the request indexes its class.
constexpr int MEMORY_FIT_WALK = 8;
// Address ranges of given-back pages kept for reuse (16 KB of address space each, no memory):
// 16 MB in all. A program that frees and builds again some thousands of pages of objects (a
// level, 40,000 kernel objects) then takes its pages back without mapping them anew and
// faulting every system page in; with 256 ranges, such a round spent 40 % of its time in the
// system.
constexpr int MEMORY_PAGE_RESERVE = 1024;

static_assert(MEMORY_PAGE_BLOCK == 16352);

// Exact-size slots of class c for the fit index: one per 16 bytes from the class's smallest
// size, rounded up to a power of two (class 8: 766 sizes up to 16,336 in 1,024 slots; class 0,
// which holds only 16, has none).
constexpr int Memory_Fit_Slots(int c) {
    return c == 0 ? 0 : c < MEMORY_CLASS_COUNT - 1 ? 1 << c : 1024;
}
constexpr int MEMORY_FIT_SLOTS = [] {
    int n = 0;
    for (int c = 0; c < MEMORY_CLASS_COUNT; ++c)
        n += Memory_Fit_Slots(c);
    return n;
}();
// The fit index keeps a 16-way max-tree per indexed class: MEMORY_FIT_FAN keys per node, the
// leaves one per slot, every level padded to whole nodes.
constexpr int MEMORY_FIT_FAN = 16;
constexpr int Memory_Fit_Level_Keys(int c, int level) {
    int n = Memory_Fit_Slots(c);
    for (int l = 0; l < level; ++l)
        n = n > MEMORY_FIT_FAN ? (n + MEMORY_FIT_FAN - 1) / MEMORY_FIT_FAN : 0;
    return n == 0 ? 0 : (n + MEMORY_FIT_FAN - 1) / MEMORY_FIT_FAN * MEMORY_FIT_FAN;
}
constexpr int MEMORY_FIT_LEVELS = 3; // 1,024 slots of class 8: 1,024, 64 and 16 keys
constexpr int MEMORY_FIT_KEYS = [] {
    int n = 0;
    for (int c = 0; c < MEMORY_CLASS_COUNT; ++c)
        for (int l = 0; l < MEMORY_FIT_LEVELS; ++l)
            n += Memory_Fit_Level_Keys(c, l);
    return n;
}();

// Returns at least n bytes (n = 0 gives a usable 16-byte block), 16-byte aligned, contents
// undefined.
void* Memory_New(size_t n);
// Memory_New with the n bytes zeroed. A large block is a fresh mapping and already reads as
// zeros, so its pages stay untouched (and cost no memory) until they are written.
void* Memory_New_Zeroed(size_t n);
// Releases a block from Memory_New. A null pointer is ignored (and not counted).
void Memory_Delete(void* p);
// Start-up warm-up called by the game's entry point (never at static initialisation): maps
// MEMORY_WARM_UP_BYTES, writes zeros over them twice and releases them again, so that the
// system has the memory ready before the first level loads.
void Memory_Warm_Up();

struct Memory_Statistics {
    // Bytes currently taken from the system (pages and large blocks).
    uint64_t committed_bytes;
    // Sizes of the blocks handed out and not yet freed (large blocks: the size requested).
    uint64_t used_bytes;
    // Total size of the free blocks on the size-class lists.
    uint64_t free_list_bytes;
    uint32_t new_calls, delete_calls, big_calls, get_block_calls;
    uint32_t virtual_allocs, virtual_frees;
    uint64_t time_new, time_delete, time_virtual_new, time_virtual_delete; // ticks
};

class PageAllocator {
  public:
    constexpr PageAllocator() = default;
    // Unmaps the reserved address ranges; pages still in use stay (the system reclaims them at
    // process end). The global allocator is never destroyed.
    ~PageAllocator();
    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    void* Alloc(size_t n);
    void Free(void* p);
    // Maps bytes (rounded up to whole system pages), writes zeros over them twice and unmaps
    // them; counted and timed as virtual allocations.
    void Warm_Up(size_t bytes);
    // Logs the three statistics lines.
    void Print_Statistics() const;
    // Hook called by the frame-statistics meter before it reads the byte counters; no effect.
    void Update_Stats() {}
    // The statistics (the New and Delete call counts are worked out from the calls left until
    // the next timed one).
    Memory_Statistics Stats() const;

    // Size class (0..8) of a block size.
    static int Size_Class(size_t size);

  private:
    friend struct PageAllocator_Access;
    friend void* Memory_New(size_t n);
    friend void Memory_Delete(void* p);
    static constexpr int CLASS_COUNT = MEMORY_CLASS_COUNT;
    char* Virtual_New(size_t size);
    void Virtual_Delete(void* p, size_t size);
    // The paths every small call takes are inlined into Alloc and Free; the rare ones (system
    // memory, large blocks, the index) stay out of line.
    [[gnu::noinline]] char* Page_New();
    [[gnu::noinline]] void Page_Delete(char* page);
    [[gnu::always_inline]] uint32_t Pop_Class_Head(char* block, size_t f, int k);
    [[gnu::always_inline]] void Unlink_First(char* block, size_t f, int k);
    [[gnu::always_inline]] char* Take_Fit(size_t d, int c, char* first, uint32_t from_c);
    [[gnu::always_inline]] char* Fit_In_Class(size_t d, int c, char* first, uint32_t higher);
    // List operations on a free block of usable size s (its tags already written).
    [[gnu::always_inline]] void Push(char* block, size_t s);
    [[gnu::always_inline]] void Unlink(char* block, size_t s);
    [[gnu::always_inline]] void Index_Enter(char* waiting, int c);
    [[gnu::always_inline]] void Index_Write(char* block, int c, int slot);
    [[gnu::noinline]] char* Index_Find(int c, int slot);
    [[gnu::always_inline]] void Index_Remove(char* block, size_t s, int c);
    [[gnu::always_inline]] void Index_Head_Left(int c, int slot, char* same_next);
    [[gnu::always_inline]] void Unlink_Inner(char* block, size_t s);
    [[gnu::noinline]] void Index_Class(int c);
    [[gnu::noinline]] void* Alloc_Large(size_t n);
    // Alloc and Free, also inlined into Memory_New and Memory_Delete; the one call in
    // MEMORY_TIMING_SAMPLE that is timed goes through an out-of-line timed variant.
    [[gnu::always_inline]] void* Alloc_Inline(size_t n);
    [[gnu::always_inline]] void Free_Inline(void* p);
    [[gnu::always_inline]] void* Alloc_Small(size_t n);
    [[gnu::always_inline]] void* Hand_Out(size_t n, char* block, size_t f);
    [[gnu::always_inline]] void* Alloc_Finish(size_t n, size_t d, char* block, size_t f);
    [[gnu::noinline]] void* Alloc_Fit(size_t n, size_t d, int c, char* first, uint32_t from_c);
    [[gnu::noinline]] void* Alloc_Indexed_First(size_t n, size_t d, char* block, size_t f, int k);
    [[gnu::always_inline]] void Free_Block(void* p);
    [[gnu::noinline]] void Free_Merge(char* block, size_t s, uint64_t next_tag, uint64_t prev_tag);
    // A large request (counted and perhaps timed there) and the timed call.
    [[gnu::noinline]] void* Alloc_Rare(size_t n);
    [[gnu::noinline]] void* Alloc_Timed(size_t n);
    [[gnu::noinline]] void Free_Timed(void* p);
    [[gnu::noinline]] void Free_Large(char* page);

    // Heads of the size-class lists (block addresses); bit c of class_mask: list c not empty.
    // One more head, of the no-block class, is never empty: it names no_block, whose head tag
    // reads as a block of size 0, too small for any request. So the lowest class from c up with
    // a block (or the no-block class) is found, and its first block tested, without a branch on
    // whether there is one.
    static constexpr int NO_BLOCK_CLASS = CLASS_COUNT;
    uint64_t no_block = 0;
    void* free_heads[CLASS_COUNT + 1] = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, &no_block};
    uint32_t class_mask = 1u << NO_BLOCK_CLASS;
    // Written where a list step has no neighbour to link (never read).
    char* scratch_link = nullptr;
    // Next to the heads: every call updates it. Its two call counts stay 0 here (Stats).
    Memory_Statistics stats = {};
    // Calls left until the next timed one (the first call of all is timed): each call takes one
    // decrement and a branch on it. The count reaches the base at every timed call, so New calls
    // = new_calls_base - new_left, modulo 2^32 like the 32-bit counter it stands for.
    uint32_t new_left = 1, delete_left = 1;
    uint32_t new_calls_base = 1, delete_calls_base = 1;
    // The fit index. Each class list is in push order (newest first), so past its first block
    // (always tried before the index) its first block of at least d bytes is the newest of the
    // exact-size lists from d up: every block on them carries a stamp that falls along the
    // class list, and per class a 16-way max-tree over the sizes holds the key
    // (stamp << 10 | size slot) of each list's first block (0: empty); each node above the
    // leaves holds the largest key of its 16 children. Stamps count insertions and never run
    // out (2^54). Bit c of indexed_mask: class c is indexed (core/memory.cpp).
    uint32_t indexed_mask = 0;
    uint64_t push_stamp = 0;
    // Per indexed class: its first block when that block is on no exact-size list yet although
    // its size has one (null otherwise); every other block of the class on such a size is.
    char* unindexed_first[CLASS_COUNT] = {};
    // The last list head and the last key belong to none of the classes: a push that has no
    // waiting block to enter writes its index step there rather than branching around it
    // (Index_Enter), with sink_block as the block (the words of a block on an exact-size list:
    // head tag, two class links, stamp, two size links).
    void* size_heads[MEMORY_FIT_SLOTS + 1] = {};
    alignas(64) uint64_t fit_keys[MEMORY_FIT_KEYS + 1] = {};
    alignas(16) uint64_t sink_block[6] = {};
    // Address ranges of given-back pages (MEMORY_PAGE_SIZE each), mapped but without memory.
    void* reserve[MEMORY_PAGE_RESERVE] = {};
    int reserve_count = 0;
};

// The one allocator behind Memory_New / Memory_Delete. It needs no construction, so it serves
// allocations made during static initialisation. When Log_Start has run, its statistics are
// logged at process end.
PageAllocator& Global_Page_Allocator();

// Base for engine classes whose objects live in the engine allocator.
struct Engine_Allocated {
    static void* operator new(size_t n) { return Memory_New(n); }
    static void* operator new[](size_t n) { return Memory_New(n); }
    static void operator delete(void* p) noexcept { Memory_Delete(p); }
    static void operator delete[](void* p) noexcept { Memory_Delete(p); }
};
