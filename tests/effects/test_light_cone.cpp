// Light cones: the patches a spot's cone lights on the polygons around it (a floor seen along
// the axis: the ellipse case; a wall the cone grazes: the open case), the fan of patches and
// the reference counts of their shared corners, the pools given back, a cone that lights
// nothing kept out of the spatial database, and the spot lights that make their cones.
#include "effects/effects_install.h"
#include "effects/light_cone.h"
#include "space/cast_fixture.h"
#include "world/light_entity.h"
#include "world/light_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace cast_test;

namespace {

const Box3D EVERYWHERE{{-1000, -1000, -1000}, {1000, 1000, 1000}};

class Light_Cones : public ::testing::Test {
  protected:
    // A floor at z = 0 (facing up), a hexagon patch at z = 0.01 about (60, 0) and a wall at x = 1
    // (facing -x) along y 90..140.
    void SetUp() override {
        floor =
            block.polygons.Add_Polygon({{-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {-20, 20, 0}});
        std::vector<Vector3D> hexagon;
        for (int i = 0; i < 6; ++i)
            hexagon.push_back({60 + 0.5f * std::cos(float(i) * MATH_PI / 3),
                               0.5f * std::sin(float(i) * MATH_PI / 3), 0.01f});
        hex = block.polygons.Add_Polygon(hexagon);
        wall = block.polygons.Add_Polygon({{1, 90, 0}, {1, 90, 10}, {1, 140, 10}, {1, 140, 0}});
        block.Finish(EVERYWHERE);
        ASSERT_TRUE(block.loaded);
        room = Make_Area(storage, 1, block, {});
        patches0 = Light_Cone_Patch_Pool().Live_Count();
        vertices0 = Light_Cone_Vertex_Pool().Live_Count();
    }
    void TearDown() override { delete room; }
    void Expect_Pools_Back() {
        EXPECT_EQ(Light_Cone_Patch_Pool().Live_Count(), patches0);
        EXPECT_EQ(Light_Cone_Vertex_Pool().Live_Count(), vertices0);
    }
    static std::vector<const LightConePatch*> Patches(const LightCone& cone) {
        std::vector<const LightConePatch*> out;
        for (const LightConePatch* p = cone.Patches(); p; p = p->next)
            out.push_back(p);
        return out;
    }

    Test_Storage storage;
    Geometry_Block block;
    Area_Space_class* room = nullptr;
    int floor = 0, hex = 0, wall = 0;
    int patches0 = 0, vertices0 = 0;
};

TEST_F(Light_Cones, a_cone_straight_down_lights_a_disc_mapped_to_the_inscribed_circle) {
    // Half angle 0.5 from 5 above the floor: the disc's radius is 5 tan 0.5; strength 0.2
    // (reach 10) keeps the brightness below the clamp.
    LightCone cone(room, {0, 0, 5}, {0, 0, -1}, 1.0f, 0.2f, 255, 200, 100);
    cone.Rebuild(room);
    const std::vector<const LightConePatch*> patches = Patches(cone);
    ASSERT_EQ(patches.size(), 1u); // the wall is out of the box, the hexagon far away
    const LightConePatch& p = *patches[0];
    ASSERT_EQ(p.count, 4);
    EXPECT_EQ(p.owner, room);
    const float r = 5 * std::tan(0.5f);
    // Every corner on the floor at the corners of the section's square.
    for (int i = 0; i < 4; ++i) {
        const Device_Vertex& v = p.vertices[i]->vertex;
        EXPECT_NEAR(std::fabs(v.x), r, 1e-3f);
        EXPECT_NEAR(std::fabs(v.y), r, 1e-3f);
        EXPECT_FLOAT_EQ(v.z, 0);
        EXPECT_EQ(p.vertices[i]->references, 1);
        // The brightness of a symmetric section is that of its ends, I = 10 x 0.2 x 5 / d^2
        // ... times 255 (here the near and far ends lie at the same distance).
        const float I = 0.2f * 10 * 5 / (25 + r * r);
        EXPECT_EQ(int(p.vertices[i]->brightness), int(255 * I));
        // The texture maps the disc onto the circle inscribed in the texture: the square's
        // corners at 0 and 1.
        const Vector3D X(v.x, v.y, v.z);
        const float u = p.u0 + X.Dot(p.u_axis), w = p.v0 + X.Dot(p.v_axis);
        EXPECT_NEAR(std::fabs(u - 0.5f), 0.5f, 1e-4f);
        EXPECT_NEAR(std::fabs(w - 0.5f), 0.5f, 1e-4f);
    }
    EXPECT_NEAR(p.u0 + p.u_axis.Dot({0, 0, 0}), 0.5f, 1e-5f);
    // The cone stands at its patches' box.
    EXPECT_FALSE(cone.Flags() & SENT_INACTIVE);
    EXPECT_NEAR(cone.Sphere().radius, r * std::sqrt(2.0f), 1e-3f);
    cone.ReleasePatches();
    EXPECT_EQ(cone.Patches(), nullptr);
    Expect_Pools_Back();
}

TEST_F(Light_Cones, six_corners_make_two_patches_that_share_two_corners) {
    // Straight down over the hexagon, wide enough that the hexagon lies inside the section.
    LightCone cone(room, {60, 0, 2}, {0, 0, -1}, 1.4f, 1.0f, 255, 255, 255);
    cone.Rebuild(room);
    std::vector<const LightConePatch*> on_hexagon;
    for (const LightConePatch* p : Patches(cone))
        if (std::fabs(p->vertices[0]->vertex.z - 0.01f) < 1e-4f)
            on_hexagon.push_back(p);
    ASSERT_EQ(on_hexagon.size(), 2u);
    // The fan: corners 0-4, then 0, 4, 5 (the later patch is at the head of the list).
    const LightConePatch& first = *on_hexagon[1];
    const LightConePatch& second = *on_hexagon[0];
    EXPECT_EQ(first.count, 5);
    EXPECT_EQ(second.count, 3);
    EXPECT_EQ(second.vertices[0], first.vertices[0]);
    EXPECT_EQ(second.vertices[1], first.vertices[4]);
    EXPECT_EQ(first.vertices[0]->references, 2);
    EXPECT_EQ(first.vertices[4]->references, 2);
    EXPECT_EQ(first.vertices[1]->references, 1);
    EXPECT_EQ(second.vertices[2]->references, 1);
    // Both carry the polygon's mapping.
    EXPECT_EQ(first.u0, second.u0);
    EXPECT_EQ(first.v_axis, second.v_axis);
    // A rebuild gives every corner back before it takes new ones; deleting the cone too.
    const int live = Light_Cone_Vertex_Pool().Live_Count();
    cone.Rebuild(room);
    EXPECT_EQ(Light_Cone_Vertex_Pool().Live_Count(), live);
    cone.ReleasePatches();
    Expect_Pools_Back();
}

TEST_F(Light_Cones, a_cone_that_grazes_a_wall_lights_a_wedge_along_it) {
    const Vector3D apex(0, 95, 2);
    const Vector3D axis = Vector3D(0.1f, 1, 0).Normalized();
    LightCone cone(room, apex, axis, 0.6f, 0.1f, 255, 255, 255); // reach 5
    cone.Rebuild(room);
    std::vector<const LightConePatch*> on_wall;
    for (const LightConePatch* p : Patches(cone))
        if (std::fabs(p->vertices[0]->vertex.x - 1) < 1e-4f)
            on_wall.push_back(p);
    ASSERT_FALSE(on_wall.empty());
    const Vector3D foot(1, 95, 2);
    float nearest = 1e9f, farthest = -1e9f;
    int bright_near = 0, bright_far = 0;
    for (const LightConePatch* p : on_wall)
        for (int i = 0; i < p->count; ++i) {
            const Device_Vertex& v = p->vertices[i]->vertex;
            EXPECT_NEAR(v.x, 1, 1e-4f);
            // Limited to the reach from the foot point along the wall.
            EXPECT_LE(v.y, foot.y + 5 + 1e-3f);
            if (v.y < nearest)
                nearest = v.y, bright_near = p->vertices[i]->brightness;
            if (v.y > farthest)
                farthest = v.y, bright_far = p->vertices[i]->brightness;
        }
    EXPECT_LT(nearest, farthest);
    // Bright towards the lamp, dark where the far plane cuts the wedge.
    EXPECT_GT(bright_near, bright_far);
    EXPECT_LE(bright_far, 2);
    cone.ReleasePatches();
    Expect_Pools_Back();
}

TEST_F(Light_Cones, a_cone_behind_every_plane_lights_nothing_and_leaves_the_database) {
    // Below the floor, pointing down, beyond the wall's reach: every plane faces away.
    LightCone cone(room, {0, 0, -3}, {0, 0, -1}, 1.0f, 1.0f, 255, 255, 255);
    cone.Rebuild(room);
    EXPECT_EQ(cone.Patch_Count(), 0);
    EXPECT_TRUE(cone.Flags() & SENT_INACTIVE);
    // A cone that had patches leaves the database when a rebuild finds none.
    LightCone moving(room, {0, 0, 5}, {0, 0, -1}, 1.0f, 0.2f, 255, 255, 255);
    moving.Rebuild(room);
    ASSERT_GT(moving.Patch_Count(), 0);
    EXPECT_FALSE(moving.Flags() & SENT_INACTIVE);
    moving.Set({0, 0, -3}, {0, 0, -1}, 1.0f, 0.2f, 255, 255, 255);
    moving.Rebuild(room);
    EXPECT_EQ(moving.Patch_Count(), 0);
    EXPECT_TRUE(moving.Flags() & SENT_INACTIVE);
    // ... and comes back when it lights something again.
    moving.Set({0, 0, 5}, {0, 0, -1}, 1.0f, 0.2f, 255, 255, 255);
    moving.Rebuild(room);
    EXPECT_GT(moving.Patch_Count(), 0);
    EXPECT_FALSE(moving.Flags() & SENT_INACTIVE);
    EXPECT_LT(moving.Sphere().radius, 10);
    moving.ReleasePatches();
    Expect_Pools_Back();
}

TEST_F(Light_Cones, a_spot_light_with_a_visible_beam_makes_its_cone_and_takes_it_along) {
    Install_Light_Entities();
    Install_Effects();
    {
        Spot_Light_class plain({0, 0, 5}, room, nullptr, 255, 255, 255, 10, LIGHT_ALWAYS_ON, false);
        plain.Direction = {0, 0, -1};
        plain.Set_Sphere(Sphere3D({0, 0, 5}, 10));
        EXPECT_EQ(Light_Cone_Patch_Pool().Live_Count(), patches0);
    }
    {
        Spot_Light_class lamp({0, 0, 5}, room, nullptr, 255, 255, 255, 4,
                              LIGHT_ALWAYS_ON | LIGHT_VISIBLE_BEAM, false);
        lamp.Direction = {0, 0, -1};
        lamp.Set_Cone_Angle(0.5f);
        lamp.Set_Sphere(Sphere3D({0, 0, 5}, 4));
        const int lit = Light_Cone_Patch_Pool().Live_Count() - patches0;
        EXPECT_EQ(lit, 1); // the floor under it
        // A move rebuilds the cone at the new place (over the hexagon and the floor).
        lamp.Set_Sphere(Sphere3D({60, 0, 2}, 4));
        EXPECT_GE(Light_Cone_Patch_Pool().Live_Count() - patches0, 2);
    }
    Expect_Pools_Back();
}

} // namespace
