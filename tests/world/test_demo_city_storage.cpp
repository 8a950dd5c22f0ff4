// The demo city as the game loads it: the world storage over the data folder that make_demo
// writes, with the demo's settings for its lightmaps and the texture manager over
// "Data\Textures\". Its cells, the house, the name index, the lights and the lightmaps are
// compared with the committed text; the lightmap regions are checked to lie in their textures
// apart from each other; and through the storage's day/night change the sun goes and the moon
// and the street lamps' light come (and back).
#include "core/file_manager.h"
#include "core/settings.h"
#include "kernel/base_server.h"
#include "render/texture_manager.h"
#include "space/area_space.h"
#include "space/polygon_light.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "world/geometry_records.h"
#include "world/geometry_storage.h"
#include "world/light_source.h"
#include "world/lightmap.h"
#include "world/lightmap_switch.h"
#include "writers/demo_city.h"
#include "writers/demo_district.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

namespace {

uint64_t fake_now = 0;
uint64_t Test_Clock() {
    return fake_now;
}

// A dump with at most `keep` entries under each section heading (its indented lines; an
// entry's own deeper lines stay with it), the rest counted.
std::string Abbreviated(const std::string& dump, int keep) {
    std::istringstream in(dump);
    std::string line, out;
    int shown = 0, skipped = 0;
    auto flush = [&] {
        if (skipped)
            out += "  ... " + std::to_string(skipped) + " more\n";
        skipped = 0;
    };
    while (std::getline(in, line)) {
        if (line.rfind("  ", 0) != 0) {
            flush();
            shown = 0;
            out += line + "\n";
            continue;
        }
        if (line.rfind("    ", 0) != 0)
            ++shown;
        if (shown <= keep)
            out += line + "\n";
        else if (line.rfind("    ", 0) != 0)
            ++skipped;
    }
    flush();
    return out;
}

using test::Format;

const std::pmr::vector<WorldPolygon*>& Polygons_Of(SubLocation_Space_class* cell) {
    return static_cast<const Cell_Geometry_Record*>(cell->geometry)->Block().polygon_pointers;
}

// The ground polygon of a cell (facing up, lit) that holds (x, y).
const WorldPolygon* Ground_At(SubLocation_Space_class* cell, float x, float y) {
    for (const WorldPolygon* p : Polygons_Of(cell)) {
        if (!p->plane || p->plane->normal.z < 0.99f || !p->lightmap)
            continue;
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (int k = 0; k < p->vertex_count; ++k) {
            const Vector3D& v = p->vertices[k]->position;
            x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x),
            y1 = std::max(y1, v.y);
        }
        if (x >= x0 && x < x1 && y >= y0 && y < y1)
            return p;
    }
    return nullptr;
}

