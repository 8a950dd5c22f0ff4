// Cell and location geometry records: dumps of generated records against committed text, the
// element encodings, portal linking across cells, shared records, plane-tree queries, and the
// rejection of truncated records and bad indices.
#include "core/file.h"
#include "model/model_element.h"
#include "support/test_support.h"
#include "world/geometry_records.h"
#include "world/world_file.h"
#include "writers/world_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace {

using writers::World_Geometry_Desc;

// Encodes geometry descriptions into record bytes, reads them back as cell or location records and
// checks the block, the links and the error texts. Read takes the bytes and a context, which
// carries the cell index, the models and, where a test sets them, a lookup of loaded cells and a
// set of shared records. Cells link to loaded neighbours and join shared records while they are
// read, and Release undoes both. The failure tests spoil a description, cut the bytes or change
// the header, and expect Read to return false with a reason.
Geometry_Read_Context Context(int cell) {
    return writers::Sample_Read_Context(cell);
}

// The index is passed beside the bytes because it decides the cell's origin, its polygon ids and
// which neighbours its references name.
bool Read_Cell(Cell_Geometry_Record& cell, const std::vector<uint8_t>& bytes, int index) {
    return cell.Read(bytes.data(), bytes.size(), Context(index));
}

// Locations are read with the sample context of cell 0. Their positions are not moved by a cell
// origin.
bool Read_Location(Location_Geometry_Record& loc, const std::vector<uint8_t>& bytes) {
    return loc.Read(bytes.data(), bytes.size(), Context(0));
}

// 128 * 256 + 128 = 32896. Cells are 64 units wide and column 128 starts at 0, so column 0 starts
// at -128 * 64 = -8192.
constexpr int CELL = 32896; // column 128, row 128: origin (0, 0)

TEST(WorldRecords, SampleCellMatchesItsText) {
    const std::vector<uint8_t> bytes =
        writers::Cell_Record_Bytes(writers::Sample_Cell_Desc(CELL), CELL);
    Cell_Geometry_Record cell;
    ASSERT_TRUE(Read_Cell(cell, bytes, CELL)) << cell.Error();
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "cell_32896.txt"),
                             Dump_Cell_Geometry(cell));
    // The spaces' view.
    EXPECT_EQ(cell.polygon_count, 18);
    EXPECT_EQ(cell.portal_count, 1);
    ASSERT_NE(cell.tree, nullptr);
    ASSERT_NE(cell.plane_tree, nullptr);
    EXPECT_EQ(cell.plane_tree->leaves.size(), 2u);
    // The record stores an index, and reading turns it into a pointer into this cell's own polygon
    // list.
    EXPECT_EQ(cell.portals[0].polygon, cell.polygons[cell.portals[0].polygon_index]);
    // The tail would begin exactly where the bytes end: reading has used up the record and this
    // one carries no lightmap data.
    EXPECT_EQ(cell.Lightmap_Tail_Offset(), bytes.size());
}

TEST(WorldRecords, SampleLocationMatchesItsText) {
    const std::vector<uint8_t> bytes =
        writers::Location_Record_Bytes(writers::Sample_Location_Desc());
    Location_Geometry_Record loc(0);
    ASSERT_TRUE(Read_Location(loc, bytes)) << loc.Error();
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "location_room.txt"),
                             Dump_Location_Geometry(loc));
    EXPECT_EQ(loc.leaf_count, 2);
    EXPECT_EQ(loc.placement_count, 1);
    EXPECT_STREQ(loc.placements[0].name, "chair");
    EXPECT_STREQ(loc.placements[0].properties, "Weight=10");
    // The address is compared with that of a second context, which works because the sample
    // contexts share one list of models.
    EXPECT_EQ(loc.placements[0].model_template, &Context(0).models[1]);
    ASSERT_EQ(loc.Lights().size(), 1u);
    EXPECT_EQ(loc.Lights()[0]->red, 250);
}

