// The day/night lightmap switch: texture sets change, coordinates move by the night shift over
// several frames, the old world set is released, and a second switch neither starts while one
// runs nor shifts twice.
#include "lightmap_fixture.h"

#include "core/file.h"
#include "kernel/base_server.h"
#include "space/polygon_light.h"
#include "world/lightmap.h"
#include "world/lightmap_switch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using fixture::Counting_Textures;
using fixture::Lit;
using fixture::Polygons;
using writers::Lightmap_Polygon_Spec;

// A world of two cells (12 world textures: even ones by day, odd ones by night) and one
// location with its own day and night texture.
struct Switch_World : Lightmap_Switch_World {
    Lightmap_Texture_Set world_set;
    Polygons cells[2] = {Polygons({3, 3, 3}, 1 << 16), Polygons({3, 3}, 2 << 16)};
    Polygons location{{3, 4}, 1};
    Location_Lightmaps location_lightmaps;
    bool running = false;
    int loads = 0;
    Lightmap_Options options;

    Switch_World() {
        std::vector<uint8_t> set_bytes;
        for (int i = 0; i < 12; ++i)
            set_bytes.push_back(uint8_t(i % 2));
        world_set.Build(set_bytes, "lm_world_%d.mt");
        // Cell records: day 0/2/4..., night 1/3/...; the last polygon has no night map.
        const std::vector<std::vector<Lightmap_Polygon_Spec>> records = {
            {Lit(0, 1, 3), Lit(2, 3, 3), Lit(10, 11, 3)}, {Lit(0, 1, 3), Lit(4, -1, 3)}};
        for (int c = 0; c < 2; ++c) {
            const auto bytes = writers::Cell_Lightmap_Bytes(records[size_t(c)], true, 0);
            FileClass file("cell", FILE_READ, bytes.data(), int(bytes.size()));
            World_Lightmap_Block block;
            std::string error;
            EXPECT_TRUE(Read_Cell_Lightmaps(cells[c].pointers.data(), cells[c].Count(), c, file,
                                            block, world_set, options, error))
                << error;
        }
        writers::Location_Lightmap_Spec spec;
        spec.set_bytes = {0, 1};
        spec.polygon_count = 2;
        spec.polygons = {Lit(0, 1, 3), Lit(0, 1, 4)};
        const auto bytes = writers::Location_Lightmap_Bytes(&spec, false);
        FileClass file("location", FILE_READ, bytes.data(), int(bytes.size()));
        std::string error;
        EXPECT_TRUE(Read_Location_Lightmaps(location.pointers.data(), 2, 3, file, -1, false,
                                            location_lightmaps, options, error))
            << error;
    }
    ~Switch_World() override {
        for (Polygons& c : cells)
            world_set.Release_Polygons(c.pointers.data(), c.Count());
        location_lightmaps.set.Release_Polygons(location.pointers.data(), location.Count());
    }

    bool Lightmaps_Usable() override { return true; }
    bool Switch_Running() override { return running; }
    void Set_Switch_Running(bool on) override { running = on; }
    void Load_All_Locations() override { ++loads; }
    std::vector<Lit_Geometry> Loaded_Locations() override {
        return {{location.pointers.data(), location.Count(), &location_lightmaps.set}};
    }
    std::vector<Lit_Geometry> Loaded_Cells() override {
        return {{cells[0].pointers.data(), cells[0].Count(), nullptr},
                {cells[1].pointers.data(), cells[1].Count(), nullptr}};
    }
    Lightmap_Texture_Set& World_Set() override { return world_set; }
    Lightmap_Options Options() override { return options; }
};

std::string World_Name(int i) {
    return "lm_world_" + std::to_string(i) + ".mt";
}

class Lightmap_Switch : public ::testing::Test {
  protected:
    Lightmap_Switch() : previous(Current_Kernel()) { Set_Current_Kernel(&kernel); }
    ~Lightmap_Switch() override { Set_Current_Kernel(previous); }
    // Runs kernel steps until the loader is gone (at most `limit`); the steps it took.
    int Run_Until_Done(int limit = 20) {
        for (int step = 1; step <= limit; ++step) {
            kernel.Execute(0.02f);
            if (!kernel.Find_Execute_By_Name(LIGHTMAPS_LOADER_NAME))
                return step;
        }
        return -1;
    }
    Counting_Textures textures;
    Base_server kernel{"kernel"};
    Base_server* previous;
};