class Demo_Storage : public ::testing::Test {
  protected:
    void SetUp() override {
        Settings().IsDay = 1;
        Settings().SunOn = 1;
        Settings().Multiplayer = 0;
        Settings().StaticLightmapsAtStart = 1;
        Settings().LightPath = String_class(writers::DEMO_CITY_LIGHT_PATH);
        Settings().World_Lighting_Type = writers::DEMO_CITY_LIGHTING_TYPE;
        Settings().Location_Lighting_Type = writers::DEMO_CITY_LIGHTING_TYPE;
        std::string error;
        ASSERT_TRUE(writers::Write_Demo_City(root.Path(), error)) << error;
        Set_Current_Kernel(&kernel);
        textures = std::make_unique<TextureManager>("Data\\Textures\\");
        storage = std::make_unique<World_Geometry_Storage>(writers::DEMO_CITY_WORLD, manager);
    }
    void TearDown() override {
        storage.reset();
        textures.reset();
        Set_Current_Kernel(previous_kernel);
        Settings().IsDay = saved.IsDay;
        Settings().SunOn = saved.SunOn;
        Settings().Multiplayer = saved.Multiplayer;
        Settings().StaticLightmapsAtStart = saved.StaticLightmapsAtStart;
        Settings().LightPath = saved.LightPath;
        Settings().World_Lighting_Type = saved.World_Lighting_Type;
        Settings().Location_Lighting_Type = saved.Location_Lighting_Type;
    }
    // Every cell of the city, loaded at once.
    std::vector<SubLocation_Space_class*> Load_Cells() {
        std::vector<SubLocation_Space_class*> cells;
        for (int c : writers::Demo_City_Cells()) {
            cells.push_back(storage->Get_Cell(c, 7));
            EXPECT_NE(cells.back(), nullptr) << c;
        }
        return cells;
    }
    Area_Space_class* House() {
        return static_cast<Area_Space_class*>(
            storage->Get_Location_Space(storage->Find_Location_Id("house"), 7));
    }
    // Runs kernel steps until the lightmap switch has ended; false when it does not end.
    bool Finish_Switch() {
        for (int step = 0; step < 50; ++step) {
            if (!kernel.Find_Execute_By_Name(LIGHTMAPS_LOADER_NAME))
                return true;
            kernel.Execute(0.02f);
        }
        return false;
    }
    // The red level (0..255) of the world lightmap texel a polygon shows at a point now: the
    // texture of its current set, at the point's coordinates through its region's transform,
    // read from the texture's file.
    int Red_Shown(const WorldPolygon& polygon, const Vector3D& at) {
        const PolygonLightmap* ref = polygon.lightmap;
        if (!ref || !ref->uv || !ref->texture) {
            ADD_FAILURE() << "polygon " << polygon.tag << " shows no lightmap";
            return -1;
        }
        Lightmap_Texture_Set& set = storage->World_Lightmaps();
        const int index = Lightmap_Texture_Set::Index_For_Set(*ref, ref->slot_choice);
        EXPECT_EQ(ref->texture, set.Entry(index).texture);
        const std::string file = root.Read_File(std::string(writers::DEMO_CITY_LIGHTMAP_FOLDER) +
                                                "/" + set.Entry(index).name);
        const int n = writers::LIGHTMAP_ATLAS_TEXELS;
        const int x = int(std::floor((ref->uv->u_axis.Dot(at) + ref->uv->u_offset) * float(n)));
        const int y = int(std::floor((ref->uv->v_axis.Dot(at) + ref->uv->v_offset) * float(n)));
        const size_t offset = 16 + 2 * (size_t(y) * size_t(n) + size_t(x));
        if (x < 0 || y < 0 || x >= n || y >= n || offset + 2 > file.size()) {
            ADD_FAILURE() << "texel " << x << " " << y << " outside " << set.Entry(index).name;
            return -1;
        }
        const uint16_t texel = uint16_t(uint8_t(file[offset]) | uint8_t(file[offset + 1]) << 8);
        return (texel >> 11) << 3;
    }

    struct Saved {
        uint8_t IsDay = Settings().IsDay, SunOn = Settings().SunOn,
                Multiplayer = Settings().Multiplayer,
                StaticLightmapsAtStart = Settings().StaticLightmapsAtStart;
        String_class LightPath = Settings().LightPath;
        int32_t World_Lighting_Type = Settings().World_Lighting_Type,
                Location_Lighting_Type = Settings().Location_Lighting_Type;
    } saved;
    test::Temp_Data_Root root;
    Base_server kernel{"kernel"};
    Base_server* previous_kernel = Current_Kernel();
    File_Manager manager{Test_Clock};
    std::unique_ptr<TextureManager> textures;
    std::unique_ptr<World_Geometry_Storage> storage;
};