TEST(WorldRecords, ElementEncodings) {
    // Cell 0: a near vertex at x16 0 and one at 65535; a polygon with presence byte 0 repeats
    // the one before it, vertex count included; a placement with B = 0x2A.
    World_Geometry_Desc d;
    // An x is packed in 16 bits as steps of 1/1024 from the cell's west edge. 65535 / 1024 =
    // 63.9990234375, and -8192 plus that is -8128.0009765625, the largest x the cell can hold.
    // These values survive the packing exactly, so the checks below can compare floats with ==.
    d.vertices = {{{-8192.0f, -8192.0f, 0.5f}},
                  {{-8128.0009765625f, -8192.0f, 0.5f}},
                  {{-8192.0f, -8191.0f, 0.5f}}};
    d.planes.push_back({{0, 0, 1}, 0.5f});
    writers::World_Polygon_Desc p;
    p.property = 0x0402;
    p.kind = 3;
    p.texture = 7;
    p.vertices = {0, 1, 2};
    d.polygons = {p, p};
    // The vertex indices are reversed to show that presence 0 repeats the properties and the
    // vertex count but not the vertices themselves.
    d.polygons[1].vertices = {2, 1, 0};
    d.polygons[1].presence = 0;
    writers::Feature_Desc f;
    f.template_number = 1;
    f.placement.angles[0] = f.placement.angles[1] = f.placement.angles[2] = 4096;
    f.placement.position = {1.5f, 2.5f, 3.5f};
    d.placements.push_back(f);
    const std::vector<uint8_t> bytes = writers::Cell_Record_Bytes(d, 0);
    Cell_Geometry_Record cell;
    ASSERT_TRUE(Read_Cell(cell, bytes, 0)) << cell.Error();
    const Geometry_Block& b = cell.Block();
    EXPECT_EQ(b.vertices[0].position.x, -8192.0f);
    EXPECT_EQ(b.vertices[1].position.x, -8128.0009765625f);
    EXPECT_EQ(b.vertices[0].position.z, 0.5f);
    ASSERT_EQ(b.polygons.size(), 2u);
    EXPECT_EQ(b.polygons[1].vertex_count, 3);
    EXPECT_EQ(b.polygons[1].unnamed, 3);
    EXPECT_EQ(b.polygons[1].texture_index, 7);
    EXPECT_EQ(b.polygons[1].flags, b.polygons[0].flags);
    // Polygons point into the block's vertex array, so the first index, 2, must become the address
    // of the third vertex.
    EXPECT_EQ(b.polygons[1].vertices[0], &b.vertices[2]);
    // Ids count from 1 within the cell, above the cell index in the upper 16 bits. In cell 0 those
    // bits are 0, which leaves 1 and 2.
    EXPECT_EQ(b.polygons[0].tag, 1u);
    EXPECT_EQ(b.polygons[1].tag, 2u);
    // The B = 0x2A placement: three half turns and a float position, moved to cell 0's origin.
    EXPECT_EQ(bytes[bytes.size() - 13], 0x2A);
    EXPECT_EQ(b.placements[0].angles[0], 4096);
    EXPECT_EQ(b.placements[0].angles[2], 4096);
    // The stored position is relative to the cell: 1.5 - 8192 = -8190.5 in world units.
    EXPECT_EQ(b.placements[0].position.x, 1.5f - 8192.0f);
    EXPECT_STREQ(b.placements[0].name, "feature");
    EXPECT_STREQ(b.placements[0].properties, "no properties");
    // Flag word of property 0x0402: 0x40 (bit 1), 0x20000 (bit 10), 0x100, 0x1000, 0x10.
    EXPECT_EQ(b.polygons[0].flags, 0x40u | 0x20000u | 0x100u | 0x1000u | 0x10u);
}

