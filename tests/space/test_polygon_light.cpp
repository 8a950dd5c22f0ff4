// Polygon light sampling: the light table from vertex colours and dynamic lights, lightmap
// records, and texel reads of a real texture (colour and see-through tests).
#include "core/settings.h"
#include "render/device_texture.h"
#include "space/polygon_light.h"
#include "space/segment_cast.h"
#include "writers/geometry_writer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using writers::Geometry_Fixture;

class Light_Table : public ::testing::Test {
  protected:
    void SetUp() override { Settings().StaticLighting = 1; }
    void TearDown() override { Settings().StaticLighting = 0; }
};

TEST_F(Light_Table, VertexColoursByDayAndNight) {
    Geometry_Fixture g;
    g.Add_Polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    WorldPolygon& p = g.polygons[0];
    p.vertex_colors[0] = 0x0000FFFF; // white by day, black by night
    p.vertex_colors[1] = 0xF8000000; // black by day, red by night
    p.vertex_colors[2] = 0x001F07E0; // green by day, blue by night
    const uint32_t* t = Make_Polygon_Light_Table(&p, true, 1, 0, true);
    EXPECT_EQ(t[0], 0xFFF6FAF6u);
    EXPECT_EQ(t[1], 0xFF000000u);
    EXPECT_EQ(t[2], 0xFF00FA00u);
    EXPECT_EQ(t[3], 0u) << "entries past the vertices stay 0";
    t = Make_Polygon_Light_Table(&p, false, 0, 1, false);
    EXPECT_EQ(t[1], 0xFFF70000u); // (248 x 65280) >> 16
    EXPECT_EQ(t[2], 0xFF0000F7u);
    t = Make_Polygon_Light_Table(&p, false, -1, 1, false);
    EXPECT_EQ(t[0], 0u);
    Settings().StaticLighting = 0;
    t = Make_Polygon_Light_Table(&p, false, -1, 1, false);
    for (int i = 0; i < LIGHT_TABLE_SIZE; ++i)
        ASSERT_EQ(t[i], 0xFFFFFFFFu);
}

TEST_F(Light_Table, DynamicLightsAddAndSaturate) {
    Geometry_Fixture g;
    g.Add_Polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    WorldPolygon& p = g.polygons[0];
    p.vertex_colors = nullptr;
    PolygonLightmap lightmap;
    PolygonLightmap::Init(&lightmap, 77);
    EXPECT_EQ(lightmap.slot_choice, 255);
    EXPECT_EQ(lightmap.texture_slots[1], -1);
    const Polygon_Light_Source red{2.0f, 100, 0, 10};
    const float intensities[] = {1.0f, 0.5f, 0.0f};
    Polygon_Light_Link skipped{intensities, LIGHT_LINK_SKIP, nullptr, &red};
    Polygon_Light_Link shaded{intensities, LIGHT_LINK_SHADED, &skipped, &red};
    Polygon_Light_Link plain{intensities, 0, &shaded, &red};
    lightmap.lights = &plain;
    p.lightmap = &lightmap;
    const uint32_t* t = Make_Polygon_Light_Table(&p, false, 1, 0, true);
    // Vertex 0: 200 + trunc(199.2) red (saturated), 20 + 19 blue; vertex 1: 100 + 99, 10 + 9.
    EXPECT_EQ(t[0], 0xFFFF0027u);
    EXPECT_EQ(t[1], 0xFFC70013u);
    EXPECT_EQ(t[2], 0xFF000000u);
    // With both levels 0 the shaded link is skipped.
    t = Make_Polygon_Light_Table(&p, false, 0, 0, true);
    EXPECT_EQ(t[1], 0xFF64000Au);
    // Clear returns the block and frees the second one.
    const int blocks = Lightmap_Blocks.count;
    lightmap.block = Lightmap_Blocks.Take();
    lightmap.second_block = Memory_New(64);
    PolygonLightmap::Clear(&lightmap);
    EXPECT_EQ(Lightmap_Blocks.count, blocks);
    EXPECT_EQ(lightmap.key, 0xFFFFFFFFu);
    EXPECT_EQ(lightmap.block, nullptr);
}