TEST_F(Demo_Storage, TheCityLoadsWithItsLightmapsAndMatchesItsText) {
    World_Geometry_Storage& s = *storage;
    std::string text;
    const World_Lightmap_Block& block = s.Lightmap_Block();
    text += Format("lightmap block flags 0x%08X, lightmap flags 0x%X, usable %d\n", block.flags,
                   s.lightmap_flags, int(s.Lightmaps_Usable()));
    const std::vector<SubLocation_Space_class*> cells = Load_Cells();
    ASSERT_EQ(cells.size(), 36u);
    for (SubLocation_Space_class* cell : cells) {
        ASSERT_NE(cell, nullptr);
        const auto* g = static_cast<const Cell_Geometry_Record*>(cell->geometry);
        int lit = 0;
        for (const WorldPolygon* p : g->Block().polygon_pointers)
            lit += p->lightmap != nullptr;
        text += Format("cell %d: id 0x%08X polygons %d lit %d portals %d leaves %zu placements "
                       "%zu\n",
                       cell->Square(), cell->id, g->polygon_count, lit, g->portal_count,
                       g->Block().plane_tree.leaves.size(), g->Block().placements.size());
        if (cell->Square() == writers::DEMO_CITY_HOUSE_CELL)
            text += Abbreviated(Dump_Cell_Geometry(*g), 2);
    }
    // The world set: by day the day textures are loaded (each from its own file, not the
    // texture manager's small fallback) and the night ones are not.
    Lightmap_Texture_Set& world = s.World_Lightmaps();
    for (int i = 0; i < world.Count(); ++i) {
        const Lightmap_Texture_Entry& e = world.Entry(i);
        const Texture_Info* info = e.texture ? textures->Get_Texture_Info(e.texture) : nullptr;
        text += Format("world lightmap %d \"%s\" set %d %s\n", i, e.name.c_str(), e.set,
                       info ? Format("loaded, size 2^%d", info->log2_size).c_str() : "not loaded");
        EXPECT_EQ(e.texture != nullptr, e.set == LIGHTMAP_SET_DAY) << e.name;
    }

    for (uint32_t id = 0; id < 3; ++id) {
        const char* name = s.Get_Location_Name(id);
        text += Format("location name %u: %s\n", id, name ? name : "(none)");
    }
    for (const char* name : {"house", "House", "World", "", "nowhere"})
        text += Format("Find_Location_Id \"%s\" = %u\n", name, s.Find_Location_Id(name));
    Area_Space_class* house = House();
    ASSERT_NE(house, nullptr);
    const Location_Geometry_Record* g = s.Loaded_Geometry(house->Geometry_Index());
    ASSERT_NE(g, nullptr);
    text += Format("location %u \"%s\": geometry %u portals %d held %d\n", house->id, house->Name(),
                   house->Geometry_Index(), house->Portal_Count(), g->reference_count);
    text += Abbreviated(Dump_Location_Geometry(*g), 2);
    Location_Lightmaps* rooms = s.Loaded_Location_Lightmaps(house->Geometry_Index());
    ASSERT_NE(rooms, nullptr);
    text += Format("location lightmaps read %d scales %g %g\n", int(rooms->read),
                   double(rooms->scale[0]), double(rooms->scale[1]));
    for (int i = 0; i < rooms->set.Count(); ++i) {
        const Lightmap_Texture_Entry& e = rooms->set.Entry(i);
        const Texture_Info* info = e.texture ? textures->Get_Texture_Info(e.texture) : nullptr;
        text += Format("location lightmap %d \"%s\" set %d %s\n", i, e.name.c_str(), e.set,
                       info ? Format("loaded, size 2^%d", info->log2_size).c_str() : "not loaded");
    }
    const auto* house_lights = s.Location_Lights(house);
    text += Format("house lights %zu\n", house_lights ? house_lights->size() : size_t(0));

    text += Format("world lights %zu\n", s.World_Lights().size());
    int shown = 0;
    for (const auto& l : s.World_Lights()) {
        const auto* o = static_cast<const Omni_Light_class*>(l.get());
        if (o != Current_Sun_Light && ++shown > 2)
            continue;
        text += Format("  light at (%g, %g, %g) range %g colour %g %g %g flags 0x%04X%s\n",
                       double(o->Position.x), double(o->Position.y), double(o->Position.z),
                       double(o->Range), double(o->Red), double(o->Green), double(o->Blue),
                       o->Flags, o == Current_Sun_Light ? " (sun)" : "");
    }
    text += Format("loaded cells %d, cell loads %d\n", s.Loaded_Cell_Count(), s.Cell_Loads());
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "demo_city_storage.txt"), text);
}

