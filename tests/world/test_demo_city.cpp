// The demo city that make_demo writes: the world file is read back with the world readers and
// its directory compared with the committed text; every cell, the house's interior, its door
// portal and the street lamps are checked against the city's plan, and its baked lamp light
// against the engine's omni light.
#include "light_fixture.h"

#include "core/file.h"
#include "model/model_element.h"
#include "space/polygon_light.h"
#include "support/test_support.h"
#include "sys/data_path.h"
#include "world/geometry_records.h"
#include "world/light_source.h"
#include "world/lightmap.h"
#include "world/world_file.h"
#include "writers/demo_city.h"
#include "writers/demo_city_props.h"
#include "writers/demo_district.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace {

struct Demo_City : ::testing::Test {
    test::Temp_Data_Root root;
    std::vector<uint8_t> bytes;
    World_File_Directory directory;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(writers::Write_Demo_City(root.Path(), error)) << error;
        std::ifstream in(root.Host(writers::DEMO_CITY_FILE), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_FALSE(bytes.empty());
        FileClass file("demo_city.tkw", FILE_READ, bytes.data(), int(bytes.size()));
        ASSERT_TRUE(directory.Load(file)) << directory.Error();
    }
    Geometry_Read_Context Context(int cell) const {
        Geometry_Read_Context c;
        c.cell_index = cell;
        c.models = directory.models.data();
        c.model_count = int(directory.models.size());
        c.window_model_count = int(directory.window_models.size());
        return c;
    }
    World_Record_Span Span(int kind, int index) {
        World_Record_Span span;
        EXPECT_TRUE(directory.Record_Extent(kind, index, span)) << directory.Error();
        return span;
    }
    bool Read_Cell(Cell_Geometry_Record& cell, int index) {
        const World_Record_Span s = Span(WORLD_RECORD_CELL, index);
        return cell.Read(bytes.data() + s.offset, s.size, Context(index));
    }
};

TEST_F(Demo_City, DirectoryMatchesItsText) {
    std::string text = Dump_World_Directory(directory);
    for (int kind = 0; kind < 3; ++kind) {
        const int n = kind == 0 ? 65536 : int(directory.States(kind).size());
        for (int i = 0; i < n; ++i) {
            if (kind == 0 && World_State_Holds_Nothing(directory.cell_states[size_t(i)]))
                continue;
            World_Record_Span span;
            const bool ok = directory.Record_Extent(kind, i, span);
            text += "extent " + std::to_string(kind) + " " + std::to_string(i) + ": " +
                    (ok ? std::to_string(span.offset) + " + " + std::to_string(span.size)
                        : directory.Error()) +
                    "\n";
        }
    }
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "demo_city_directory.txt"), text);
    // The value the settings give `World` resolves, by the data path rule, to the file written;
    // the lamp post model and every world texture are there beside it.
    std::string host;
    ASSERT_TRUE(sys::Resolve_Data_Path(writers::DEMO_CITY_WORLD, host));
    EXPECT_EQ(host, root.Host(writers::DEMO_CITY_FILE));
    EXPECT_TRUE(root.Exists("data/models/lamp.tkm"));
    for (const World_Texture_Entry& t : directory.textures) {
        if (t.name.empty())
            continue;
        EXPECT_TRUE(root.Exists("data/textures/" + t.name + ".mt")) << t.name;
    }
}

