// The laser sight's dot: its alpha and size by where the beam meets the wall, no dot without
// a hit, the same square from frame to frame, and a dot shown once per placement.
#include "effects/laser_spot.h"

#include "render/render_device.h"
#include "space/cast_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cast_test;

namespace {

const Box3D EVERYWHERE{{-1000, -1000, -1000}, {1000, 1000, 1000}};

class Laser_Spots : public ::testing::Test {
  protected:
    void SetUp() override {
        // A wall at x = 10 facing the caster at the origin.
        block.polygons.Add_Polygon({{10, -5, -5}, {10, -5, 5}, {10, 5, 5}, {10, 5, -5}});
        block.Finish(EVERYWHERE);
        ASSERT_TRUE(block.loaded);
        room = Make_Area(storage, 1, block, {});
        caster = std::make_unique<Test_Body>(nullptr, room, Vector3D(0, 0, 0));
    }
    void TearDown() override {
        caster.reset();
        delete room;
    }
    Test_Storage storage;
    Geometry_Block block;
    Area_Space_class* room = nullptr;
    std::unique_ptr<Test_Body> caster;
};

TEST_F(Laser_Spots, the_dot_fades_and_grows_along_the_beam) {
    CLaserSpot spot(room);
    struct Case {
        float length, intensity;
        bool placed;
        float alpha;
    };
    // The wall at 10: half way along a beam of 20, at its very end for 10.001, beyond it for 5;
    // a strong sight near the muzzle is clamped to 1.
    for (const Case& c :
         {Case{20, 1, true, 0.5f}, Case{20, 0.6f, true, 0.3f}, Case{10.001f, 1, true, 0.0f},
          Case{5, 1, false, 0}, Case{100, 3, true, 1}}) {
        SCOPED_TRACE(c.length);
        const bool placed =
            spot.Place(caster.get(), {0, 0, 0}, {1, 0, 0}, c.length, 1, c.intensity);
        EXPECT_EQ(placed, c.placed);
        EXPECT_EQ(spot.Placed(), c.placed);
        if (!c.placed)
            continue;
        EXPECT_NEAR(spot.Alpha(), c.alpha, 1e-3f);
        // 0.01 at one metre, a third of that more every further metre.
        const float s = ((10 - 1) * 0.3333f + 1) * 0.01f;
        EXPECT_NEAR(spot.Radius(), s * 1.4142137f, 1e-4f);
        EXPECT_NEAR(spot.Center().x, 10 - 0.001f, 1e-4f);
        EXPECT_NEAR(spot.Normal().x, -1, 1e-5f);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR((spot.Corner(i) - spot.Center()).Length(), s / 2 * 1.4142137f, 1e-4f);
    }
    // A hit right at the muzzle shows the intensity itself, at most 1.
    CLaserSpot near_spot(room);
    ASSERT_TRUE(near_spot.Place(caster.get(), {9.9f, 0, 0}, {1, 0, 0}, 1000, 1, 0.7f));
    EXPECT_NEAR(near_spot.Alpha(), 0.7f, 1e-3f);
}

TEST_F(Laser_Spots, the_dot_keeps_its_square_and_shows_once_per_placement) {
    CLaserSpot spot(room);
    ASSERT_TRUE(spot.Place(caster.get(), {0, 1, 0}, {1, 0, 0}, 20, 1, 1));
    const Vector3D first = spot.Corner(0);
    ASSERT_TRUE(spot.Place(caster.get(), {0, 1, 0}, {1, 0, 0}, 20, 1, 1));
    EXPECT_EQ(spot.Corner(0), first); // no random turn
    RenderDevice device;
    RenderDevice* saved = Render_Device;
    Render_Device = &device;
    spot.Draw();
    EXPECT_FALSE(spot.Placed()); // drawn once, then it waits for the next placement
    spot.Draw();
    Render_Device = saved;
}

} // namespace
