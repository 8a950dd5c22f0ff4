// The page allocator behind Memory_New / Memory_Delete (layout in core/memory.h).
//
// The fit: first fit over the nine class lists, from the request's class up. A block of a higher
// class is always large enough, so only the request's own class could need a walk. A walk
// stops after MEMORY_FIT_WALK blocks; the class is then indexed, and the index answers instead
// (the newest block of at least d bytes past the first block of the list, which is the first
// such block of the list) in a few steps of a max-tree over the exact sizes of the class. A class
// stays indexed until its list is empty again, so classes with short walks pay nothing for the
// index.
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
// destroyed (static destructors that run later may still free memory).
union Global_Allocator {
    PageAllocator allocator;
    constexpr Global_Allocator() : allocator() {}
    ~Global_Allocator() {}
};
constinit Global_Allocator g_global;
constinit PageAllocator& g_allocator = g_global.allocator;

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
// The word at block + offset, or 0 for a null block, read without a branch on the block.
inline uint64_t Word_Or_Zero(const char* block, size_t offset) {
#if defined(__SANITIZE_ADDRESS__)
    return block ? Tag(block + offset) : 0;
#else
    static constexpr uint64_t none = 0;
    // A mask select: the compiler turns a conditional choice of address into a branch.
    uintptr_t keep = 0 - uintptr_t(block != nullptr);
    const char* at =
        reinterpret_cast<const char*>(((reinterpret_cast<uintptr_t>(block) + offset) & keep) |
                                      (reinterpret_cast<uintptr_t>(&none) & ~keep));
    uint64_t v;
    memcpy(&v, at, sizeof v);
    return v;
#endif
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
// Words of a block on an exact-size list.
constexpr size_t STAMP = MEMORY_TAG_SIZE + 2 * sizeof(void*);
constexpr size_t SIZE_NEXT = MEMORY_TAG_SIZE + 3 * sizeof(void*);
constexpr size_t SIZE_PREV = MEMORY_TAG_SIZE + 4 * sizeof(void*);
constexpr int SLOT_BITS = 10; // low bits of a fit key: the size slot
constexpr uint64_t SLOT_MASK = (uint64_t(1) << SLOT_BITS) - 1;

// Smallest block size of class c.
constexpr size_t Class_Min(int c) {
    return MEMORY_MIN_BLOCK << c; // class 0 holds only the smallest size
}
// First size slot (in size_heads) of each class; the class's tree starts at twice that.
constexpr auto SLOT_BASE = [] {
    struct {
        int of[MEMORY_CLASS_COUNT];
    } base = {};
    for (int c = 1; c < MEMORY_CLASS_COUNT; ++c)
        base.of[c] = base.of[c - 1] + Memory_Fit_Slots(c - 1);
    return base;
}();
static_assert(Memory_Fit_Slots(MEMORY_CLASS_COUNT - 1) <= int(SLOT_MASK + 1));
static_assert((MEMORY_PAGE_BLOCK - MEMORY_GRANULE - Class_Min(MEMORY_CLASS_COUNT - 1)) /
                      MEMORY_GRANULE <
                  size_t(Memory_Fit_Slots(MEMORY_CLASS_COUNT - 1)),
              "every free size of class 8 has a slot");
static_assert(Class_Min(1) + MEMORY_GRANULE >= SIZE_PREV + sizeof(void*) - MEMORY_TAG_SIZE,
              "a block on an exact-size list holds its stamp and two more links");

// Where the levels of a class's fit tree start in fit_keys, and how many it has.
struct Fit_Layout {
    int base[MEMORY_FIT_LEVELS];
    int levels;
};
constexpr auto FIT_LAYOUT = [] {
    struct {
        Fit_Layout of[MEMORY_CLASS_COUNT];
        constexpr const Fit_Layout& operator[](int c) const { return of[c]; }
    } layout = {};
    int at = 0;
    for (int c = 0; c < MEMORY_CLASS_COUNT; ++c)
        for (int l = 0; l < MEMORY_FIT_LEVELS && Memory_Fit_Level_Keys(c, l) > 0; ++l) {
            layout.of[c].base[l] = at;
            layout.of[c].levels = l + 1;
            at += Memory_Fit_Level_Keys(c, l);
        }
    return layout;
}();
static_assert(Memory_Fit_Level_Keys(MEMORY_CLASS_COUNT - 1, MEMORY_FIT_LEVELS) == 0,
              "the top level of every class is a single node");

// Where an index step writes, per class, and for the sink (SINK_CLASS, not a size class): the
// class's first list head in size_heads, and for each tree level where the key of a slot goes
// (key_at[l] + slot / 16^l). A level the class lacks names the sink key: a class of L levels
// has at most 16^L slots, so slot / 16^l is 0 there.
constexpr int SINK_CLASS = MEMORY_CLASS_COUNT;
constexpr int SINK_SLOT = MEMORY_FIT_SLOTS; // in size_heads
constexpr int SINK_KEY = MEMORY_FIT_KEYS;   // in fit_keys
constexpr int FAN_BITS = std::countr_zero(unsigned(MEMORY_FIT_FAN));
static_assert(1 << FAN_BITS == MEMORY_FIT_FAN);
struct Index_At {
    int slots;
    int key_at[MEMORY_FIT_LEVELS];
};
constexpr auto INDEX_AT = [] {
    struct {
        Index_At of[MEMORY_CLASS_COUNT + 1];
        constexpr const Index_At& operator[](int c) const { return of[c]; }
    } at = {};
    for (int c = 0; c <= MEMORY_CLASS_COUNT; ++c) {
        bool sink = c == SINK_CLASS;
        at.of[c].slots = sink ? SINK_SLOT : SLOT_BASE.of[c];
        for (int l = 0; l < MEMORY_FIT_LEVELS; ++l)
            at.of[c].key_at[l] =
                !sink && l < FIT_LAYOUT[c].levels ? FIT_LAYOUT[c].base[l] : SINK_KEY;
    }
    return at;
}();
constexpr bool Levels_Reach_Every_Slot() {
    for (int c = 0; c < MEMORY_CLASS_COUNT; ++c) {
        int reach = 1;
        for (int l = 0; l < FIT_LAYOUT[c].levels; ++l)
            reach *= MEMORY_FIT_FAN;
        if (Memory_Fit_Slots(c) > reach)
            return false;
    }
    return true;
}
static_assert(Levels_Reach_Every_Slot(), "a level a class lacks is reached with index 0");

// The largest of the keys from..15 of a 16-key node (0 when none). No branch on the keys: a
// node's keys are stamps in no predictable order. Every key is loaded and masked through a
// window of the mask table (a choice between a key and 0 would become a branch), then the
// sixteen are reduced with compare-and-select steps.
constexpr auto KEY_WINDOW = [] {
    struct {
        uint64_t mask[2 * MEMORY_FIT_FAN];
    } window = {};
    for (int j = MEMORY_FIT_FAN; j < 2 * MEMORY_FIT_FAN; ++j)
        window.mask[j] = ~uint64_t(0);
    return window;
}();
// The larger of each pair, halving the count until one is left: a tree of compare-and-select
// steps, four deep for sixteen keys rather than a chain of fifteen.
template <int Width> inline uint64_t Tree_Max(const uint64_t* v) {
    if constexpr (Width == 1) {
        return v[0];
    } else {
        uint64_t a = Tree_Max<Width / 2>(v);
        uint64_t b = Tree_Max<Width / 2>(v + Width / 2);
#if defined(__GNUC__)
        asm("" : "+r"(a), "+r"(b)); // keeps the compiler from folding the tree into a chain
#endif
        return b > a ? b : a;
    }
}
template <int Width = MEMORY_FIT_FAN> inline uint64_t Max_Key(const uint64_t* node, int from) {
    const uint64_t* keep = KEY_WINDOW.mask + MEMORY_FIT_FAN - from;
#if defined(__GNUC__)
    asm("" : "+r"(keep)); // one base register for the sixteen masks
#endif
    uint64_t v[Width];
#pragma GCC unroll 16
    for (int j = 0; j < Width; ++j)
        v[j] = node[j] & keep[j];
    return Tree_Max<Width>(v);
}

// 16..31 -> 0, 32..63 -> 1, 64..127 -> 2, ..., 4096 and up -> 8.
inline int Class_Of(size_t size) {
    int c = int(std::bit_width(size | 16)) - 5;
    return c < MEMORY_CLASS_COUNT - 1 ? c : MEMORY_CLASS_COUNT - 1;
}

// The slot of size s in class c; 0 (the class's smallest size) is on no exact-size list.
inline int Slot_Of(size_t s, int c) {
    return int(s / MEMORY_GRANULE - (size_t(1) << c)); // class 0 holds 16 alone: always 0
}

// Class and exact-size-list membership of every small block size, by granule: the calls
// look them up rather than compute them. Low 4 bits: the class; bit 4: the size has a slot
// other than 0.
constexpr auto SIZE_INFO = [] {
    struct {
        uint8_t of[MEMORY_PAGE_BLOCK / MEMORY_GRANULE + 1];
    } info = {};
    for (size_t g = 0; g <= MEMORY_PAGE_BLOCK / MEMORY_GRANULE; ++g) {
        size_t size = g * MEMORY_GRANULE;
        int c = int(std::bit_width(size | 16)) - 5;
        c = c < MEMORY_CLASS_COUNT - 1 ? c : MEMORY_CLASS_COUNT - 1;
        bool listed = size > (MEMORY_MIN_BLOCK << c);
        info.of[g] = uint8_t(c | (listed ? 16 : 0));
    }
    return info;
}();
constexpr int SIZE_INFO_LISTED = 4; // bit of the exact-size-list mark

// Writes a link word wherever it lives: in a free block (bookkeeping, poisoned under
// AddressSanitizer, and it stays so) or in the allocator itself (a list head, never poisoned).
inline void Store_Link(char* at, char* v) {
#if defined(__SANITIZE_ADDRESS__)
    bool poisoned = __asan_address_is_poisoned(at);
    Unpoison(at, sizeof v);
    memcpy(at, &v, sizeof v);
    if (poisoned)
        Poison(at, sizeof v);
#else
    memcpy(at, &v, sizeof v);
#endif
}

// A doubly linked list through free blocks, its links at next_at and prev_at in each block.
// The ends are null. Which word a step writes is selected rather than branched on (the list's
// neighbour or, at an end, the head or a scratch word), since list lengths are unpredictable.
inline void List_Push(void*& head, char* block, size_t next_at, size_t prev_at, char*& scratch) {
    char* first = static_cast<char*>(head);
    Set_Link(block, next_at, first);
    Set_Link(block, prev_at, nullptr);
    Store_Link(first ? first + prev_at : reinterpret_cast<char*>(&scratch), block);
    head = block;
}
// True when the block was the first of the list (head then names the next one).
inline bool List_Unlink(void*& head, char* block, size_t next_at, size_t prev_at, char*& scratch) {
    char* next = Link(block, next_at);
    char* prev = Link(block, prev_at);
    Store_Link(next ? next + prev_at : reinterpret_cast<char*>(&scratch), prev);
    Store_Link(prev ? prev + next_at : reinterpret_cast<char*>(&head), next);
    return prev == nullptr;
}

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
    return Class_Of(size);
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

char* PageAllocator::Page_New() {
    if (reserve_count == 0)
        return Virtual_New(MEMORY_PAGE_SIZE);
    // A kept address range: its memory comes back when it is written.
    ++stats.virtual_allocs;
    stats.committed_bytes += MEMORY_PAGE_SIZE;
    return static_cast<char*>(reserve[--reserve_count]);
}

void PageAllocator::Page_Delete(char* page) {
    if (reserve_count < MEMORY_PAGE_RESERVE) {
        Unpoison(page, MEMORY_PAGE_SIZE);
        uint64_t start = sys::Read_Tick_Counter();
        bool given_back = sys::Virtual_Decommit(page, MEMORY_PAGE_SIZE);
        uint64_t ticks = sys::Read_Tick_Counter() - start;
        if (given_back) {
            ++stats.virtual_frees;
            stats.time_virtual_delete += ticks;
            stats.committed_bytes -= MEMORY_PAGE_SIZE;
            reserve[reserve_count++] = page;
            return;
        }
    }
    Virtual_Delete(page, MEMORY_PAGE_SIZE);
}

PageAllocator::~PageAllocator() {
    while (reserve_count > 0)
        sys::Virtual_Free(reserve[--reserve_count], MEMORY_PAGE_SIZE);
    // The no-block head's tag and the sink words are read and written like a block's words,
    // which leaves them poisoned; the memory of this object may hold another object next.
    Unpoison(this, sizeof *this);
}

// The first block of a class list is always tried before the index (Alloc_Small), so it need not be
// in it: a block pushed to an indexed class waits as the class's unindexed first block and enters
// its exact-size list only when another block is pushed in front of it. A block that is taken
// again while still first (the common free-then-allocate pair) never enters the index.
inline void PageAllocator::Push(char* block, size_t s) {
    int info = SIZE_INFO.of[s / MEMORY_GRANULE];
    int c = info & 15;
    List_Push(free_heads[c], block, NEXT, PREV, scratch_link);
    class_mask |= 1u << c;
    stats.free_list_bytes += s;
    // Nothing to do while no class is indexed (a steady state of small workloads). Otherwise:
    // only an indexed class has a waiting block, and a size of slot 0 (on no exact-size list)
    // never waits; the block that waited, if any, enters the index.
    if (indexed_mask == 0)
        return;
    char* waiting = unindexed_first[c];
    uintptr_t waits = 0 - uintptr_t((indexed_mask >> c) & uint32_t(info >> SIZE_INFO_LISTED) & 1);
    unindexed_first[c] = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(block) & waits);
    Index_Enter(waiting, c);
}

