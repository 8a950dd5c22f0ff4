// System services of the platform layer: virtual memory, memory status, user and computer
// name, clocks and sleeping. Everything here may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sys {

// Size of the system's virtual-memory page (mappings are made in whole pages of it).
constexpr size_t SYSTEM_PAGE_SIZE = 4096;

// Maps size bytes (rounded up to whole system pages) of zero-filled read-write memory whose
// start is a multiple of alignment (a power of two; values below SYSTEM_PAGE_SIZE mean
// SYSTEM_PAGE_SIZE). Returns null when the system refuses, or when size is 0 or too large.
void* Virtual_Alloc(size_t size, size_t alignment = SYSTEM_PAGE_SIZE);
// Unmaps a region from Virtual_Alloc; size is the size given to Virtual_Alloc. Returns false
// when the system refuses (a null pointer is refused).
bool Virtual_Free(void* p, size_t size);
// Gives the memory of a region from Virtual_Alloc back to the system while its addresses stay
// mapped and usable: the system may reclaim the pages at any time, and until a page is written
// again it reads as before or as zeros. Returns false when the system refuses.
bool Virtual_Decommit(void* p, size_t size);

struct Memory_Status_Info {
    uint64_t total_physical_bytes;
    // Physical memory that can be given to programs without swapping.
    uint64_t available_physical_bytes;
};
// Physical memory of the machine (from /proc/meminfo; zeros when nothing can be read).
Memory_Status_Info Memory_Status();

// Login name of the user running the process; "" when none can be found.
std::string User_Name();
// Network name of this machine; "" when none can be found.
std::string Computer_Name();

// Milliseconds of a monotonic clock, as a 32-bit count that wraps every 2^32 ms (about 49.7
// days): only differences of two readings are meaningful (compute them in uint32_t).
uint32_t Milliseconds();
// The processor's time-stamp counter (x86-64: rdtsc; elsewhere nanoseconds of a monotonic
// clock). Units are ticks of an unspecified rate; only differences are meaningful.
uint64_t Read_Tick_Counter();
// Suspends the calling thread for at least ms milliseconds (0 yields).
void Sleep_Milliseconds(uint32_t ms);

} // namespace sys