TEST(WorldRecords, PolygonIdsAndMappings) {
    World_Geometry_Desc d = writers::Sample_Cell_Desc(300);
    // An explicit id in the cell's block sets the counter to it (not past it): the polygon
    // after the door takes the door's id.
    d.polygons.push_back(d.polygons[0]);
    Cell_Geometry_Record cell;
    // The encoded bytes are a temporary that is gone after this statement, so nothing in the block
    // read below may point into them.
    ASSERT_TRUE(Read_Cell(cell, writers::Cell_Record_Bytes(d, 300), 300)) << cell.Error();
    const Geometry_Block& b = cell.Block();
    // The cell index fills the upper 16 bits: 300 << 16 = 19660800, and the first polygon is
    // 19660801. Polygon 17 is the door with its explicit 0x100, and polygon 18, the copy, gets the
    // same id. Ids within a cell are therefore not unique.
    EXPECT_EQ(b.polygons[0].tag, (300u << 16) + 1);
    EXPECT_EQ(b.polygons[17].tag, (300u << 16) + 0x100);
    EXPECT_EQ(b.polygons[18].tag, (300u << 16) + 0x100);
    // Mapping 1 is of kind 1 (x-z) with a and b absent.
    EXPECT_EQ(b.mappings[1].u_axis, Vector3D(0, 0, 0));
    EXPECT_EQ(b.mappings[1].v_axis, Vector3D(0.25f, 0, 0));
    EXPECT_EQ(b.mappings[1].u_offset, 0.5f);
}

TEST(WorldRecords, LeafPortalReferences) {
    struct Case {
        int cell;
        uint16_t ref;
        bool ok;
        int target, portal;
    };
    // The top three bits choose the cell: 0x0000 this one, 0x2000 the next column (+1), 0x4000 the
    // row before (-256), 0x6000 the next row (+256), 0x8000 the column before (-1). The low 13
    // bits are the portal, up to 0x1FFF. So 0x4003 in cell 300 is portal 3 of cell 44. Steps off
    // the grid are refused, and 255 + 1 is one of them: 256 exists, but it is the first column of
    // the next row.
    const Case cases[] = {
        {300, 0x0005, true, 300, 5}, {300, 0x2005, true, 301, 5},
        {300, 0x8005, true, 299, 5}, {300, 0x4003, true, 44, 3},
        {300, 0x6003, true, 556, 3}, {0, 0x8001, false, 0, 0},
        {255, 0x2001, false, 0, 0},  {65535, 0x6001, false, 0, 0},
        {0, 0x4001, false, 0, 0},    {257, 0x8000 | 0x1FFF, true, 256, 0x1FFF},
    };
    for (const Case& c : cases) {
        // -7 matches no expected value, so a call that returned true without setting its outputs
        // would be caught.
        int target = -7, portal = -7;
        EXPECT_EQ(Leaf_Portal_Target(c.cell, c.ref, target, portal), c.ok) << c.ref;
        if (c.ok) {
            EXPECT_EQ(target, c.target) << c.ref;
            EXPECT_EQ(portal, c.portal) << c.ref;
        }
    }
}