// Both index tests (class indexed, size on an exact-size list) are one branch.
inline void PageAllocator::Unlink(char* block, size_t s) {
    int info = SIZE_INFO.of[s / MEMORY_GRANULE];
    int c = info & 15;
    List_Unlink(free_heads[c], block, NEXT, PREV, scratch_link);
    uint32_t emptied = uint32_t(free_heads[c] == nullptr) << c;
    class_mask &= ~emptied;
    stats.free_list_bytes -= s;
    if ((indexed_mask >> c) & uint32_t(info >> SIZE_INFO_LISTED)) {
        if (block == unindexed_first[c])
            unindexed_first[c] = nullptr; // the next block, if any, is indexed
        else
            Index_Remove(block, s, c);
    }
    indexed_mask &= ~emptied; // every key has left: the tree is all zeros again
}

// Index_Write of the block that waited as the first of class c, or, when none waited (null),
// the same steps on the sink: whether a block waits depends on the class of each push, which
// does not repeat in any order a branch could learn.
inline void PageAllocator::Index_Enter(char* waiting, int c) {
    static_assert(sizeof sink_block >= SIZE_PREV + sizeof(void*), "the sink holds a listed block");
    uintptr_t keep = 0 - uintptr_t(waiting != nullptr);
    char* block = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(waiting) & keep) |
                                          (reinterpret_cast<uintptr_t>(sink_block) & ~keep));
    int k = int((uintptr_t(c) & keep) | (uintptr_t(SINK_CLASS) & ~keep));
    Index_Write(block, k, Slot_Of(size_t(Tag(block)), k) & int(keep));
}

