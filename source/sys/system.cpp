// System services over POSIX and the C++ standard library.
//
// /proc/meminfo (text, read by Memory_Status): one "Key:   value kB" entry per line. The keys
// used are "MemTotal" (total physical memory) and "MemAvailable" (memory available to programs
// without swapping; older kernels lack it, then "MemFree" is used). Values are decimal kibibytes.
// Lines are read with a length limit; a line that does not parse is skipped.
#include "sys/system.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace sys {

namespace {

// Where the next aligned mapping is tried first: just below the last one, because the kernel
// hands out mappings downwards. A good guess saves the over-sized map-and-trim.
std::atomic<uintptr_t> g_mapping_hint{0};

// Without MAP_FIXED the hint is only a wish: the kernel may place the mapping elsewhere, so a
// caller that needs a certain address has to check the result. MAP_FAILED is turned into null
// here.
void* Map(void* hint, size_t size) {
    void* p = mmap(hint, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// The colon must follow the key directly, so a longer key that merely starts with this one does
// not match. kib is written only on success; a rejected line leaves the caller's value alone.
bool Parse_Meminfo_Line(const char* line, const char* key, uint64_t& kib) {
    size_t key_length = strlen(key);
    if (strncmp(line, key, key_length) != 0 || line[key_length] != ':')
        return false;
    const char* digits = line + key_length + 1;
    char* end = nullptr;
    // strtoull reports overflow through errno and does not clear it on success, so an old error
    // would reject a good line.
    errno = 0;
    unsigned long long value = strtoull(digits, &end, 10);
    if (end == digits || errno != 0)
        return false;
    kib = value;
    return true;
}

} // namespace

void* Virtual_Alloc(size_t size, size_t alignment) {
    if (alignment < SYSTEM_PAGE_SIZE)
        alignment = SYSTEM_PAGE_SIZE;
    // A power of two shares no bit with its predecessor: 8192 & 8191 is 0, while 12288 & 12287 is
    // 8192 and is refused. The masks below depend on this.
    if (size == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    // Keep the arithmetic below from wrapping; no system maps anything near this size.
    if (size > (SIZE_MAX >> 2) || alignment > (SIZE_MAX >> 2))
        return nullptr;
    // Rounds up to whole pages: 5000 becomes 8192, and 4096 stays 4096.
    size = (size + SYSTEM_PAGE_SIZE - 1) & ~(SYSTEM_PAGE_SIZE - 1);
    if (alignment == SYSTEM_PAGE_SIZE)
        return Map(nullptr, size);

    // Relaxed order is enough because the hint guards no data. A thread that reads a stale value
    // makes a poorer guess, and the address it gets is checked anyway.
    uintptr_t hint = g_mapping_hint.load(std::memory_order_relaxed);
    if (hint > size) {
        // Rounds down so the block ends at or below the last one: hint 0x7F0000, size 0x3000 and
        // alignment 0x10000 give 0x7ED000, then 0x7E0000.
        uintptr_t guess = (hint - size) & ~uintptr_t(alignment - 1);
        void* p = Map(reinterpret_cast<void*>(guess), size);
        if (p && (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0) {
            g_mapping_hint.store(reinterpret_cast<uintptr_t>(p), std::memory_order_relaxed);
            return p;
        }
        // The kernel chose a place that is not aligned; drop it and take the slower way.
        if (p)
            munmap(p, size);
    }

    // Map with slack and trim both ends to an aligned region of exactly size bytes.
    size_t slack = alignment - SYSTEM_PAGE_SIZE;
    // Mappings start on a page, so at most alignment minus one page is lost in front. With
    // alignment 0x10000 the slack is 0xF000; raw at 0x12000 gives start 0x20000, front 0xE000 and
    // back 0x1000.
    char* raw = static_cast<char*>(Map(nullptr, size + slack));
    if (!raw)
        return nullptr;
    uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + alignment - 1) & ~(alignment - 1);
    char* aligned = reinterpret_cast<char*>(start);
    size_t front = size_t(aligned - raw);
    size_t back = slack - front;
    if (front)
        munmap(raw, front);
    if (back)
        munmap(aligned + size, back);
    g_mapping_hint.store(start, std::memory_order_relaxed);
    return aligned;
}

bool Virtual_Free(void* p, size_t size) {
    if (!p || size == 0 || size > (SIZE_MAX >> 2))
        return false;
    // Same rounding as in Virtual_Alloc, so the caller's original size covers the last, partly
    // used page too.
    size = (size + SYSTEM_PAGE_SIZE - 1) & ~(SYSTEM_PAGE_SIZE - 1);
    return munmap(p, size) == 0;
}

bool Virtual_Decommit(void* p, size_t size) {
    if (!p || size == 0 || size > (SIZE_MAX >> 2))
        return false;
    size = (size + SYSTEM_PAGE_SIZE - 1) & ~(SYSTEM_PAGE_SIZE - 1);
#if defined(MADV_FREE)
    // Lazy freeing leaves the pages in place until memory runs short; a kernel that refuses the
    // advice falls through to the immediate form below.
    if (madvise(p, size, MADV_FREE) == 0)
        return true;
#endif
    return madvise(p, size, MADV_DONTNEED) == 0; // kernels without lazy freeing
}

Memory_Status_Info Memory_Status() {
    Memory_Status_Info info = {0, 0};
    FILE* f = fopen("/proc/meminfo", "r");
    if (f) {
        uint64_t total = 0, available = 0, free_kib = 0;
        bool have_total = false, have_available = false, have_free = false;
        char line[256];
        while (fgets(line, sizeof line, f)) {
            size_t length = strlen(line);
            // A full buffer without a newline means the line goes on. The feof test spares a last
            // line that merely lacks its newline.
            if (length > 0 && line[length - 1] != '\n' && !feof(f)) {
                // Over-long line: skip its remainder.
                int c;
                while ((c = fgetc(f)) != EOF && c != '\n') {
                }
                continue;
            }
            have_total |= Parse_Meminfo_Line(line, "MemTotal", total);
            have_available |= Parse_Meminfo_Line(line, "MemAvailable", available);
            have_free |= Parse_Meminfo_Line(line, "MemFree", free_kib);
        }
        fclose(f);
        // Largest kibibyte count whose byte value still fits in 64 bits; a larger one is ignored
        // instead of wrapping.
        const uint64_t limit = UINT64_MAX / 1024;
        if (have_total && total <= limit)
            info.total_physical_bytes = total * 1024;
        uint64_t avail = have_available ? available : (have_free ? free_kib : 0);
        if (avail <= limit)
            info.available_physical_bytes = avail * 1024;
    }
    // No usable total came from /proc/meminfo, so ask sysconf. An available figure already read is
    // kept.
    if (info.total_physical_bytes == 0) {
        long pages = sysconf(_SC_PHYS_PAGES);
        long available_pages = sysconf(_SC_AVPHYS_PAGES);
        long page_size = sysconf(_SC_PAGESIZE);
        if (pages > 0 && page_size > 0) {
            info.total_physical_bytes = uint64_t(pages) * uint64_t(page_size);
            if (available_pages > 0 && info.available_physical_bytes == 0)
                info.available_physical_bytes = uint64_t(available_pages) * uint64_t(page_size);
        }
    }
    // The two figures may come from different sources; this keeps available <= total, and makes it
    // 0 when the total is unknown.
    if (info.available_physical_bytes > info.total_physical_bytes)
        info.available_physical_bytes = info.total_physical_bytes;
    return info;
}

// Tries the login name of the terminal session, then the password entry of the effective user,
// then USER. An empty name counts as not found at each step.
std::string User_Name() {
    char name[256];
    if (getlogin_r(name, sizeof name) == 0 && name[0] != 0)
        return std::string(name, strnlen(name, sizeof name));

    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
    passwd entry;
    passwd* found = nullptr;
    // ERANGE means the buffer is too small for the entry. Starting from 16384 bytes, the attempts
    // use 16384, 65536, 262144 and 1048576. The strings of the entry lie in this buffer, so the
    // name is copied out before it goes.
    for (int attempt = 0; attempt < 4; ++attempt) {
        int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE) {
            buffer.resize(buffer.size() * 4);
            continue;
        }
        break;
    }
    if (found && found->pw_name && found->pw_name[0] != 0)
        return found->pw_name;

    const char* variable = getenv("USER");
    if (variable && variable[0] != 0)
        return std::string(variable, strnlen(variable, 256));
    return "";
}

std::string Computer_Name() {
    char name[256];
    if (gethostname(name, sizeof name) != 0)
        return "";
    // A name cut to fit may lack its terminating zero, hence the bounded length.
    return std::string(name, strnlen(name, sizeof name));
}

uint32_t Milliseconds() {
    auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    // Keeps the low 32 bits. Unsigned differences survive the wrap: 5 - 0xFFFFFFFB is 10.
    return uint32_t(uint64_t(ms));
}

uint64_t Read_Tick_Counter() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
#endif
}

void Sleep_Milliseconds(uint32_t ms) {
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace sys
