// Fuzz target of the cell and location geometry record readers. The storage hands each reader
// exactly one record's bytes from the world file held in memory; here each input is such a
// block, read as a cell (with a loaded neighbour to link into and a shared record set) and as
// a location geometry. What was read is then used: every polygon, leaf list, portal, tree and
// placement is walked and dumped, the plane tree and the aa tree are queried, and the cell is
// released again, which must leave the neighbour without links into it.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "space/aatree.h"
#include "world/geometry_records.h"
#include "writers/world_writer.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int CELL = 32896;

Geometry_Read_Context Context(int cell) {
    return writers::Sample_Read_Context(cell);
}

// The loaded east neighbour whose west leaf portal names the fuzzed cell's leaf 1.
Cell_Geometry_Record& Neighbour() {
    static Cell_Geometry_Record* cell = [] {
        auto* n = new Cell_Geometry_Record;
        writers::World_Geometry_Desc d = writers::Sample_Cell_Desc(CELL + 1);
        d.portals[1].sides[1] = writers::Leaf_Side(CELL, 1);
        const std::vector<uint8_t> bytes = writers::Cell_Record_Bytes(d, CELL + 1);
        if (!n->Read(bytes.data(), bytes.size(), Context(CELL + 1)))
            fuzz::Fail("fuzz_world", "the neighbour cell does not read");
        return n;
    }();
    return *cell;
}

size_t Use(const Geometry_Block& b) {
    size_t used = 0;
    for (const WorldPolygon& p : b.polygons) {
        for (int k = 0; k < p.vertex_count; ++k) {
            if (p.vertices[k] < b.vertices.data() ||
                p.vertices[k] >= b.vertices.data() + b.vertices.size())
                fuzz::Fail("fuzz_world", "a polygon vertex outside the vertex array");
            used += size_t(p.vertices[k]->position.x != 0) + (b.Vertex_Normal(p, k).z > 2);
            used += p.vertex_colors[k] & 1;
        }
        used += size_t(Polygon_Area(p) > 1e30f) + size_t(p.plane->normal.x > 2);
        if (p.mapping)
            used += size_t(p.mapping->u_offset > 1e30f);
    }
    for (size_t i = 0; i < b.leaves.size(); ++i)
        for (int list = 0; list < 5; ++list)
            for (int k = 0; k < b.leaves[i].counts[list]; ++k)
                used += b.leaves[i].List(b.list_words, list)[k] & 1;
    for (const Leaf_Portal& p : b.portals)
        used += size_t(p.leaf[0] != nullptr) + size_t(p.sphere.radius > 1e30f);
    std::vector<int> leaves;
    Plane_Tree_Collect_Sphere(b, Sphere3D({1, 2, 3}, 40), leaves);
    for (int l : leaves)
        if (l < 0 || size_t(l) >= b.leaves.size())
            fuzz::Fail("fuzz_world", "a plane-tree leaf outside the leaves");
    if (b.aatree.root) {
        DArray<const AATree_Word*> found{0u};
        AATree_Collect_Leaves_In_Box(b.aatree.root,
                                     Box3D{{-1e6f, -1e6f, -1e6f}, {1e6f, 1e6f, 1e6f}}, found);
        for (const AATree_Word* leaf : found)
            for (int k = 0; k < AATree_Leaf_Count(leaf); ++k)
                used += AATree_Leaf_Polygon(leaf, k)->vertex_count;
    }
    return used + leaves.size();
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    using namespace writers;
    World_Geometry_Desc small = Sample_Cell_Desc(CELL, 1);
    small.placements.resize(1);
    return {
        {"cell", Cell_Record_Bytes(Sample_Cell_Desc(CELL, 2), CELL)},
        {"small-cell", Cell_Record_Bytes(small, CELL)},
        {"location", Location_Record_Bytes(Sample_Location_Desc())},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)fuzz::Data_Root();
    Cell_Geometry_Record& neighbour = Neighbour();
    size_t used = 0;
    {
        Shared_Record_Set shared;
        Geometry_Read_Context c = Context(CELL);
        c.shared = &shared;
        c.loaded_cell = [&](int i) { return i == CELL + 1 ? &neighbour : nullptr; };
        Cell_Geometry_Record cell;
        if (cell.Read(data, size, c)) {
            used += Use(cell.Block()) + Dump_Cell_Geometry(cell).size();
            for (int i = 0; i < cell.portal_count; ++i)
                if (cell.portals[i].polygon != cell.polygons[cell.portals[i].polygon_index])
                    fuzz::Fail("fuzz_world", "a portal record without its polygon");
        } else if (cell.Error().empty()) {
            fuzz::Fail("fuzz_world", "a rejected cell without a reason");
        }
        cell.Release();
        if (shared.Live_Count(false) || shared.Live_Count(true))
            fuzz::Fail("fuzz_world", "shared records left after the release");
        for (const Leaf_Portal& p : neighbour.Block().portals)
            if (p.reference[1] == writers::Leaf_Side(CELL, 1) && p.leaf[1])
                fuzz::Fail("fuzz_world", "a neighbour still linked to a released cell");
    }
    {
        Location_Geometry_Record location(3);
        if (location.Read(data, size, Context(0)))
            used += Use(location.Block()) + Dump_Location_Geometry(location).size();
        else if (location.Error().empty())
            fuzz::Fail("fuzz_world", "a rejected location without a reason");
    }
    if (used == size_t(-1))
        std::abort();
    return 0;
}