// Puts a block of indexed class c at the front of the exact-size list of its slot with the newest
// stamp (never slot 0, the class's smallest size, whose list stays empty). The newest key of all
// goes to every node on the slot's path to the top: it is their maximum.
inline void PageAllocator::Index_Write(char* block, int c, int slot) {
    uint64_t stamp = ++push_stamp;
    Set_Tag(block + STAMP, stamp);
    List_Push(size_heads[INDEX_AT[c].slots + slot], block, SIZE_NEXT, SIZE_PREV, scratch_link);
    uint64_t key = stamp << SLOT_BITS | uint64_t(slot);
    for (int l = 0; l < MEMORY_FIT_LEVELS; ++l)
        fit_keys[INDEX_AT[c].key_at[l] + (slot >> (FAN_BITS * l))] = key;
}

// Takes a block off its exact-size list (a size of slot 0 is on none).
inline void PageAllocator::Index_Remove(char* block, size_t s, int c) {
    int slot = Slot_Of(s, c);
    void*& size_head = size_heads[SLOT_BASE.of[c] + slot];
    if (List_Unlink(size_head, block, SIZE_NEXT, SIZE_PREV, scratch_link))
        Index_Head_Left(c, slot, static_cast<char*>(size_head));
}

// The first block of the exact-size list of slot left it; same_next (null when none) is the
// list's first block now. The leaf takes its key, and each node above that held the old key is
// the largest key of its children again. Keys are unique and the new one is smaller, so a node
// holding another key keeps it, and so does every node above.
inline void PageAllocator::Index_Head_Left(int c, int slot, char* same_next) {
    const Fit_Layout& layout = FIT_LAYOUT[c];
    uint64_t stamp = Word_Or_Zero(same_next, STAMP); // stamps start at 1
    uint64_t key = stamp << SLOT_BITS | (uint64_t(slot) & (0 - uint64_t(stamp != 0)));
    uint64_t old_key = fit_keys[layout.base[0] + slot];
    fit_keys[layout.base[0] + slot] = key;
    for (int l = 1; l < layout.levels; ++l) {
        int node = slot / MEMORY_FIT_FAN;
        uint64_t& parent = fit_keys[layout.base[l] + node];
        if (parent != old_key)
            break;
        parent = Max_Key(fit_keys + layout.base[l - 1] + node * MEMORY_FIT_FAN, 0);
        slot = node;
    }
}

