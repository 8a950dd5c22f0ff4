// The dynamic light manager: which polygons get records and of what kind, the mappings and
// texture sizes it makes, the texels, the pools, and the release paths that keep records from
// outliving their light or their polygon.
#include "dynamic_light_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dlfix;

namespace {

TEST(DynamicLightSize, SideOfTheTexelCounts) {
    struct Case {
        int w, h, side;
    } cases[] = {{6, 2000, 256}, {10, 10, 8}, {80, 20, 64}, {256, 0, 256}, {255, 0, 128},
                 {0, 255, 128},  {15, 15, 8}, {16, 1, 16},  {0, 0, 8},     {33, 2, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(Dynamic_Lightmap_Side(c.w, c.h), c.side);
        const uint8_t code = Dynamic_Lightmap_Square_Code(c.side);
        EXPECT_EQ(Dynamic_Lightmap_Width(code), c.side);
        EXPECT_EQ(Dynamic_Lightmap_Height(code), c.side);
    }
}

// Polygons of given extents in a location, lit from one unit above their middle: the mapping's
// texture size, and texel centres that lie on the polygon's plane inside its bounds.
TEST(DynamicLightMapping, TextureSizeFollowsTheExtentAndTexelsCoverThePolygon) {
    struct Case {
        float w, h;
        int side;
    } cases[] = {{3, 1000, 256}, {5, 5, 8}, {40, 10, 64}, {10, 40, 64}};
    Settings_Guard settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        Manager m;
        auto floor = Floor(-c.w / 2, -c.h / 2, c.w, c.h, 1);
        m.scene->visits.push_back({&floor->polygon, {}});
        Lamp lamp({0, 0, 1}, 1000);
        m.manager.Update_Light(lamp.element, 1);
        ASSERT_EQ(lamp.Records(), 1);
        const Dynamic_Lightmap_Record* r = lamp.element.dynamic_records;
        EXPECT_TRUE(r->flags & DLR_TEXELS_PENDING);
        EXPECT_FALSE(r->flags & (DLR_VERTEX_ONLY | DLR_PER_FRAME));
        const Dynamic_Lightmap_Mapping* map = floor->polygon.lightmap->dynamic_mapping;
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(Dynamic_Lightmap_Width(map->size_code), c.side);
        EXPECT_EQ(Dynamic_Lightmap_Height(map->size_code), c.side);
        // Corner texels sample half a texel inside the bounds, on the plane.
        const int s = c.side;
        const Vector3D first = map->origin + map->first_step;
        const Vector3D last =
            map->origin + map->first_step * float(s) + map->second_step * float(s - 1);
        const float half_x = c.w / s / 2, half_y = c.h / s / 2;
        EXPECT_NEAR(first.z, 0, 1e-4);
        EXPECT_NEAR(last.z, 0, 1e-4);
        EXPECT_NEAR(std::fmin(first.x, last.x), -c.w / 2 + half_x, 1e-3);
        EXPECT_NEAR(std::fmax(first.x, last.x), c.w / 2 - half_x, 1e-3);
        EXPECT_NEAR(std::fmin(first.y, last.y), -c.h / 2 + half_y, 1e-3);
        EXPECT_NEAR(std::fmax(first.y, last.y), c.h / 2 - half_y, 1e-3);
        // Texture coordinates run 0..1 across the polygon.
        for (const WorldVertex& v : floor->vertices) {
            const float u = map->u_offset + map->u_gradient.Dot(v.position);
            const float t = map->v_offset + map->v_gradient.Dot(v.position);
            EXPECT_TRUE(std::fabs(u) < 1e-4 || std::fabs(u - 1) < 1e-4) << u;
            EXPECT_TRUE(std::fabs(t) < 1e-4 || std::fabs(t - 1) < 1e-4) << t;
        }
    }
}

// Effective intensity below 0.01 makes nothing; with element flag 0x2 the element intensity is
// applied when drawn, so it does not count here.
TEST(DynamicLightUpdate, WeakLightsMakeNoRecords) {
    struct Case {
        float intensity;
        uint32_t flags;
        bool records;
    } cases[] = {{1e-7f, 0, false},
                 {0.0f, 0, false},
                 {std::nanf(""), 0, false},
                 {1e-7f, DYNAMIC_ELEMENT_INTENSITY_WHEN_DRAWN, true},
                 {1.0f, 0, true}};
    Settings_Guard settings;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.intensity << " flags " << c.flags);
        Lit_Floor f;
        Manager& m = f.m;
        Lamp& lamp = f.lamp;
        lamp.element.intensity = c.intensity;
        lamp.element.light_flags = c.flags;
        m.manager.Update_Light(lamp.element, 1);
        EXPECT_EQ(lamp.Records() > 0, c.records);
        EXPECT_EQ(m.manager.Record_Count(), lamp.Records());
    }
}

