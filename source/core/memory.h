// The engine's allocator: every engine allocation goes through Memory_New / Memory_Delete.
//
// Small blocks (below LARGE_BLOCK_LIMIT bytes) are carved from 16 KB pages with size-class free
// lists and boundary tags, so freed neighbours merge and a wholly free page goes back to the
// system at once. Larger requests get their own region of virtual memory. Every block is
// 16-byte aligned. Calls are counted and timed with the tick counter. Not thread-safe: it takes
// no lock and keeps no per-thread state; only the main thread may call it.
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
// one at +16 (block addresses; null at the ends). The list is found from the size class.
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

static_assert(MEMORY_PAGE_BLOCK == 16352);

// Returns at least n bytes (n = 0 gives a usable 16-byte block), 16-byte aligned, contents
// undefined.
void* Memory_New(size_t n);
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
    void* Alloc(size_t n);
    void Free(void* p);
    // Maps bytes (rounded up to whole system pages), writes zeros over them twice and unmaps
    // them; counted and timed as virtual allocations.
    void Warm_Up(size_t bytes);
    // Logs the three statistics lines.
    void Print_Statistics() const;
    // Hook called by the frame-statistics meter before it reads the byte counters; no effect.
    void Update_Stats() {}
    const Memory_Statistics& Stats() const { return stats; }

    // Size class (0..8) of a block size.
    static int Size_Class(size_t size);

  private:
    friend struct PageAllocator_Access;
    static constexpr int CLASS_COUNT = MEMORY_CLASS_COUNT;
    char* Virtual_New(size_t size);
    void Virtual_Delete(void* p, size_t size);
    void Push(char* block);
    void Unlink(char* block);

    // Heads of the size-class lists (block addresses).
    void* free_heads[CLASS_COUNT] = {};
    Memory_Statistics stats = {};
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