// Indexes a class whose walk grew long: its blocks enter the exact-size lists from the back of
// the class list, so that the front gets the newest stamps, as if pushed in that order.
void PageAllocator::Index_Class(int c) {
    char* last = static_cast<char*>(free_heads[c]);
    while (char* next = Link(last, NEXT))
        last = next;
    for (char* b = last; b; b = Link(b, PREV))
        if (int slot = Slot_Of(size_t(Tag(b)), c); slot != 0)
            Index_Write(b, c, slot);
    indexed_mask |= 1u << c;
    unindexed_first[c] = nullptr;
}

// The newest block of class c whose size slot is at least slot (null when none): the largest key
// over the slots from slot up. On each level: the keys from this node's position to the end of
// its group (the node itself only on the leaf level, where it is a slot of d or more). A class
// of at most 8 slots has a single node whose upper half is all zeros, so half a node is read.
constexpr int HALF_NODE_CLASS = 3;
static_assert(Memory_Fit_Slots(HALF_NODE_CLASS) <= MEMORY_FIT_FAN / 2 &&
              Memory_Fit_Slots(HALF_NODE_CLASS + 1) > MEMORY_FIT_FAN / 2);
char* PageAllocator::Index_Find(int c, int slot) {
    const Fit_Layout& layout = FIT_LAYOUT[c];
    uint64_t best = 0;
    if (c <= HALF_NODE_CLASS) {
        best = Max_Key<MEMORY_FIT_FAN / 2>(fit_keys + layout.base[0], slot);
    } else {
        for (int l = 0, i = slot; l < layout.levels; ++l, i /= MEMORY_FIT_FAN) {
            int group = i & ~(MEMORY_FIT_FAN - 1);
            uint64_t m =
                Max_Key<MEMORY_FIT_FAN>(fit_keys + layout.base[l] + group, i - group + (l != 0));
            best = m > best ? m : best;
        }
    }
    // No key (0) names slot 0, whose list is always empty.
    return static_cast<char*>(size_heads[SLOT_BASE.of[c] + int(best & SLOT_MASK)]);
}