TEST(WorldRecords, NeighbourCellsLinkTheirPortalsBothWaysAndUnlinkOnRelease) {
    // The map holds plain pointers and owns nothing. The lookup captures it by reference, and
    // being declared before the two cells it is destroyed after them.
    std::map<int, Cell_Geometry_Record*> loaded;
    auto lookup = [&](int i) -> Cell_Geometry_Record* {
        auto it = loaded.find(i);
        return it == loaded.end() ? nullptr : it->second;
    };
    auto west = std::make_unique<Cell_Geometry_Record>();
    auto east = std::make_unique<Cell_Geometry_Record>();
    Geometry_Read_Context c = Context(CELL);
    c.loaded_cell = lookup;
    const auto wb = writers::Cell_Record_Bytes(writers::Sample_Cell_Desc(CELL), CELL);
    ASSERT_TRUE(west->Read(wb.data(), wb.size(), c)) << west->Error();
    // A cell is entered after its own Read, so while it is being read the lookup finds its
    // neighbours but not the cell itself.
    loaded[CELL] = west.get();
    // This reference stays good through the whole test: loading and releasing the east cell
    // changes the portal in place, and the west cell is not read again.
    const Leaf_Portal& out = west->Block().portals[1];
    EXPECT_EQ(out.leaf[0], &west->Block().plane_tree.leaves[1]);
    EXPECT_EQ(out.leaf[1], nullptr); // the east cell is not loaded yet
    // The east cell's own east portal names cell + 2; make its leaf 0 the target of ours.
    c.cell_index = CELL + 1;
    World_Geometry_Desc ed = writers::Sample_Cell_Desc(CELL + 1);
    // Both cells must name each other for the two-way check: the west portal names leaf 0 of the
    // east cell, and this side now names leaf 1 of the west cell.
    ed.portals[1].sides[1] = writers::Leaf_Side(CELL, 1);
    const auto eb = writers::Cell_Record_Bytes(ed, CELL + 1);
    ASSERT_TRUE(east->Read(eb.data(), eb.size(), c)) << east->Error();
    loaded[CELL + 1] = east.get();
    EXPECT_EQ(out.leaf[1], &east->Block().plane_tree.leaves[0]); // linked by the newcomer
    EXPECT_EQ(east->Block().portals[1].leaf[1], &west->Block().plane_tree.leaves[1]);
    // Releasing the east cell restores the west cell's tagged reference.
    loaded.erase(CELL + 1);
    east->Release();
    // The pointer must go with the east cell, whose leaves it pointed at. The tagged number is
    // back in its place and still names leaf 0 of cell 32897.
    EXPECT_EQ(out.leaf[1], nullptr);
    EXPECT_EQ(out.reference[1], writers::Leaf_Side(CELL + 1, 0));
    loaded.erase(CELL);
}

TEST(WorldRecords, CellsShareTheirPortalAndGroupRecords) {
    // Declared before the cells, so the set is still there when they are destroyed and give back
    // their handles.
    Shared_Record_Set shared;
    Geometry_Read_Context c = Context(CELL);
    c.shared = &shared;
    World_Geometry_Desc d = writers::Sample_Cell_Desc(CELL);
    const auto a_bytes = writers::Cell_Record_Bytes(d, CELL);
    // A second copy of the same polygons (same ids) in another cell's record.
    Cell_Geometry_Record a, b;
    ASSERT_TRUE(a.Read(a_bytes.data(), a_bytes.size(), c)) << a.Error();
    // The same bytes under the same cell index give the same ids, so the second read finds the
    // existing portal and group records and adds a use to each. That is why the live counts stay
    // at 1.
    ASSERT_TRUE(b.Read(a_bytes.data(), a_bytes.size(), c)) << b.Error();
    EXPECT_EQ(shared.Live_Count(false), 1);
    EXPECT_EQ(shared.Live_Count(true), 1);
    ASSERT_EQ(a.Portal_Handles().size(), 1u);
    EXPECT_EQ(a.Portal_Handles()[0], b.Portal_Handles()[0]);
    // The flag chooses the kind: false for portal records, true for group records.
    EXPECT_EQ(shared.Use_Count(a.Portal_Handles()[0], false), 2);
    WorldPortal* record = shared.Portal(a.Portal_Handles()[0]);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->polygon, b.polygons[record->polygon_index]); // the newest holder first
    b.Release();
    EXPECT_EQ(shared.Use_Count(a.Portal_Handles()[0], false), 1);
    // The shared record has to move its polygon pointer back to the remaining holder, since the
    // released cell's polygons are gone. The record itself stays at the same address until the
    // last use ends.
    EXPECT_EQ(record->polygon, a.polygons[record->polygon_index]);
    a.Release();
    EXPECT_EQ(shared.Live_Count(false), 0);
    EXPECT_EQ(shared.Live_Count(true), 0);
}

