// Unloading a world cell while entities placed in its plane-tree leaves live on: the leaves go
// with the cell's geometry, so no entity may keep a link into them.
#include "cast_fixture.h"

#include <gtest/gtest.h>

using namespace cast_test;

namespace {

// Squares (128, 128) and (129, 128): x in [0, 64) and [64, 128), y in [0, 64), each with a
// plane tree of one leaf over the square.
struct Two_Cells {
    static constexpr int FIRST = 128 * GRID_SIZE + 128;
    Test_Storage storage;
    World_Space_class* world = new World_Space_class("world", &storage);
    Geometry_Block blocks[2];

    Two_Cells() {
        storage.spaces[0] = world;
        for (int k = 0; k < 2; ++k) {
            const float x0 = 64.0f * float(k);
            blocks[k].Finish({{x0, 0, -1e10f}, {x0 + 64, 64, 1e10f}});
            auto* cell = new SubLocation_Space_class(FIRST + k, world);
            cell->geometry = &blocks[k].cell;
            storage.Cell_Table()[FIRST + k] = cell;
            world->Cell_Loaded(cell);
        }
    }
    ~Two_Cells() {
        storage.Release_Cell(FIRST);
        storage.Release_Cell(FIRST + 1);
        delete world;
        storage.spaces.erase(0);
    }
    Leaf_Link* Leaf_Head(int k) { return blocks[k].plane_tree.leaves[0].list.head; }
};

int Leaf_Link_Count(const Space_Entity_class& e) {
    int n = 0;
    for (Leaf_Link* l = e.Leaf_Links(); l; l = l->entity_next)
        ++n;
    return n;
}

TEST(CellUnload, EntitiesThatLiveOnKeepNoLinksIntoTheUnloadedCellsLeaves) {
    struct Case {
        const char* name;
        Vector3D at;
        int links_before, links_after; // the entity's leaf links before and after the unload
    };
    const Case cases[] = {
        {"inside the unloaded cell", {30, 30, 0}, 1, 0},
        {"across the border of the two cells", {64, 30, 0}, 2, 1},
        {"in the other cell", {100, 30, 0}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Two_Cells cells;
        Executable_Entity_class e("walker", cells.world, 0);
        e.Move_To({c.at, 1.0f}, nullptr);
        ASSERT_EQ(Leaf_Link_Count(e), c.links_before);
        cells.storage.Release_Cell(Two_Cells::FIRST);
        EXPECT_EQ(cells.Leaf_Head(0), nullptr);
        EXPECT_EQ(Leaf_Link_Count(e), c.links_after);
        for (Leaf_Link* l = e.Leaf_Links(); l; l = l->entity_next)
            EXPECT_EQ(l->list, &cells.blocks[1].plane_tree.leaves[0].list);
        // Moving on frees and makes its links as usual.
        e.Move_To({{100, 40, 0}, 1.0f}, nullptr);
        EXPECT_EQ(Leaf_Link_Count(e), 1);
        EXPECT_EQ(cells.Leaf_Head(1)->entity, &e);
    }
}

} // namespace