// The walk (or the index) over class c past its first block, which is too small; then the first
// block of the lowest non-empty class above c (higher holds the classes above c, bit k: c + k).
// The block found is taken off the lists. A block found past the first of class c has a
// predecessor, so the class list keeps its head and stays non-empty; one the index names is the
// first of its exact-size list.
inline char* PageAllocator::Fit_In_Class(size_t d, int c, char* first, uint32_t higher) {
    if (!(indexed_mask & (1u << c))) {
        int steps = 1;
        for (char* b = Link(first, NEXT); b; b = Link(b, NEXT)) {
            if (size_t s = size_t(Tag(b)); s >= d) {
                Unlink_Inner(b, s);
                return b;
            }
            if (++steps == MEMORY_FIT_WALK) {
                Index_Class(c);
                break;
            }
        }
    }
    if (indexed_mask & (1u << c)) {
        int slot = Slot_Of(d, c);
        if (char* fit = Index_Find(c, slot)) {
            size_t s = size_t(Tag(fit));
            Unlink_Inner(fit, s);
            // From the front of its exact-size list.
            slot = Slot_Of(s, c);
            char* same_next = Link(fit, SIZE_NEXT);
            size_heads[SLOT_BASE.of[c] + slot] = same_next;
            Store_Link(same_next ? same_next + SIZE_PREV : reinterpret_cast<char*>(&scratch_link),
                       nullptr);
            Index_Head_Left(c, slot, same_next);
            return fit;
        }
    }
    if (!higher)
        return nullptr;
    int k = c + std::countr_zero(higher);
    char* block = static_cast<char*>(free_heads[k]);
    Unlink_First(block, size_t(Tag(block)), k);
    return block;
}

// Takes a free block of usable size s that has a predecessor off its class list (not off its
// exact-size list).
inline void PageAllocator::Unlink_Inner(char* block, size_t s) {
    char* next = Link(block, NEXT);
    char* prev = Link(block, PREV);
    Store_Link(next ? next + PREV : reinterpret_cast<char*>(&scratch_link), prev);
    Set_Link(prev, NEXT, next);
    stats.free_list_bytes -= s;
}