// A black light (intensity64 0) and a switched-off manager make nothing either.
TEST(DynamicLightUpdate, BlackLightAndManagingOffMakeNoRecords) {
    Settings_Guard settings;
    Manager m;
    auto floor = Floor(-2, -2, 4, 4, 1);
    m.scene->visits.push_back({&floor->polygon, {}});
    Lamp black({0, 0, 1}, 50, false, 0, 0, 0);
    m.manager.Update_Light(black.element, 1);
    EXPECT_EQ(black.Records(), 0);
    Lamp lit({0, 0, 1}, 50);
    Settings().DynamicLightManagingOn = 0;
    m.manager.Update_Light(lit.element, 1);
    EXPECT_EQ(lit.Records(), 0);
    EXPECT_EQ(m.scene->queries, 0);
}

// Outdoors (the world root space) a light gives vertex colours only: no mapping, no texels.
TEST(DynamicLightUpdate, OutdoorsGivesVertexColoursOnly) {
    Settings_Guard settings;
    Manager m;
    m.scene->light_space = &m.scene->world_root;
    auto floor = Floor(-2, -2, 4, 4, 1);
    m.scene->visits.push_back({&floor->polygon, {}});
    Lamp lamp({0, 0, 1}, 50);
    m.manager.Update_Light(lamp.element, 1);
    ASSERT_EQ(lamp.Records(), 1);
    const Dynamic_Lightmap_Record* r = lamp.element.dynamic_records;
    EXPECT_TRUE(r->flags & DLR_VERTEX_ONLY);
    EXPECT_FALSE(r->flags & (DLR_TEXELS_PENDING | DLR_DARK));
    EXPECT_EQ(floor->polygon.lightmap->dynamic_mapping, nullptr);
    ASSERT_EQ(r->vertex_colors.size(), 4u);
    for (uint32_t c : r->vertex_colors) {
        EXPECT_EQ(c >> 24, 0xFFu);
        EXPECT_GT(c & 0xFF, 0u);
    }
}

// Vertex colours: grey when the light is white, black where the shadow ray is blocked; a dark
// vertex-only record is released at once; a dark textured one stays, flagged dark.
TEST(DynamicLightUpdate, ShadowedPolygonsAreDark) {
    Settings_Guard settings;
    struct Case {
        bool outdoors;
        int records;
    } cases[] = {{true, 0}, {false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outdoors);
        Manager m;
        if (c.outdoors)
            m.scene->light_space = &m.scene->world_root;
        m.scene->blocked = true;
        auto floor = Floor(-2, -2, 4, 4, 1);
        m.scene->visits.push_back({&floor->polygon, {}});
        Lamp lamp({0, 0, 1}, 50);
        m.manager.Update_Light(lamp.element, 1);
        EXPECT_EQ(lamp.Records(), c.records);
        EXPECT_EQ(m.manager.Record_Count(), c.records);
        if (c.records) {
            EXPECT_TRUE(lamp.element.dynamic_records->flags & DLR_DARK);
        }
        EXPECT_EQ(m.scene->segments, 4);
    }
}