// A texture manager over the software device with textures whose top level the tests fill.
class Texels : public ::testing::Test {
  protected:
    void SetUp() override {
        gpu::Device_Config config;
        config.width = 64;
        config.height = 64;
        config.texture_memory = 1u << 20;
        device = gpu::Create_Software_Device(config);
        manager = std::make_unique<D3DTextureManager>("Data\\Textures\\", 8000000, device.get());
    }
    void TearDown() override {
        for (Texture_class* t : made)
            manager->Release_Texture(t);
        manager.reset();
    }
    // A texture of the format and shape, top level log2 size 3, texel (x, y) = f(x, y).
    template <class F> Texture_class* Make(int format, int shape, F f) {
        Texture_class* t = manager->Create_Texture(0, format, shape, 3, 1);
        made.push_back(t);
        void** table = manager->Lock_Texture(t, 0);
        const int w = Texture_Shape_Width(shape, 3), h = Texture_Shape_Height(shape, 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                static_cast<uint16_t*>(table[3])[x + y * w] = f(x, y);
        manager->Unlock_Texture(t, false, true);
        return t;
    }
    std::unique_ptr<gpu::Device> device;
    std::unique_ptr<D3DTextureManager> manager;
    std::vector<Texture_class*> made;
};

TEST_F(Texels, ColourOfEachFormat) {
    float c[4];
    Texture_class* rgb =
        Make(0, 0, [](int x, int y) { return uint16_t(x == 2 && y == 5 ? 0xF81F : 0); });
    Texel_Color_At(c, 2.5f / 8, 5.5f / 8, rgb);
    EXPECT_EQ(c[0], 248);
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(c[2], 248);
    EXPECT_EQ(c[3], -1);
    Texture_class* argb = Make(1, 0, [](int, int) { return uint16_t(0x8000 | 0x03E0); });
    Texel_Color_At(c, 0.1f, 0.1f, argb);
    EXPECT_EQ(c[1], 248);
    EXPECT_EQ(c[3], 128);
    Texture_class* a4 = Make(2, 0, [](int, int) { return uint16_t(0xF123); });
    Texel_Color_At(c, 0.1f, 0.1f, a4);
    EXPECT_EQ(c[0], 4);
    EXPECT_EQ(c[1], 8);
    EXPECT_EQ(c[2], 12);
    EXPECT_EQ(c[3], 60);
    // Shape 1 (width half the height, 4 x 8): v close to 1 reads the last row.
    Texture_class* tall = Make(0, 1, [](int x, int y) { return uint16_t(y << 8 | x); });
    uint16_t texel;
    uint8_t format;
    ASSERT_TRUE(Read_Top_Texel(tall, 0.99f, 0.9999f, false, false, texel, format));
    EXPECT_EQ(texel, 7 << 8 | 3);
    EXPECT_EQ(Texel_Color_At(c, 0.5f, 0.5f, nullptr)[0], 0);
}

TEST_F(Texels, SeeThroughTests) {
    // ARGB1555 with the alpha bit clear in the left half.
    Texture_class* t = Make(1, 0, [](int x, int) { return uint16_t(x < 4 ? 0x7FFF : 0xFFFF); });
    EXPECT_TRUE(Texel_Is_Clear(0.1f, 0.5f, t, false, 0));
    EXPECT_FALSE(Texel_Is_Clear(0.1f, 0.5f, t, true, 0)) << "inverted";
    EXPECT_FALSE(Texel_Is_Clear(0.9f, 0.5f, t, false, 0));
    EXPECT_TRUE(Texel_Is_Clear(0.9f, 0.5f, t, true, 0));
    EXPECT_TRUE(Texel_Is_Clear(0.9f, 0.5f, nullptr, false, 0)) << "no texture";
    // A segment through a clear texel of a textured polygon passes with mask 0x1.
    Geometry_Fixture g;
    g.Add_Polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 0, 1);
    g.Set_Mapping(0, {1, 0, 0}, 0, {0, 1, 0}, 0);
    Texture_class* table[] = {nullptr, t};
    World_Textures = {table, 2};
    EXPECT_EQ(World_Polygon_Texture(g.polygons[0]), t);
    EXPECT_EQ(Segment_Polygon_Hit(&g.polygons[0], {0.1f, 0.5f, 1}, {0.1f, 0.5f, -1}, 1), 2.0f);
    EXPECT_EQ(Segment_Polygon_Hit(&g.polygons[0], {0.1f, 0.5f, 1}, {0.1f, 0.5f, -1}, 0), 0.5f);
    EXPECT_EQ(Segment_Polygon_Hit(&g.polygons[0], {0.9f, 0.5f, 1}, {0.9f, 0.5f, -1}, 1), 0.5f);
    World_Textures = {};
    // Mirrored u at 0.75 reads x = w / 2 - 1 of the mirrored half.
    Texture_class* column =
        Make(1, 0, [](int x, int) { return uint16_t(x == 3 ? 0x7FFF : 0xFFFF); });
    EXPECT_TRUE(Texel_Is_Clear(0.75f, 0.5f, column, false, WPOLY_MIRROR_U));
    EXPECT_FALSE(Texel_Is_Clear(0.75f, 0.5f, column, false, 0));
}

} // namespace