void* PageAllocator::Alloc_Large(size_t n) {
    ++stats.big_calls;
    if (n > LARGE_BLOCK_MAX)
        Throw_Text("Error Virtual Memory Alloc");
    size_t region_size = Large_Region_Size(n);
    char* region = Virtual_New(region_size);
    Poison(region, region_size);
    Set_Tag(region, uint64_t(n) * 2 + 1);
    stats.used_bytes += n;
    char* result = region + LARGE_BLOCK_HEADER;
    Unpoison(result, n);
    return result;
}

void PageAllocator::Free_Large(char* page) {
    size_t n = size_t(Tag(page) >> 1);
    Virtual_Delete(page, Large_Region_Size(n));
    stats.used_bytes -= n;
}

// Takes the first block of class k (of usable size f) off its list: Unlink for a block known to
// have no predecessor.
// Takes the first block of class k (usable size f) off its class list alone; returns the bit of
// class k when the list is empty now (else 0). The caller clears it from indexed_mask after any
// index work.
inline uint32_t PageAllocator::Pop_Class_Head(char* block, size_t f, int k) {
    char* next = Link(block, NEXT);
    free_heads[k] = next;
    Store_Link(next ? next + PREV : reinterpret_cast<char*>(&scratch_link), nullptr);
    uint32_t emptied = uint32_t(next == nullptr) << k;
    class_mask &= ~emptied;
    stats.free_list_bytes -= f;
    return emptied;
}

inline void PageAllocator::Unlink_First(char* block, size_t f, int k) {
    uint32_t emptied = Pop_Class_Head(block, f, k);
    // No index work while no class is indexed (a steady state of small workloads).
    if (indexed_mask != 0 &&
        ((indexed_mask >> k) & uint32_t(SIZE_INFO.of[f / MEMORY_GRANULE] >> SIZE_INFO_LISTED))) {
        if (block == unindexed_first[k])
            unindexed_first[k] = nullptr;
        else
            Index_Remove(block, f, k);
    }
    indexed_mask &= ~emptied;
}

// The block for a request of d bytes when the first block of the lowest non-empty class from c
// up (first; null when there is none) is too small: the rest of class c, a higher class or a
// new page. It is off the lists, its tags written as free.
inline char* PageAllocator::Take_Fit(size_t d, int c, char* first, uint32_t from_c) {
    if (first) {
        if (char* fit = Fit_In_Class(d, c, first, from_c & ~1u))
            return fit;
    }
    ++stats.get_block_calls;
    char* page = Page_New();
    Poison(page, MEMORY_PAGE_SIZE);
    Set_Tag(page, 0);
    Set_Tag(page + MEMORY_PAGE_SIZE - MEMORY_TAG_SIZE, 0);
    char* block = page + MEMORY_TAG_SIZE;
    Set_Block(block, MEMORY_PAGE_BLOCK, 0);
    return block;
}

// Marks a block of usable size f, off the lists, as handed out for a request of n bytes and
// counts it; returns the caller's pointer.
inline void* PageAllocator::Hand_Out(size_t n, char* block, size_t f) {
    Set_Block(block, f, IN_USE);
    stats.used_bytes += f;
    char* result = block + MEMORY_TAG_SIZE;
    Unpoison(result, n ? n : MEMORY_MIN_BLOCK);
    return result;
}

// Once the block for a request of n bytes (d rounded) is off the lists (its size f, its tags
// free): splits it when the front keeps more than MEMORY_SPLIT_SLACK bytes, marks the block
// handed out and counts it.
inline void* PageAllocator::Alloc_Finish(size_t n, size_t d, char* block, size_t f) {
    if (f > d + MEMORY_SPLIT_SLACK) {
        // The front stays free (and keeps a cheap list position); the back is handed out.
        size_t front = f - d - MEMORY_BLOCK_OVERHEAD;
        Set_Block(block, front, 0);
        Push(block, front);
        block += front + MEMORY_BLOCK_OVERHEAD;
        f = d;
    }
    return Hand_Out(n, block, f);
}

// The request's fit is the first block of class k but that block is on its exact-size list.
void* PageAllocator::Alloc_Indexed_First(size_t n, size_t d, char* block, size_t f, int k) {
    Unlink_First(block, f, k);
    return Alloc_Finish(n, d, block, f);
}

// The first block of the lowest non-empty class from c up (first) is too small, or there is none
// (first is the no-block head; from_c: class_mask >> c).
void* PageAllocator::Alloc_Fit(size_t n, size_t d, int c, char* first, uint32_t from_c) {
    from_c &= ~(1u << (NO_BLOCK_CLASS - c));
    char* block = Take_Fit(d, c, from_c ? first : nullptr, from_c);
    return Alloc_Finish(n, d, block, size_t(Tag(block)));
}