// A polygon that the portal query reaches twice is lit once; polygons reached through the
// same portal transform share one cache entry, and the light is moved into their space.
TEST(DynamicLightUpdate, PolygonReachedTwiceIsLitOnce) {
    Settings_Guard settings;
    Manager m;
    auto floor = Floor(98, -2, 4, 4, 1);
    auto other = Floor(98, 4, 4, 4, 2);
    View_Transform through;
    through.position = {100, 0, 0};
    m.scene->visits.push_back({&floor->polygon, through});
    m.scene->visits.push_back({&floor->polygon, {}});
    m.scene->visits.push_back({&other->polygon, through});
    Lamp lamp({0, 0, 1}, 50);
    m.manager.Update_Light(lamp.element, 1);
    EXPECT_EQ(Polygon_Records(floor->polygon), 1);
    EXPECT_EQ(Polygon_Records(other->polygon), 1);
    EXPECT_EQ(lamp.Records(), 2);
    ASSERT_EQ(lamp.element.portal_transforms.size(), 1u);
    EXPECT_EQ(floor->polygon.lightmap->dynamic_records->transform_index, 0);
    // Lit from (100, 0, 1): the near corner of the floor is brighter than the far one.
    const auto& colours = floor->polygon.lightmap->dynamic_records->vertex_colors;
    EXPECT_GT(colours[0] & 0xFF, 0u);
    // The next update starts over.
    m.manager.Update_Light(lamp.element, 1);
    EXPECT_EQ(lamp.Records(), 2);
    EXPECT_EQ(m.manager.Record_Count(), 2);
}

// Two lights on one polygon: each has its record, the polygon's first record is flagged, and
// releasing one light leaves the other's record first.
TEST(DynamicLightPool, TwoLightsShareAPolygonList) {
    Settings_Guard settings;
    Manager m;
    auto floor = Floor(-2, -2, 4, 4, 1);
    m.scene->visits.push_back({&floor->polygon, {}});
    Lamp a({0, 0, 1}, 50), b({1, 0, 1}, 50);
    m.manager.Update_Light(a.element, 1);
    m.manager.Update_Light(b.element, 1);
    ASSERT_EQ(Polygon_Records(floor->polygon), 2);
    const Dynamic_Lightmap_Record* first = floor->polygon.lightmap->dynamic_records;
    EXPECT_EQ(first->element, &b.element);
    EXPECT_TRUE(first->flags & DLR_FIRST);
    EXPECT_FALSE(first->polygon_next->flags & DLR_FIRST);
    m.manager.Update_Light(b.element, 2);
    ASSERT_EQ(Polygon_Records(floor->polygon), 1);
    EXPECT_EQ(floor->polygon.lightmap->dynamic_records->element, &a.element);
    EXPECT_TRUE(floor->polygon.lightmap->dynamic_records->flags & DLR_FIRST);
}

// Mode 0 updates only near the camera and marks the light; mode 1 clears the mark.
TEST(DynamicLightUpdate, PerFrameUpdatesNeedTheCameraNear) {
    Settings_Guard settings;
    struct Case {
        std::optional<Vector3D> camera;
        bool records;
    } cases[] = {{Vector3D{150, 0, 1}, false}, {Vector3D{50, 0, 1}, true}, {std::nullopt, false}};
    for (const Case& c : cases) {
        Lit_Floor f;
        Manager& m = f.m;
        Lamp& lamp = f.lamp;
        m.manager.Update_Light(lamp.element, 1);
        ASSERT_EQ(lamp.Records(), 1);
        m.scene->camera = c.camera;
        m.manager.Update_Light(lamp.element, 0);
        EXPECT_EQ(lamp.Records(), c.records ? 1 : 0);
        EXPECT_EQ(m.manager.Record_Count(), lamp.Records());
        EXPECT_EQ((lamp.light->Flags & LIGHT_NEAR_CAMERA) != 0, c.records);
        if (c.records) {
            EXPECT_TRUE(lamp.element.dynamic_records->flags & DLR_PER_FRAME);
            m.manager.Update_Light(lamp.element, 1);
            EXPECT_FALSE(lamp.light->Flags & LIGHT_NEAR_CAMERA);
        }
    }
}

