// A geometry record takes its arrays from one heap block, sized from its header before they
// are filled: reading a record makes that one allocation and, besides it, only the separate
// objects (the aa tree's buffer; a location's lights and their list), however many polygons it
// has. Every heap allocation of this program is counted, and the engine allocator counts its
// own.
#include "core/memory.h"
#include "world/geometry_records.h"
#include "writers/world_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
bool counting = false;
int heap_allocations = 0, heap_frees = 0;

void Free(void* p) {
    if (counting && p)
        ++heap_frees;
    std::free(p);
}

void* Counted(size_t n, size_t alignment) {
    if (counting)
        ++heap_allocations;
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (n + alignment - 1) / alignment * alignment)
                  : std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new(size_t n) {
    return Counted(n, 0);
}
void* operator new[](size_t n) {
    return Counted(n, 0);
}
void* operator new(size_t n, std::align_val_t a) {
    return Counted(n, size_t(a));
}
void* operator new[](size_t n, std::align_val_t a) {
    return Counted(n, size_t(a));
}
void operator delete(void* p) noexcept {
    Free(p);
}
void operator delete[](void* p) noexcept {
    Free(p);
}
void operator delete(void* p, size_t) noexcept {
    Free(p);
}
void operator delete[](void* p, size_t) noexcept {
    Free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    Free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    Free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    Free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    Free(p);
}

namespace {

constexpr int CELL = 32896;

struct Allocations {
    int heap = 0;   // operator new
    int frees = 0;  // operator delete
    int engine = 0; // Memory_New
};

// The allocations that one call makes.
template <class F> Allocations Count(F run) {
    const uint32_t engine_before = Global_Page_Allocator().Stats().new_calls;
    heap_allocations = heap_frees = 0;
    counting = true;
    run();
    counting = false;
    return {heap_allocations, heap_frees,
            int(Global_Page_Allocator().Stats().new_calls - engine_before)};
}

struct Record_Case {
    const char* name;
    bool location;
    writers::World_Geometry_Desc desc;
    // Allocations besides the block: on the heap the aa tree's buffer and a location's light
    // list; in the engine allocator each light (its object and its name).
    int heap_besides_block, engine;
};

writers::World_Geometry_Desc Cell_Without_Tree() {
    writers::World_Geometry_Desc d = writers::Sample_Cell_Desc(CELL, 4);
    d.tree = {};
    return d;
}

// The sample room with more polygons: copies of its floor with their own vertices, listed in
// the first leaf.
writers::World_Geometry_Desc Room_With_More_Polygons(int copies) {
    writers::World_Geometry_Desc d = writers::Sample_Location_Desc();
    const writers::World_Polygon_Desc floor = d.polygons[0];
    for (int c = 0; c < copies; ++c) {
        writers::World_Polygon_Desc p = floor;
        p.vertices.clear();
        for (uint16_t v : floor.vertices) {
            writers::World_Vertex_Desc copy = d.vertices[v];
            copy.position.z += 0.01f * float(c + 1);
            p.vertices.push_back(uint16_t(d.vertices.size()));
            d.vertices.push_back(copy);
        }
        d.leaves[0].polygons.push_back(uint16_t(d.polygons.size()));
        d.polygons.push_back(p);
    }
    return d;
}

std::vector<Record_Case> Record_Cases() {
    return {
        {"cell of 4 squares", false, writers::Sample_Cell_Desc(CELL, 4), 1, 0},
        {"cell of 16 squares", false, writers::Sample_Cell_Desc(CELL, 16), 1, 0},
        {"cell of 40 squares", false, writers::Sample_Cell_Desc(CELL, 40), 1, 0},
        {"cell without an aa tree", false, Cell_Without_Tree(), 0, 0},
        {"room (one light, no aa tree)", true, writers::Sample_Location_Desc(), 1, 2},
        {"room with 50 more polygons", true, Room_With_More_Polygons(50), 1, 2},
    };
}

// One case's record, read from its bytes (or the first n of them).
struct Case_Record {
    explicit Case_Record(const Record_Case& record_case) : c(record_case) {}
    const Record_Case& c;
    const Geometry_Read_Context context = writers::Sample_Read_Context(CELL);
    const std::vector<uint8_t> bytes = c.location ? writers::Location_Record_Bytes(c.desc)
                                                  : writers::Cell_Record_Bytes(c.desc, CELL);
    Cell_Geometry_Record cell;
    Location_Geometry_Record location;