// Every lit polygon's region lies inside its day texture and within one tile, no two regions
// of a texture share a tile, and the night region is one tile across in the night texture.
TEST_F(Demo_Storage, LightmapRegionsStayInTheirTexturesAndApart) {
    Load_Cells();
    Area_Space_class* house = House();
    ASSERT_NE(house, nullptr);
    const Location_Geometry_Record* room = storage->Loaded_Geometry(house->Geometry_Index());
    ASSERT_NE(room, nullptr);
    struct Owner {
        std::pmr::vector<WorldPolygon*> polygons;
        Lightmap_Texture_Set* set;
    };
    std::vector<Owner> owners;
    for (int c : writers::Demo_City_Cells())
        owners.push_back({Polygons_Of(storage->Get_Cell(c, 7)), &storage->World_Lightmaps()});
    owners.push_back({room->Block().polygon_pointers,
                      &storage->Loaded_Location_Lightmaps(house->Geometry_Index())->set});
    constexpr float tile = float(writers::LIGHTMAP_ATLAS_TILE) / writers::LIGHTMAP_ATLAS_TEXELS;
    for (size_t o = 0; o < owners.size(); ++o) {
        SCOPED_TRACE("owner " + std::to_string(o));
        std::set<std::tuple<int, int, int>> tiles;
        int lit = 0;
        for (const WorldPolygon* p : owners[o].polygons) {
            const PolygonLightmap* ref = p->lightmap;
            if (!ref)
                continue;
            ++lit;
            ASSERT_NE(ref->uv, nullptr);
            ASSERT_GE(ref->texture_slots[0], 0);
            ASSERT_LT(ref->texture_slots[1], owners[o].set->Count());
            EXPECT_EQ(owners[o].set->Entry(ref->texture_slots[0]).set, LIGHTMAP_SET_DAY);
            EXPECT_EQ(owners[o].set->Entry(ref->texture_slots[1]).set, LIGHTMAP_SET_NIGHT);
            EXPECT_EQ(ref->u_shift, writers::LIGHTMAP_ATLAS_SHIFT);
            EXPECT_EQ(ref->v_shift, 0);
            float u0 = 2, u1 = -1, v0 = 2, v1 = -1;
            for (int k = 0; k < p->vertex_count; ++k) {
                const Vector3D& at = p->vertices[k]->position;
                const float u = ref->uv->u_axis.Dot(at) + ref->uv->u_offset;
                const float v = ref->uv->v_axis.Dot(at) + ref->uv->v_offset;
                u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v),
                v1 = std::max(v1, v);
            }
            // Day region plus the night shift stay inside the texture.
            EXPECT_GE(u0, 0.0f) << p->tag;
            EXPECT_LE(u1 + float(ref->u_shift) / 256, 1.0f) << p->tag;
            EXPECT_GE(v0, 0.0f) << p->tag;
            EXPECT_LE(v1, 1.0f) << p->tag;
            EXPECT_LE(u1 - u0, tile) << p->tag;
            EXPECT_LE(v1 - v0, tile) << p->tag;
            const auto key =
                std::make_tuple(int(ref->texture_slots[0]), int(u0 / tile), int(v0 / tile));
            EXPECT_TRUE(tiles.insert(key).second) << "tile shared by polygon " << p->tag;
        }
        EXPECT_GT(lit, 0);
    }
}