// Texels: the renderer's call makes the texture once; all-zero texels make the record
// vertex-only without a texture; the setting off answers "disabled".
TEST(DynamicLightTexels, ComputedOnceIntoATexture) {
    Settings_Guard settings;
    Texel_Textures textures;
    Manager m;
    auto floor = Floor(-2, -2, 4, 4, 1);
    m.scene->visits.push_back({&floor->polygon, {}});
    Lamp lamp({0, 0, 1}, 5);
    lamp.element.light_flags = DYNAMIC_ELEMENT_GREY;
    m.manager.Update_Light(lamp.element, 1);
    Dynamic_Lightmap_Record* r = lamp.element.dynamic_records;
    ASSERT_NE(r, nullptr);
    m.manager.current_record = r;
    m.manager.current_polygon = &floor->polygon;
    const Dynamic_Texels t = m.manager.Compute_Texels();
    ASSERT_NE(t.texture, nullptr);
    EXPECT_FALSE(r->flags & (DLR_TEXELS_PENDING | DLR_VERTEX_ONLY));
    EXPECT_TRUE(r->flags & DLR_GREY);
    EXPECT_EQ(textures.created, 1);
    // 4 x 4 units: 8 x 8 texels; grey texels have red = blue = green / 2, brightest at the
    // middle under the lamp.
    const std::vector<uint16_t>& texels = textures.texels[t.texture];
    auto at = [&](int row, int column) { return texels[size_t(row * 8 + column)]; };
    for (uint16_t v : texels)
        EXPECT_TRUE((v >> 11) == (v & 0x1F) && ((v >> 5) & 0x3F) >> 1 == (v & 0x1F)) << v;
    EXPECT_GT((at(3, 3) >> 5) & 0x3F, (at(0, 0) >> 5) & 0x3F);
    Settings().DynamicLightmaps = 0;
    EXPECT_TRUE(m.manager.Compute_Texels().disabled);
}

TEST(DynamicLightTexels, AllZeroTexelsMakeNoTexture) {
    Settings_Guard settings;
    Texel_Textures textures;
    Manager m;
    m.scene->blocked = true;
    auto floor = Floor(-2, -2, 4, 4, 1);
    m.scene->visits.push_back({&floor->polygon, {}});
    Lamp lamp({0, 0, 1}, 50);
    m.manager.Update_Light(lamp.element, 1);
    Dynamic_Lightmap_Record* r = lamp.element.dynamic_records;
    ASSERT_NE(r, nullptr);
    m.manager.current_record = r;
    m.manager.current_polygon = &floor->polygon;
    EXPECT_EQ(m.manager.Compute_Texels().texture, nullptr);
    EXPECT_TRUE(r->flags & DLR_VERTEX_ONLY);
    EXPECT_EQ(r->texture, nullptr);
    EXPECT_EQ(textures.created, 0);
}

// Released textured records go to the pool of their size code and give their texture to the
// next record of that size; another size gets a texture of its own.
TEST(DynamicLightPool, TexturesAreReusedBySizeCode) {
    Settings_Guard settings;
    Texel_Textures textures;
    Manager m;
    auto small = Floor(-2, -2, 4, 4, 1);   // 8 x 8
    auto large = Floor(-8, -8, 16, 16, 2); // 32 x 32
    Lamp lamp({0, 0, 1}, 50);
    auto draw = [&](WorldPolygon& p) {
        m.scene->visits = {{&p, {}}};
        m.manager.Update_Light(lamp.element, 1);
        m.manager.current_record = lamp.element.dynamic_records;
        m.manager.current_polygon = &p;
        return m.manager.Compute_Texels().texture;
    };
    Texture_class* first = draw(small->polygon);
    ASSERT_NE(first, nullptr);
    const uint8_t code = small->polygon.lightmap->dynamic_mapping->size_code;
    m.manager.Update_Light(lamp.element, 2);
    EXPECT_EQ(m.manager.Pooled_Count(code), 1);
    EXPECT_EQ(m.manager.Record_Count(), 0);
    EXPECT_EQ(draw(small->polygon), first);
    EXPECT_EQ(textures.created, 1);
    EXPECT_EQ(m.manager.Pooled_Count(code), 0);
    Texture_class* other = draw(large->polygon);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(textures.created, 2);
    EXPECT_EQ(m.manager.Pooled_Count(code), 1); // the small one went back when the light moved
    EXPECT_EQ(textures.released, 0);
}