// Every cell reads; each has its ground, kerbs where pavement meets road, leaf portals into
// each of its neighbours in the city, the lamp posts and props that stand in it, and its
// lightmaps.
TEST_F(Demo_City, EveryCellReadsWithStreetsKerbsAndPortals) {
    int lamps = 0, props = 0, kerbs = 0, ground = 0;
    // The world's lightmap textures: day, night, day, night ...
    std::vector<uint8_t> world_sets(writers::Build_Demo_City().world_lightmaps.size());
    for (size_t i = 0; i < world_sets.size(); ++i)
        world_sets[i] = uint8_t(i % 2);
    for (int index : writers::Demo_City_Cells()) {
        SCOPED_TRACE("cell " + std::to_string(index));
        Cell_Geometry_Record cell;
        ASSERT_TRUE(Read_Cell(cell, index)) << cell.Error();
        const Geometry_Block& b = cell.Block();
        // The ground: horizontal polygons of the district's surfaces at their heights, their
        // textures repeating (property 0x00A0), under no building. (The park, the lot and the
        // streets' own areas are checked against the table in test_demo_district.)
        for (size_t i = 0; i < b.properties.size(); ++i) {
            const WorldPolygon& p = *b.polygon_pointers[i];
            if (b.properties[i] != 0x00A0 || std::fabs(p.plane->normal.z) < 0.99f)
                continue;
            const Vector3D c = p.sphere.center;
            const writers::District_Surface s = writers::District_Surface_At(c.x, c.y);
            if (s == writers::SURFACE_NONE)
                continue; // a roof
            if (c.y < writers::DISTRICT_QUAY_Y + writers::DISTRICT_PARAPET_THICKNESS &&
                c.y > writers::DISTRICT_QUAY_Y) {
                EXPECT_NEAR(c.z, writers::DISTRICT_WALKWAY_Z + writers::DISTRICT_PARAPET_HEIGHT,
                            1e-3f); // the quay's parapet
                continue;
            }
            ++ground;
            if (s != writers::SURFACE_SEABED)
                EXPECT_NEAR(c.z, writers::District_Surface_Z(s), 1e-3f) << c.x << " " << c.y;
        }
        ASSERT_EQ(b.leaves.size(), 1u);
        EXPECT_EQ(b.leaves[0].counts[1], cell.polygon_count); // the leaf lists every polygon
        for (const uint16_t p : b.properties)
            kerbs += p == 0x00A8; // two-sided, repeating
        // Everything of a cell lies within its square.
        const float ox = float(index & 255) * 64 - 8192, oy = float(index >> 8) * 64 - 8192;
        for (const WorldVertex& v : b.vertices) {
            EXPECT_GE(v.position.x, ox - 0.001f);
            EXPECT_LE(v.position.x, ox + 64.001f);
            EXPECT_GE(v.position.y, oy - 0.001f);
            EXPECT_LE(v.position.y, oy + 64.001f);
        }
        int neighbours = 0;
        for (int n : writers::Demo_City_Cells())
            neighbours += n == index - 1 || n == index + 1 || n == index - 256 || n == index + 256;
        EXPECT_EQ(b.leaves[0].counts[3], neighbours);
        for (const Leaf_Portal& p : b.portals) {
            EXPECT_EQ(p.reference[0], writers::Leaf_Side(index, 0));
            EXPECT_EQ(p.vertex_count, 4);
        }
        for (const WorldFeature& f : b.placements) {
            ASSERT_NE(f.model_template, nullptr);
            EXPECT_GE(f.position.x, ox);
            EXPECT_LE(f.position.x, ox + 64);
            EXPECT_GE(f.position.y, oy);
            EXPECT_LE(f.position.y, oy + 64);
            if (f.model_template == &directory.models[0])
                ++lamps;
            else
                ++props;
        }
        // The doors of the house, the shop and the office are the only portals.
        int doors = 0;
        for (const writers::District_Door& d : writers::District_Doors()) {
            const writers::District_Building& h = *writers::Find_District_Building(d.building);
            const float x = d.side == writers::SIDE_SOUTH || d.side == writers::SIDE_NORTH
                                ? d.centre
                                : (d.side == writers::SIDE_WEST ? h.x0 - 0.01f : h.x1 + 0.01f);
            const float y = d.side == writers::SIDE_EAST || d.side == writers::SIDE_WEST
                                ? d.centre
                                : (d.side == writers::SIDE_SOUTH ? h.y0 - 0.01f : h.y1 + 0.01f);
            doors += x >= ox && x < ox + 64 && y >= oy && y < oy + 64;
        }
        EXPECT_EQ(cell.portal_count, doors);
        // The lightmap tail holds a record for every polygon the reader gives one, and the
        // records end the cell's record.
        const World_Record_Span span = Span(WORLD_RECORD_CELL, index);
        ASSERT_LT(cell.Lightmap_Tail_Offset(), span.size);
        FileClass tail("cell", FILE_READ, bytes.data() + span.offset, int(span.size));
        ASSERT_TRUE(tail.Seek(int(cell.Lightmap_Tail_Offset())));
        Lightmap_Texture_Set set;
        set.Build(world_sets, "lm_world_%d.mt");
        std::string error;
        ASSERT_TRUE(Read_Cell_Lightmaps(b.polygon_pointers.data(), int(b.polygon_pointers.size()),
                                        index, tail, World_Lightmap_Block(), set,
                                        Lightmap_Options(), error))
            << error;
        EXPECT_EQ(tail.Bytes_Left(), 0);
        for (size_t i = 0; i < b.polygon_pointers.size(); ++i) {
            const WorldPolygon& p = *b.polygon_pointers[i];
            const bool has_record = !(p.flags & LIGHTMAP_SKIP_FLAGS);
            EXPECT_EQ(p.lightmap != nullptr, has_record) << "polygon " << i;
            if (p.lightmap) { // a day texture and the night one beside it
                ASSERT_LT(p.lightmap->texture_slots[0] + 1, set.Count());
                EXPECT_EQ(set.Entry(p.lightmap->texture_slots[0]).set, LIGHTMAP_SET_DAY);
                EXPECT_EQ(p.lightmap->texture_slots[1], p.lightmap->texture_slots[0] + 1);
            }
        }
        set.Release_Polygons(b.polygon_pointers.data(), int(b.polygon_pointers.size()));
    }
    EXPECT_EQ(lamps, int(writers::District_Lamps().size()));
    EXPECT_EQ(props,
              6 + int(writers::District_Doors().size() + writers::Demo_City_Props().size() +
                      writers::Demo_City_Items().size() + writers::Demo_City_People().size() +
                      writers::District_Placements().size() + writers::District_Signals().size() +
                      1)); // the garage's sign
    EXPECT_GT(kerbs, 200);
    EXPECT_GT(ground, 36 * 16);
    // Each street lamp has its light in the world list, above its post.
    ASSERT_EQ(directory.lights.size(), writers::District_Lamps().size());
    for (const auto& light : directory.lights) {
        EXPECT_EQ(light->light_type, 1);
        EXPECT_GT(light->range, 10);
    }
}

