// The engine's allocator: every engine allocation goes through Memory_New / Memory_Delete.
//
// Small blocks (below LARGE_BLOCK_LIMIT bytes) are carved from 16 KB pages with size-class free
// lists and boundary tags, so freed neighbours merge and a wholly free page goes back to the
// system at once. Larger requests get their own region of virtual memory. Every block is
// 16-byte aligned. Calls are counted and timed with the tick counter. Not thread-safe: the
// main thread owns it.
//
// Failures throw an Engine_Error (core/error.h): "Error Virtual Memory Alloc" / "Error Virtual Memory Free".
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

void* Memory_New(size_t n);
// Releases a block from Memory_New. A null pointer is ignored.
void Memory_Delete(void* p);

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
    // Logs the three statistics lines.
    void Print_Statistics() const;
    // Hook called by the frame-statistics meter before it reads the byte counters; no effect.
    void Update_Stats() {}
    const Memory_Statistics& Stats() const { return stats; }

private:
    friend struct PageAllocator_Access;
    static constexpr int CLASS_COUNT = 9;
    void* free_heads[CLASS_COUNT] = {};
    Memory_Statistics stats = {};
};

PageAllocator& Global_Page_Allocator();

// Base for engine classes whose objects live in the engine allocator.
struct Engine_Allocated {
    static void* operator new(size_t n) { return Memory_New(n); }
    static void* operator new[](size_t n) { return Memory_New(n); }
    static void operator delete(void* p) noexcept { Memory_Delete(p); }
    static void operator delete[](void* p) noexcept { Memory_Delete(p); }
};