// Records never outlive their polygon's lightmap reference or their light.
TEST(DynamicLightRelease, ReferenceOrLightGoingReleasesRecords) {
    Settings_Guard settings;
    Lit_Floor f;
    Manager& m = f.m;
    Lamp& lamp = f.lamp;
    Test_Polygon* floor = f.floor.get();
    m.manager.Update_Light(lamp.element, 1);
    ASSERT_EQ(m.manager.Record_Count(), 1);
    // The polygon's geometry goes: its lightmap reference is given back to its set.
    m.scene->set.Release_Polygon(floor->polygon);
    EXPECT_EQ(m.manager.Record_Count(), 0);
    EXPECT_EQ(lamp.element.dynamic_records, nullptr);
    EXPECT_EQ(m.scene->set.Live_References(), 0);

    auto element = std::make_unique<anim::Dynamic_Light_Record>(255, 255, 255, 50);
    element->attached_light = static_cast<Light_class*>(lamp.light.get());
    m.manager.Update_Light(*element, 1);
    ASSERT_EQ(Polygon_Records(floor->polygon), 1);
    element.reset();
    EXPECT_EQ(Polygon_Records(floor->polygon), 0);
    EXPECT_EQ(m.manager.Record_Count(), 0);
}

TEST(DynamicLightRelease, StorageReleaseCallGivesBackPolygonRecords) {
    Settings_Guard settings;
    Manager m;
    auto a = Floor(-2, -2, 4, 4, 1), b = Floor(2, -2, 4, 4, 2);
    m.scene->visits = {{&a->polygon, {}}, {&b->polygon, {}}};
    Lamp lamp({0, 0, 1}, 50);
    m.manager.Update_Light(lamp.element, 1);
    ASSERT_EQ(lamp.Records(), 2);
    WorldPolygon* polygons[] = {&a->polygon, nullptr};
    Release_Dynamic_Light_Polygons(polygons, 2);
    EXPECT_EQ(Polygon_Records(a->polygon), 0);
    EXPECT_EQ(Polygon_Records(b->polygon), 1);
    EXPECT_EQ(lamp.Records(), 1);
}

// Polygons with a skip flag (portals and the rest of 0x1148a0) get nothing.
TEST(DynamicLightUpdate, SkippedPolygonFlags) {
    Settings_Guard settings;
    for (uint32_t flag : {0x20u, 0x80u, 0x800u, 0x4000u, 0x100000u}) {
        SCOPED_TRACE(flag);
        Manager m;
        auto floor = Floor(-2, -2, 4, 4, 1);
        floor->polygon.flags |= flag;
        m.scene->visits.push_back({&floor->polygon, {}});
        Lamp lamp({0, 0, 1}, 50);
        m.manager.Update_Light(lamp.element, 1);
        EXPECT_EQ(lamp.Records(), 0);
        EXPECT_EQ(floor->polygon.lightmap, nullptr);
    }
}

// A spot light lights only inside its cone.
TEST(DynamicLightUpdate, SpotConeLimitsVertexColours) {
    Settings_Guard settings;
    Manager m;
    m.scene->light_space = &m.scene->world_root;
    auto floor = Floor(-2, -2, 10, 4, 1); // corners at x = -2 and x = 8
    m.scene->visits.push_back({&floor->polygon, {}});
    Lamp lamp({0, 0, 1}, 500, true);
    auto* spot = static_cast<Spot_Light_class*>(lamp.light.get());
    spot->Direction = Vector3D{1, 0, -0.2f}.Normalized();
    spot->Set_Cone_Angle(0.5f);
    m.manager.Update_Light(lamp.element, 1);
    ASSERT_EQ(lamp.Records(), 1);
    const auto& c = lamp.element.dynamic_records->vertex_colors;
    EXPECT_EQ(c[0] & 0xFFFFFF, 0u); // behind the lamp
    EXPECT_EQ(c[3] & 0xFFFFFF, 0u);
    EXPECT_NE(c[1] & 0xFFFFFF, 0u); // ahead, within the cone
}

} // namespace