// Shapes without vertices in geometries without vertices: nothing to check, and they read.
TEST(WorldRecords, EmptyShapesReadInEmptyGeometries) {
    // With no vertices in the geometry even index 0 is out of range. A reader that checked a first
    // index without looking at the shape's own vertex count would refuse these shapes.
    World_Geometry_Desc d;
    d.planes.push_back({{0, 0, 1}, 0});
    d.aux.resize(2);
    d.portals.resize(1);
    Location_Geometry_Record loc;
    ASSERT_TRUE(Read_Location(loc, writers::Location_Record_Bytes(d))) << loc.Error();
    EXPECT_EQ(loc.Block().aux.size(), 2u);
    EXPECT_EQ(loc.Block().portals.size(), 1u);
    Cell_Geometry_Record cell;
    ASSERT_TRUE(Read_Cell(cell, writers::Cell_Record_Bytes(d, CELL), CELL)) << cell.Error();
    EXPECT_EQ(cell.Block().aux.size(), 2u);
}

TEST(WorldRecords, PlaneTreeQueriesAndPolygonHelpers) {
    const auto bytes = writers::Location_Record_Bytes(writers::Sample_Location_Desc());
    Location_Geometry_Record loc;
    ASSERT_TRUE(Read_Location(loc, bytes)) << loc.Error();
    const Geometry_Block& b = loc.Block();
    struct Case {
        Sphere3D sphere;
        std::vector<int> leaves;
    };
    // The third sphere reaches 3.5 + 0.5 = 4.0 and gets both leaves, while the fourth stops at 3.4
    // + 0.5 = 3.9 and gets leaf 0 alone. Touching the dividing plane counts as being on both
    // sides.
    const Case cases[] = {
        {Sphere3D({2, 4, 1}, 0.5f), {0}},
        {Sphere3D({6, 4, 1}, 0.5f), {1}},
        {Sphere3D({3.5f, 4, 1}, 0.5f), {0, 1}},
        {Sphere3D({3.4f, 4, 1}, 0.5f), {0}},
    };
    for (const Case& c : cases) {
        std::vector<int> leaves;
        Plane_Tree_Collect_Sphere(b, c.sphere, leaves);
        // The order in which the tree is walked is not part of the check, so the leaves are sorted
        // before comparing.
        std::sort(leaves.begin(), leaves.end());
        EXPECT_EQ(leaves, c.leaves) << c.sphere.center.x;
    }
    std::vector<int> leaves;
    Plane_Tree_Collect_Box(b, Box3D{{3, 1, 0}, {5, 2, 1}}, leaves);
    EXPECT_EQ(leaves.size(), 2u);
    // Areas: 8 x 8 floor, 2 x 2.2 door.
    EXPECT_FLOAT_EQ(Polygon_Area(b.polygons[0]), 64.0f);
    // 2 * 2.2 has no exact float form, so the areas are compared with a small tolerance.
    EXPECT_FLOAT_EQ(Polygon_Area(b.polygons[5]), 4.4f);
    // The south wall uses per-vertex normals (property 0x400): its packed normals are (0,0,1).
    const Vector3D n = b.Vertex_Normal(b.polygons[2], 0);
    EXPECT_EQ(n, Vector3D(0, 0, 1));
    // The north wall does not: its plane normal.
    EXPECT_EQ(b.Vertex_Normal(b.polygons[3], 0), b.polygons[3].plane->normal);
    EXPECT_EQ(loc.Bounds().max, Vector3D(8, 8, 3));
}