inline void* PageAllocator::Alloc_Small(size_t n) {
    size_t d = Round_Up(n, MEMORY_GRANULE);
    if (d < MEMORY_MIN_BLOCK)
        d = MEMORY_MIN_BLOCK;

    // First fit, from the request's own class upwards. Classes from c up that hold blocks (bit
    // 0: class c itself). The first block of the lowest such class is the fit whenever it is
    // large enough: a block of a higher class always is, and in class c it is the first block
    // of the walk. Only a first block of class c that is too small needs the rest of the class
    // searched. With no block from c up, k is the no-block class, whose head reads as a block of
    // size 0.
    // The class of d is that of n + 15, whose highest bit the rounding keeps; it is worked out
    // beside the rounding rather than looked up after it, as the first block waits on it.
    int c = Class_Of(n + MEMORY_GRANULE - 1);
    uint32_t from_c = class_mask >> c;
    int k = c + __builtin_ctz(from_c); // from_c is never 0 (the no-block class)
    char* block = static_cast<char*>(free_heads[k]);
    size_t f = size_t(Tag(block));
    if (f < d) [[unlikely]]
        return Alloc_Fit(n, d, c, block, from_c);
    // The fit is the first block of class k. Unless it is on an exact-size list (a class that is
    // indexed, a size with a list, and not the block that waits outside the index), it leaves
    // only its class list. Only the first block of a class can wait, so none does after it.
    const bool indexed = (indexed_mask >> k) & 1;
    if (indexed) [[unlikely]] {
        uint32_t listed = SIZE_INFO.of[f / MEMORY_GRANULE] >> SIZE_INFO_LISTED;
        if (listed & uint32_t(block != unindexed_first[k]))
            return Alloc_Indexed_First(n, d, block, f, k);
        unindexed_first[k] = nullptr;
    } else if (f - d >= MEMORY_BLOCK_OVERHEAD + Class_Min(k)) {
        // A split whose front stays in class k, which is not indexed: taking the block off its
        // list and pushing the front again would give the same list, so the front stays where it
        // is (the common step of carving blocks from a fresh page). The front, f - d - 16 bytes,
        // is smaller than the block, so it stays in class k when it is at least the class's
        // smallest size; it then also has more than MEMORY_SPLIT_SLACK - 16 bytes (class 0 holds
        // a single size and never splits).
        static_assert(MEMORY_SPLIT_SLACK - MEMORY_BLOCK_OVERHEAD <= Class_Min(1));
        size_t front = f - d - MEMORY_BLOCK_OVERHEAD;
        Set_Block(block, front, 0);
        stats.free_list_bytes -= d + MEMORY_BLOCK_OVERHEAD;
        return Hand_Out(n, block + front + MEMORY_BLOCK_OVERHEAD, d);
    }
    uint32_t emptied = Pop_Class_Head(block, f, k);
    if (indexed) // a class that is not indexed has no bit to clear
        indexed_mask &= ~emptied;
    return Alloc_Finish(n, d, block, f);
}

// Counts a call of New or Delete (left and base as in PageAllocator): true when it is the one in
// MEMORY_TIMING_SAMPLE to be timed.
inline bool Count_Call(uint32_t& left, uint32_t& base) {
    if (--left != 0) [[likely]]
        return false;
    left = MEMORY_TIMING_SAMPLE;
    base += MEMORY_TIMING_SAMPLE;
    return true;
}

void* PageAllocator::Alloc_Timed(size_t n) {
    const uint64_t start = sys::Read_Tick_Counter();
    void* result = n >= LARGE_BLOCK_LIMIT ? Alloc_Large(n) : Alloc_Small(n);
    stats.time_new += (sys::Read_Tick_Counter() - start) * MEMORY_TIMING_SAMPLE;
    return result;
}

void* PageAllocator::Alloc_Rare(size_t n) {
    if (Count_Call(new_left, new_calls_base))
        return Alloc_Timed(n);
    return Alloc_Large(n);
}

// Large requests and the timed call leave the common path, which then keeps no tick state.
// The call count is kept as the calls left until the next timed one: one decrement and its
// branch per call.
inline void* PageAllocator::Alloc_Inline(size_t n) {
    if (n >= LARGE_BLOCK_LIMIT) [[unlikely]]
        return Alloc_Rare(n);
    if (Count_Call(new_left, new_calls_base)) [[unlikely]]
        return Alloc_Timed(n);
    return Alloc_Small(n);
}