TEST_F(Lightmap_Switch, ToNightOverSeveralFramesAndBack) {
    Switch_World world;
    WorldPolygon& lit = world.cells[0].polygons[0];      // day 0, night 1
    WorldPolygon& day_only = world.cells[1].polygons[1]; // day 4, no night map
    WorldPolygon& inside = world.location.polygons[0];
    ASSERT_TRUE(lit.lightmap && day_only.lightmap && inside.lightmap);
    EXPECT_EQ(lit.lightmap->texture, textures.Texture(World_Name(0)));
    EXPECT_EQ(inside.lightmap->texture, textures.Texture("lm_3_0.mt"));
    const float u = lit.lightmap->uv->u_offset, v = lit.lightmap->uv->v_offset;

    ASSERT_TRUE(Start_Lightmap_Switch(world, false));
    EXPECT_TRUE(world.running);
    EXPECT_EQ(world.loads, 1);
    EXPECT_FALSE(Start_Lightmap_Switch(world, false)); // one switch at a time

    kernel.Execute(0.02f); // frame 1
    // The location switched at once; the old world set is gone before the new one loads.
    EXPECT_EQ(inside.lightmap->texture, textures.Texture("lm_3_1.mt"));
    EXPECT_EQ(textures.Refs("lm_3_0.mt"), 0);
    for (int i : {0, 2, 4, 10})
        EXPECT_EQ(textures.Refs(World_Name(i)), 0) << i;
    EXPECT_EQ(lit.lightmap->texture, nullptr);
    EXPECT_FLOAT_EQ(lit.lightmap->uv->u_offset, u + 64 / 256.0f);
    EXPECT_FLOAT_EQ(lit.lightmap->uv->v_offset, v + 32 / 256.0f);
    EXPECT_FLOAT_EQ(day_only.lightmap->uv->u_offset, u + 64 / 256.0f);

    kernel.Execute(0.02f); // entries 0-9
    EXPECT_EQ(textures.Refs(World_Name(1)), 1);
    EXPECT_EQ(textures.Refs(World_Name(3)), 1);
    EXPECT_EQ(textures.Refs(World_Name(5)), 0); // no polygon shows it
    EXPECT_EQ(textures.Refs(World_Name(11)), 0);
    kernel.Execute(0.02f); // entries 10-11
    EXPECT_EQ(textures.Refs(World_Name(11)), 1);
    EXPECT_EQ(lit.lightmap->texture, nullptr); // assigned in the frame after loading
    EXPECT_GE(Run_Until_Done(), 1);
    EXPECT_FALSE(world.running);
    EXPECT_EQ(lit.lightmap->texture, textures.Texture(World_Name(1)));
    EXPECT_EQ(day_only.lightmap->texture, nullptr);
    EXPECT_EQ(world.world_set.Entry(1).use_count, 1);

    // Night again: no second shift.
    ASSERT_TRUE(Start_Lightmap_Switch(world, false));
    EXPECT_GE(Run_Until_Done(), 1);
    EXPECT_FLOAT_EQ(lit.lightmap->uv->u_offset, u + 64 / 256.0f);
    EXPECT_EQ(lit.lightmap->texture, textures.Texture(World_Name(1)));

    // Back to day: the night set goes, coordinates return.
    ASSERT_TRUE(Start_Lightmap_Switch(world, true));
    EXPECT_GE(Run_Until_Done(), 1);
    EXPECT_FLOAT_EQ(lit.lightmap->uv->u_offset, u);
    EXPECT_FLOAT_EQ(day_only.lightmap->uv->u_offset, u);
    EXPECT_EQ(lit.lightmap->texture, textures.Texture(World_Name(0)));
    EXPECT_EQ(day_only.lightmap->texture, textures.Texture(World_Name(4)));
    EXPECT_EQ(inside.lightmap->texture, textures.Texture("lm_3_0.mt"));
    for (int i : {1, 3, 11})
        EXPECT_EQ(textures.Refs(World_Name(i)), 0) << i;
    EXPECT_EQ(textures.Refs("lm_3_1.mt"), 0);
}

} // namespace