// Read all together, every leaf portal links the leaves of both its cells, and each leaf's
// reference to a neighbour's portal names the portal on their common edge.
// The loaded cells by index. A record unlinks itself from its loaded neighbours when it goes,
// through the lookup that reads this table: each one leaves the table before it is deleted, so
// the lookup never walks a table that is being torn down.
struct Loaded_Cells : std::map<int, std::unique_ptr<Cell_Geometry_Record>> {
    ~Loaded_Cells() {
        while (!empty()) {
            std::unique_ptr<Cell_Geometry_Record> going = std::move(begin()->second);
            erase(begin());
        }
    }
};

TEST_F(Demo_City, CellsLinkThroughTheirLeafPortals) {
    Loaded_Cells cells;
    for (int index : writers::Demo_City_Cells()) {
        Geometry_Read_Context c = Context(index);
        c.loaded_cell = [&cells](int i) {
            auto it = cells.find(i);
            return it == cells.end() ? nullptr : it->second.get();
        };
        auto cell = std::make_unique<Cell_Geometry_Record>();
        const World_Record_Span s = Span(WORLD_RECORD_CELL, index);
        ASSERT_TRUE(cell->Read(bytes.data() + s.offset, s.size, c)) << cell->Error();
        cells[index] = std::move(cell);
    }
    for (const auto& [index, cell] : cells) {
        SCOPED_TRACE("cell " + std::to_string(index));
        for (const Leaf_Portal& p : cell->Block().portals) {
            EXPECT_NE(p.leaf[0], nullptr);
            EXPECT_NE(p.leaf[1], nullptr);
        }
        const Geometry_Leaf& leaf = cell->Block().leaves[0];
        const uint16_t* refs = leaf.List(cell->Block().list_words, 3);
        for (int k = 0; k < leaf.counts[3]; ++k) {
            int other = 0, portal = 0;
            ASSERT_TRUE(Leaf_Portal_Target(index, refs[k], other, portal));
            ASSERT_EQ(cells.count(other), 1u) << other;
            const auto& portals = cells[other]->Block().portals;
            ASSERT_LT(size_t(portal), portals.size());
            const Leaf_Portal& p = portals[size_t(portal)];
            const uint32_t here = writers::Leaf_Side(index, 0);
            EXPECT_TRUE(p.reference[0] == here || p.reference[1] == here) << refs[k];
        }
    }
}