TEST(WorldRecords, TruncatedRecordsFailAtEveryByte) {
    const auto cell_bytes = writers::Cell_Record_Bytes(writers::Sample_Cell_Desc(CELL), CELL);
    for (size_t n = 0; n < cell_bytes.size(); ++n) {
        // A fresh record for each length keeps one failed read from influencing the next.
        Cell_Geometry_Record cell;
        std::vector<uint8_t> cut(cell_bytes.begin(), cell_bytes.begin() + long(n));
        ASSERT_FALSE(Read_Cell(cell, cut, CELL)) << n;
        EXPECT_FALSE(cell.Error().empty()) << n;
        // Elements read before the cut must not remain: a failed Read leaves the record as empty
        // as an unread one.
        EXPECT_EQ(cell.polygon_count, 0) << n; // released again
    }
    const auto loc_bytes = writers::Location_Record_Bytes(writers::Sample_Location_Desc());
    for (size_t n = 0; n < loc_bytes.size(); ++n) {
        Location_Geometry_Record loc;
        std::vector<uint8_t> cut(loc_bytes.begin(), loc_bytes.begin() + long(n));
        ASSERT_FALSE(Read_Location(loc, cut)) << n;
        EXPECT_FALSE(loc.Error().empty()) << n;
    }
}

TEST(WorldRecords, BadIndicesAndCountsFailWithAReason) {
    struct Case {
        const char* name;
        std::function<void(World_Geometry_Desc&)> corrupt;
        const char* reason;
    };
    // Each function spoils one thing in a fresh sample cell, and the writer encodes the bad number
    // as it stands. Many values are the first one out of range: the sample has 2 mappings, 2
    // leaves, 2 portals and 1 aux polygon, so 2, 2, 2 and 1 fail. In a leaf's record list the top
    // bit chooses the group records, so 0x8001 is group record 1 and plain 1 is portal record 1.
    const Case cases[] = {
        {"vertex", [](World_Geometry_Desc& d) { d.polygons[3].vertices[1] = 999; }, "vertex 999"},
        {"first of two bad vertices",
         [](World_Geometry_Desc& d) {
             // Both numbers are out of range, and the message must name the first.
             d.polygons[3].vertices[1] = 1998;
             d.polygons[3].vertices[2] = 1999;
         },
         "polygons 3: vertex 1998 out of range"},
        {"plane", [](World_Geometry_Desc& d) { d.polygons[2].plane = 500; }, "plane 500"},
        {"mapping", [](World_Geometry_Desc& d) { d.polygons[1].mapping = 2; }, "mapping 2"},
        {"two vertices", [](World_Geometry_Desc& d) { d.polygons[0].vertices.resize(2); },
         "fewer than 3"},
        {"aux plane", [](World_Geometry_Desc& d) { d.aux[0].plane = 77; }, "plane 77"},
        {"portal record polygon",
         [](World_Geometry_Desc& d) { d.portal_records[0].polygon_index = 19; }, "polygon 19"},
        {"group polygon", [](World_Geometry_Desc& d) { d.groups[0].polygon = 0xFFFFFFFF; },
         "polygon 4294967295"},
        {"leaf side",
         [](World_Geometry_Desc& d) { d.portals[0].sides[1] = writers::Leaf_Side(CELL, 2); },
         "leaf 2"},
        {"untagged side", [](World_Geometry_Desc& d) { d.portals[0].sides[1] = 4; }, "not tagged"},
        {"leaf plane", [](World_Geometry_Desc& d) { d.leaves[0].planes[0] = 60; }, "plane 60"},
        {"leaf polygon", [](World_Geometry_Desc& d) { d.leaves[1].polygons.push_back(19); },
         "polygon 19"},
        {"leaf aux", [](World_Geometry_Desc& d) { d.leaves[0].aux[0] = 1; }, "aux polygon 1"},
        {"leaf portal", [](World_Geometry_Desc& d) { d.leaves[0].portals[0] = 2; }, "portal 2"},
        {"leaf group", [](World_Geometry_Desc& d) { d.leaves[0].records[0] = 0x8001; },
         "group record 1"},
        {"leaf record", [](World_Geometry_Desc& d) { d.leaves[1].records[0] = 1; },
         "portal record 1"},
        {"tree plane",
         [](World_Geometry_Desc& d) { d.tree_codes[0] = writers::Tree_Node_Code(90); }, "plane 90"},
        {"tree leaf", [](World_Geometry_Desc& d) { d.tree_codes[2] = writers::Tree_Leaf_Code(2); },
         "leaf 2"},
        {"tree too long", [](World_Geometry_Desc& d) { d.tree_codes.push_back(0); },
         "follows the complete tree"},
        {"tree too short", [](World_Geometry_Desc& d) { d.tree_codes.pop_back(); }, "missing"},
        {"aa tree index",
         [](World_Geometry_Desc& d) { d.tree.nodes.back().polygons.push_back(40); }, "aa tree"},
        {"model index", [](World_Geometry_Desc& d) { d.placements[1].template_number = 3; },
         "placement 1"},
        {"window model", [](World_Geometry_Desc& d) { d.windows[0].model = 1; }, "window model 1"},
    };
    for (const Case& c : cases) {
        World_Geometry_Desc d = writers::Sample_Cell_Desc(CELL);
        c.corrupt(d);
        Cell_Geometry_Record cell;
        EXPECT_FALSE(Read_Cell(cell, writers::Cell_Record_Bytes(d, CELL), CELL)) << c.name;
        EXPECT_NE(cell.Error().find(c.reason), std::string::npos) << c.name << ": " << cell.Error();
    }
    // Header counts beyond what the bytes can hold, and a cell outside the grid.
    auto bytes = writers::Cell_Record_Bytes(writers::Sample_Cell_Desc(CELL), CELL);
    // Sixteen 16-bit counts follow the first 4 bytes, so field 0 is at bytes 4 and 5 and field 15
    // at 34 and 35. Each is tried alone, with 0xFFFF standing for 65535 elements.
    for (int field = 0; field < 16; ++field) {
        // The aa tree's three counts size its buffer: too small a buffer fails the tree.
        const uint8_t value = field >= 8 && field <= 10 ? 0 : 0xFF;
        auto huge = bytes;
        huge[4 + 2 * size_t(field)] = value;
        huge[5 + 2 * size_t(field)] = value;
        Cell_Geometry_Record cell;
        EXPECT_FALSE(Read_Cell(cell, huge, CELL)) << field;
        EXPECT_FALSE(cell.Error().empty()) << field;
    }
    Cell_Geometry_Record cell;
    // The bytes are good here and the index alone is wrong: 65536 is one past the last cell and -1
    // lies before the first.
    EXPECT_FALSE(Read_Cell(cell, bytes, 65536));
    EXPECT_FALSE(Read_Cell(cell, bytes, -1));

    // A location's portal sides are plain signed 16-bit leaf numbers without a cell tag, so 0xFFFF
    // is reported as -1. A text area of 3 bytes is too short for the placement's strings, which
    // shows when placement 0 is read, while 0x7FFFFFFF is refused for the count itself.
    const Case location_cases[] = {
        {"side number", [](World_Geometry_Desc& d) { d.portals[0].sides[0] = 3; }, "leaf number 3"},
        {"negative side", [](World_Geometry_Desc& d) { d.portals[0].sides[0] = 0xFFFF; },
         "leaf number -1"},
        {"leaf portal", [](World_Geometry_Desc& d) { d.leaves[1].portals[0] = 1; }, "portal 1"},
        {"text area", [](World_Geometry_Desc& d) { d.text_bytes = 3; }, "placement 0"},
        {"text bytes past the record", [](World_Geometry_Desc& d) { d.text_bytes = 0x7FFFFFFF; },
         "text bytes"},
    };
    for (const Case& c : location_cases) {
        World_Geometry_Desc d = writers::Sample_Location_Desc();
        c.corrupt(d);
        auto b = writers::Location_Record_Bytes(d);
        Location_Geometry_Record loc;
        EXPECT_FALSE(Read_Location(loc, b)) << c.name;
        EXPECT_NE(loc.Error().find(c.reason), std::string::npos) << c.name << ": " << loc.Error();
    }
}

} // namespace