void* PageAllocator::Alloc(size_t n) {
    return Alloc_Inline(n);
}

// A tag of a free block: not a sentinel (0) and bit 0 clear.
inline bool Free_Tag(uint64_t tag) {
    return ((tag & IN_USE) == 0) & (tag != 0);
}

inline void PageAllocator::Free_Block(void* pointer) {
    char* p = static_cast<char*>(pointer);
    char* page = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(p) & ~(MEMORY_PAGE_SIZE - 1));

    // Only a pointer 16 bytes into a page can be a large block: the page's first word is read
    // for that one alone.
    if (p == page + LARGE_BLOCK_HEADER && (Tag(page) & 1) != 0)
        return Free_Large(page);
    char* block = p - MEMORY_TAG_SIZE;
    size_t s = size_t(Tag(block) & ~IN_USE);
    stats.used_bytes -= s;
    Poison(p, s);
    // The following block's head and the preceding block's tail (a sentinel reads 0). The
    // common case, no free neighbour, takes one branch and stays here.
    uint64_t next_tag = Tag(block + MEMORY_BLOCK_OVERHEAD + s);
    uint64_t prev_tag = Tag(block - MEMORY_TAG_SIZE);
    if (Free_Tag(next_tag) | Free_Tag(prev_tag) | (s == MEMORY_PAGE_BLOCK))
        return Free_Merge(block, s, next_tag, prev_tag);
    Set_Block(block, s, 0);
    Push(block, s);
}

// Frees a block with at least one free neighbour (or one that is a whole page): merges, then
// gives a wholly free page back or pushes the merged block.
void PageAllocator::Free_Merge(char* block, size_t s, uint64_t next_tag, uint64_t prev_tag) {
    char* page =
        reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(block) & ~(MEMORY_PAGE_SIZE - 1));
    if (Free_Tag(next_tag)) {
        Unlink(block + MEMORY_BLOCK_OVERHEAD + s, size_t(next_tag));
        s += size_t(next_tag) + MEMORY_BLOCK_OVERHEAD;
    }
    if (Free_Tag(prev_tag)) {
        char* prev = block - MEMORY_BLOCK_OVERHEAD - size_t(prev_tag);
        Unlink(prev, size_t(prev_tag));
        s += size_t(prev_tag) + MEMORY_BLOCK_OVERHEAD;
        block = prev;
    }
    if (s == MEMORY_PAGE_BLOCK) {
        Page_Delete(page);
    } else {
        Set_Block(block, s, 0);
        Push(block, s);
    }
}

void PageAllocator::Free_Timed(void* p) {
    const uint64_t start = sys::Read_Tick_Counter();
    Free_Block(p);
    stats.time_delete += (sys::Read_Tick_Counter() - start) * MEMORY_TIMING_SAMPLE;
}

inline void PageAllocator::Free_Inline(void* p) {
    if (!p)
        return;
    if (Count_Call(delete_left, delete_calls_base)) [[unlikely]]
        return Free_Timed(p);
    Free_Block(p);
}

Memory_Statistics PageAllocator::Stats() const {
    Memory_Statistics s = stats;
    s.new_calls = new_calls_base - new_left;
    s.delete_calls = delete_calls_base - delete_left;
    return s;
}

void PageAllocator::Free(void* p) {
    Free_Inline(p);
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
    const Memory_Statistics counts = Stats();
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
               int(counts.new_calls), int(counts.big_calls),
               share(counts.big_calls, counts.new_calls), int(counts.get_block_calls),
               share(counts.get_block_calls, counts.new_calls));
    Log_Printf("Time_New = %f Time_Delete = %f Time_Virtual_New = %f Time_Virtual_Delete = %f",
               average(counts.time_new, counts.new_calls),
               average(counts.time_delete, counts.delete_calls),
               average(counts.time_virtual_new, counts.virtual_allocs),
               average(counts.time_virtual_delete, counts.virtual_frees));
}

PageAllocator& Global_Page_Allocator() {
    return g_allocator;
}

void* Memory_New(size_t n) {
    return g_global.allocator.Alloc_Inline(n);
}

void* Memory_New_Zeroed(size_t n) {
    void* p = Memory_New(n);
    if (n < LARGE_BLOCK_LIMIT)
        memset(p, 0, n);
    return p;
}

void Memory_Delete(void* p) {
    g_global.allocator.Free_Inline(p);
}

void Memory_Warm_Up() {
    g_allocator.Warm_Up(MEMORY_WARM_UP_BYTES);
}