// The storage's day/night change: by day the directional light is the day-only sun and the
// street lamps' light is nowhere on the streets (a pavement square under a lamp shows what a
// square far from every lamp shows); at night the sun is gone, the night-only moon has come
// and the squares show the night lightmaps, where the lamp lights the square under it; the
// next morning the lamps' light is gone again.
TEST_F(Demo_Storage, AtNightTheSunGivesWayToTheMoonAndTheStreetLampsLight) {
    SubLocation_Space_class* cell = storage->Get_Cell(32639, 7); // x -64..0, y -64..0
    ASSERT_NE(cell, nullptr);
    // A lamp stands at (-48, -5.5) on the avenue's north walkway; the walkway at (-32, -62),
    // between the office and the tower, is far from all.
    const Vector3D near_lamp(-47.5f, -5.5f, 0.15f), far_away(-32, -62, 0.15f);
    const auto lamps = writers::District_Lamps();
    ASSERT_TRUE(std::any_of(lamps.begin(), lamps.end(), [](const writers::District_Lamp& l) {
        return l.x == -48 && l.y == -5.5f;
    }));
    for (const writers::District_Lamp& l : lamps)
        ASSERT_GT(std::hypot(l.x - far_away.x, l.y - far_away.y), 16.0f);
    const WorldPolygon* lit = Ground_At(cell, near_lamp.x, near_lamp.y);
    const WorldPolygon* dark = Ground_At(cell, far_away.x, far_away.y);
    ASSERT_NE(lit, nullptr);
    ASSERT_NE(dark, nullptr);
    const writers::Light_Set_Spec sun = writers::Demo_City_Sun(), moon = writers::Demo_City_Moon();
    struct Phase {
        const char* name;
        bool day;
    };
    for (const Phase phase :
         {Phase{"first day", true}, Phase{"night", false}, Phase{"next day", true}}) {
        SCOPED_TRACE(phase.name);
        if (Settings().IsDay != uint8_t(phase.day)) {
            Settings().IsDay = phase.day ? 1 : 0;
            storage->OnDayNightChange();
            ASSERT_TRUE(Finish_Switch());
        }
        Directional_Light_class* light = storage->Sun();
        ASSERT_NE(light, nullptr);
        EXPECT_EQ((light->Flags & LIGHT_DAY_ONLY) != 0, phase.day);
        EXPECT_EQ((light->Flags & (LIGHT_NIGHT_ONLY | LIGHT_MOON)) != 0, !phase.day);
        EXPECT_FLOAT_EQ(light->Red, phase.day ? sun.red : moon.red);
        EXPECT_FLOAT_EQ(light->Blue, phase.day ? sun.blue : moon.blue);

        const int under = Red_Shown(*lit, near_lamp), apart = Red_Shown(*dark, far_away);
        EXPECT_EQ(lit->lightmap->slot_choice, phase.day ? LIGHTMAP_SET_DAY : LIGHTMAP_SET_NIGHT);
        if (phase.day)
            EXPECT_EQ(under, apart);
        else
            EXPECT_GT(under, apart + 100);
    }
}

// The larger cities the load benchmark plays: the district repeated 2 x 2 times has four times
// the cells, each loads with its lightmaps, and every cell links to its neighbours through
// their leaf portals.
TEST_F(Demo_Storage, ARepeatedCityLoadsEveryCellWithItsLightmaps) {
    storage.reset();
    constexpr int scale = 2;
    std::string error;
    ASSERT_TRUE(writers::Write_Demo_City(root.Path(), error, scale)) << error;
    storage = std::make_unique<World_Geometry_Storage>(writers::DEMO_CITY_WORLD, manager);
    const std::vector<int> cells = writers::Demo_City_Cells(scale);
    ASSERT_EQ(cells.size(), 4 * writers::Demo_City_Cells().size());
    EXPECT_EQ(storage->World_Lights().size(),
              4 * writers::District_Lamps().size() + 1u); // the lamps and the sun
    for (int c : cells) {
        SCOPED_TRACE("cell " + std::to_string(c));
        SubLocation_Space_class* cell = storage->Get_Cell(c, 7);
        ASSERT_NE(cell, nullptr);
        int lit = 0, records = 0;
        for (const WorldPolygon* p : Polygons_Of(cell))
            lit += p->lightmap != nullptr && p->lightmap->texture != nullptr;
        // Every polygon that has a lightmap record shows its lightmap, the ground of every
        // copy among them.
        for (const writers::World_Polygon_Desc& p : writers::Demo_City_Cell_Desc(c, scale).polygons)
            records += writers::Has_Lightmap_Record(p.property);
        EXPECT_EQ(lit, records);
        EXPECT_GE(lit, 9);
    }
    // Every leaf portal of every cell has its leaves on both sides once all are loaded.
    for (int c : cells) {
        const auto* g = static_cast<const Cell_Geometry_Record*>(storage->Get_Cell(c, 7)->geometry);
        for (const Leaf_Portal& p : g->Block().portals) {
            EXPECT_NE(p.leaf[0], nullptr) << c;
            EXPECT_NE(p.leaf[1], nullptr) << c;
        }
    }
    ASSERT_NE(House(), nullptr);
}

} // namespace
