// The world of the benchmarks that run in cells of the world grid: a storage of the loaded
// cells (the world is location 0, nothing else exists) and cells whose geometry is a floor grid
// built in code, with the 15-bit generator's formula for the random placements.
#pragma once

#include "core/file.h"
#include "space/aatree.h"
#include "space/geometry_storage.h"
#include "space/world_space.h"
#include "writers/geometry_writer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace bench_cells {

inline int Square(int column, int row) {
    return row * 256 + column;
}

// 0..1 from the generator x = x * 214013 + 2531011 over `seed`.
inline float Random01(uint32_t& seed) {
    seed = seed * 214013 + 2531011;
    return float((seed >> 16) & 0x7FFF) / 32767.0f;
}

class Storage : public Geometry_Storage_class {
  public:
    Space_class* Get_Location_Space(uint32_t id, uint32_t) override {
        return id == 0 ? world : nullptr;
    }
    SubLocation_Space_class* Get_Cell(int index, uint32_t) override {
        if (index < 0 || index >= 65536)
            return nullptr;
        SubLocation_Space_class* c = Cell_Table()[index];
        return Is_Loaded_Cell(c) ? c : nullptr;
    }
    SubLocation_Space_class* Request_Cell(int index, bool) override { return Get_Cell(index, 0); }
    void Release_Cell(int) override {}
    Location_Geometry* Get_Location_Geometry(int, uint32_t) override { return nullptr; }
    void Place_Location_Lights(Location_Geometry*, Area_Space_class*) override {}
    World_Space_class* world = nullptr;
};

// One cell's geometry; outlives the cell that points at it.
struct Cell_Block {
    writers::Geometry_Fixture polygons;
    AATree tree;
    std::vector<WorldPolygon*> pointers;
    Plane_Tree plane_tree;
    Cell_Geometry geometry;
};

// Loads the cell of square (128 + c, 128) with a floor of 32 x 32 squares of 2 units at height
// 0 and a wall square on every `wall_every`-th (0: none); the block is appended to `blocks`.
inline SubLocation_Space_class*
Load_Floor_Grid_Cell(Storage& storage, World_Space_class* world, int c,
                     std::vector<std::unique_ptr<Cell_Block>>& blocks, int wall_every = 7) {
    auto b = std::make_unique<Cell_Block>();
    const float x0 = 64.0f * c, y0 = 0;
    writers::Add_Floor_Grid(b->polygons, 32, 2.0f, x0, y0, 0, wall_every);
    const writers::AATree_Description d = writers::Build_AATree_Description(b->polygons, 8);
    const std::vector<uint8_t> bytes = writers::AATree_Block_Bytes(d);
    FileClass file("tree", FILE_READ | FILE_USER_BUFFER, const_cast<uint8_t*>(bytes.data()),
                   int(bytes.size()));
    b->tree.Load(file, d.Internal_Count(), d.Leaf_Count(), d.Reference_Count(),
                 b->polygons.polygons.data(), int(b->polygons.polygons.size()));
    for (WorldPolygon& p : b->polygons.polygons)
        b->pointers.push_back(&p);
    Plane_Tree_Leaf leaf;
    leaf.bounds = Box3D{{x0, y0, -100}, {x0 + 64, y0 + 64, 100}};
    leaf.number = 1;
    b->plane_tree.leaves.push_back(leaf);
    b->geometry.polygons = b->pointers.data();
    b->geometry.polygon_count = int(b->pointers.size());
    b->geometry.tree = &b->tree;
    b->geometry.plane_tree = &b->plane_tree;
    b->polygons.Set_Owner(&b->geometry);
    auto* cell = new SubLocation_Space_class(Square(128 + c, 128), world);
    cell->geometry = &b->geometry;
    storage.Cell_Table()[Square(128 + c, 128)] = cell;
    world->Cell_Loaded(cell);
    blocks.push_back(std::move(b));
    return cell;
}

} // namespace bench_cells