// The house's door is a portal into logic location 1, whose geometry is the lit interior; the
// portal's transform takes the door's centre onto the interior's door.
TEST_F(Demo_City, HouseDoorLeadsIntoTheLitInterior) {
    Cell_Geometry_Record cell;
    ASSERT_TRUE(Read_Cell(cell, writers::DEMO_CITY_HOUSE_CELL)) << cell.Error();
    ASSERT_EQ(cell.portal_count, 1);
    const WorldPortal& door = cell.portals[0];
    EXPECT_EQ(door.target, 1u);
    ASSERT_NE(door.polygon, nullptr);
    EXPECT_EQ(door.polygon, cell.polygons[door.polygon_index]);
    const Vector3D centre = door.polygon->sphere.center;
    EXPECT_NEAR(centre.x, -32, 0.01);
    EXPECT_NEAR(centre.y, 8, 0.01);

    // The interiors, and the closing entries of the tables.
    const size_t interiors = writers::District_Interiors().size();
    ASSERT_EQ(directory.geometry_states.size(), interiors + 1);
    ASSERT_EQ(directory.logic_states.size(), interiors + 2);
    Span(WORLD_RECORD_LOGIC_LOCATION, 1);
    const World_Record_Span s = Span(WORLD_RECORD_LOCATION_GEOMETRY, 0);
    Location_Geometry_Record house(0);
    ASSERT_TRUE(house.Read(bytes.data() + s.offset, s.size, Context(0))) << house.Error();
    EXPECT_EQ(house.Name(), "house");
    // Its ceiling lamps on both floors, a grid of about 8 m on each.
    ASSERT_EQ(house.Lights().size(), 2u * 4u * 3u);
    for (const auto& light : house.Lights())
        EXPECT_EQ(light->light_type, 1);
    // The interior's door polygon sits where the portal puts the outside door.
    int inner = -1;
    for (size_t i = 0; i < house.Block().properties.size(); ++i)
        if (house.Block().properties[i] == 0x0001)
            inner = int(i);
    ASSERT_GE(inner, 0);
    const Vector3D moved = door.Apply(centre);
    const Vector3D inside = house.polygons[inner]->sphere.center;
    EXPECT_NEAR(moved.x, inside.x, 0.01);
    EXPECT_NEAR(moved.y, inside.y, 0.01);
    EXPECT_NEAR(moved.z, inside.z, 0.01);
    // The interior encloses the door and holds its crate, its elevator's cabin and the
    // elevator's door of each of its two floors.
    EXPECT_LE(house.Bounds().min.x, inside.x);
    EXPECT_GE(house.Bounds().max.x, inside.x);
    ASSERT_EQ(house.placement_count, 4);
    EXPECT_STREQ(house.placements[0].name, "crate");
    EXPECT_STREQ(house.placements[1].name, "elevator");
    EXPECT_STREQ(house.placements[2].name, "e_door");
    EXPECT_STREQ(house.placements[3].name, "e_door");
}

} // namespace

namespace {

// The baked lamp light is the engine's omni light: at points at several distances from a lamp
// the bake adds the lamp's colour times the strength Omni_Light_class::Illuminate gives there,
// scaled by the cosine of the incidence (nothing on a surface facing away).
TEST(Demo_City_Bake, LampLightFollowsTheEnginesOmniLight) {
    fixture::World_Light_Guard guard(false);
    Make_Light_Holder = nullptr;
    const Vector3D at(10, 20, 6);
    Omni_Light_class lamp(at, nullptr, nullptr, 255, 220, 160, 16, LIGHT_ALWAYS_ON, false);
    writers::Bake_Lighting lighting;
    writers::Bake_Omni omni;
    omni.position = at, omni.red = 1, omni.green = 0.5f, omni.blue = 0.25f, omni.range = 16;
    lighting.omnis = {omni};
    struct Case {
        const char* name;
        Vector3D offset; // receiver from the lamp
        Vector3D normal;
        float cosine;
    };
    const Case cases[] = {
        {"just below", {0, 0, -0.5f}, {0, 0, 1}, 1},
        {"half the range below", {0, 0, -8}, {0, 0, 1}, 1},
        {"at the edge of the range", {0, 0, -15.9f}, {0, 0, 1}, 1},
        {"beyond the range", {0, 0, -20}, {0, 0, 1}, 1},
        {"oblique", {-6, 0, -8}, {0, 0, 1}, 0.8f},
        {"facing away", {0, 0, -4}, {0, 0, -1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector3D p = at + c.offset;
        float strength = -1, copy = -1;
        lamp.Illuminate(Sphere3D(p, 0), {}, strength, copy);
        float out[3];
        writers::Bake_Light_At(lighting, p, c.normal, out);
        EXPECT_NEAR(out[0], strength * c.cosine, 1e-5f);
        EXPECT_NEAR(out[1], strength * c.cosine * 0.5f, 1e-5f);
        EXPECT_NEAR(out[2], strength * c.cosine * 0.25f, 1e-5f);
    }
}

} // namespace