    bool Read() { return Read(bytes.size()); }
    bool Read(size_t n) {
        return c.location ? location.Read(bytes.data(), n, context)
                          : cell.Read(bytes.data(), n, context);
    }
    const std::string& Error() const { return c.location ? location.Error() : cell.Error(); }
    const Geometry_Block& Block() const { return c.location ? location.Block() : cell.Block(); }
    void Release() {
        if (c.location) {
            location.Release();
        } else {
            cell.Release();
        }
    }
};

TEST(Geometry_Record_Allocation, OneBlockPerRecordWhateverItsPolygonCount) {
    for (const Record_Case& c : Record_Cases()) {
        SCOPED_TRACE(c.name);
        Case_Record record(c);
        // The first read may grow the reader's kept scratch lists; a second read of the same
        // size into the same record needs nothing of them.
        ASSERT_TRUE(record.Read()) << record.Error();
        bool ok = false;
        const Allocations a = Count([&] { ok = record.Read(); });
        ASSERT_TRUE(ok);
        const Geometry_Block& b = record.Block();
        EXPECT_EQ(a.heap, 1 + c.heap_besides_block);
        EXPECT_EQ(a.engine, c.engine);
        EXPECT_EQ(b.arena.Spill_Count(), 0);
        EXPECT_GT(b.arena.Used(), 0u);
        EXPECT_LE(b.arena.Used(), b.arena.Capacity());
        EXPECT_GT(b.polygons.size(), 0u);
        // Every array lies in the block.
        EXPECT_TRUE(b.arena.Holds(b.vertices.data()));
        EXPECT_TRUE(b.arena.Holds(b.polygons.data()));
        EXPECT_TRUE(b.arena.Holds(b.vertex_refs.data()));
        EXPECT_TRUE(b.arena.Holds(b.colours.data()));
        EXPECT_TRUE(b.arena.Holds(b.list_words.data()));
        EXPECT_TRUE(b.arena.Holds(b.plane_tree.leaves.data()));
        EXPECT_TRUE(b.arena.Holds(b.placements.data()));
        for (const Plane_Tree_Leaf& leaf : b.plane_tree.leaves) {
            if (!leaf.planes.empty()) {
                EXPECT_TRUE(b.arena.Holds(leaf.planes.data()));
            }
        }
    }
}

// A record gives its block back when it is read again (everything the first read took goes),
// when a read fails and when it is released.
TEST(Geometry_Record_Allocation, BlockIsGivenBackOnRereadFailureAndRelease) {
    for (const Record_Case& c : Record_Cases()) {
        SCOPED_TRACE(c.name);
        Case_Record record(c);
        const size_t size = record.bytes.size();
        auto given_back = [&] {
            const Geometry_Block& b = record.Block();
            return b.arena.Capacity() == 0 && b.polygons.empty() && b.vertex_refs.empty() &&
                   b.plane_tree.leaves.empty();
        };
        ASSERT_TRUE(record.Read(size));
        EXPECT_FALSE(given_back());
        bool ok = false;
        const Allocations a = Count([&] { ok = record.Read(size); });
        ASSERT_TRUE(ok);
        EXPECT_EQ(a.frees, a.heap);
        for (size_t cut : {size - 1, size / 2, size_t(60), size_t(0)}) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            EXPECT_FALSE(record.Read(cut));
            EXPECT_TRUE(given_back());
        }
        ASSERT_TRUE(record.Read(size));
        record.Release();
        EXPECT_TRUE(given_back());
    }
}

// The arena serves requests from its block while they fit; the others get allocations of
// their own, which it counts and gives back.
TEST(Geometry_Record_Allocation, ArenaSpillsWhatDoesNotFit) {
    struct Request {
        size_t bytes, alignment;
        bool in_block;
    };
    struct Case {
        const char* name;
        size_t reserve;
        std::vector<Request> requests;
        size_t used;
    };
    const std::vector<Case> cases = {
        {"pieces round up to 16 bytes", 64, {{1, 1, true}, {16, 8, true}, {17, 4, true}}, 64},
        {"the exact rest fits", 48, {{32, 16, true}, {16, 16, true}, {1, 1, false}}, 48},
        {"a piece past the end spills", 40, {{16, 8, true}, {32, 8, false}, {16, 8, true}}, 32},
        {"a stricter alignment spills", 256, {{64, 64, false}, {8, 8, true}}, 16},
        {"no block: everything spills", 0, {{8, 8, false}, {100, 4, false}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Geometry_Arena arena;
        arena.Reserve(c.reserve);
        arena.Reserve(c.reserve + 4096); // ignored
        EXPECT_EQ(arena.Capacity(), c.reserve);
        std::vector<void*> pieces;
        int spills = 0;
        for (const Request& r : c.requests) {
            void* p = arena.allocate(r.bytes, r.alignment);
            pieces.push_back(p);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % r.alignment, 0u);
            EXPECT_EQ(arena.Holds(p), r.in_block);
            spills += r.in_block ? 0 : 1;
            EXPECT_EQ(arena.Spill_Count(), spills);
        }
        EXPECT_EQ(arena.Used(), c.used);
        for (size_t i = 0; i < pieces.size(); ++i)
            arena.deallocate(pieces[i], c.requests[i].bytes, c.requests[i].alignment);
    }
}

} // namespace
