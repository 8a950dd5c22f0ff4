// The collision test layers over the rigid-step tests' floor (height 0 over x, y in 0..64):
// the box sweep and its contact, the box test's 100-frame cycle, the collision map's pixels and
// file, and the moving test entities.
#include "devtools/collision_tests.h"

#include "physics/test_rigid_step_fixture.h"
#include "render/scene_view.h"
#include "world/light_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

class Collision_Tests : public steptest::Step_World {
  protected:
    void SetUp() override {
        Step_World::SetUp();
        saved_space = Render_Camera_Space;
        Render_Camera_Space = world.get();
        saved_x = Settings().PlayerX;
        saved_y = Settings().PlayerY;
    }
    void TearDown() override {
        Render_Camera_Space = saved_space;
        Settings().PlayerX = saved_x;
        Settings().PlayerY = saved_y;
        Step_World::TearDown();
    }
    Space_class* saved_space = nullptr;
    float saved_x = 0, saved_y = 0;
};

TEST(Box_Axes, ADirectionMakesOrthonormalRows) {
    const Matrix3D m = Box_Axes_From({1, 0.3f, 0});
    const Vector3D a = m.Row(0), b = m.Row(1), c = m.Row(2);
    EXPECT_NEAR(a.Length(), 1, 1e-6f);
    EXPECT_NEAR(b.Length(), 1, 1e-6f);
    EXPECT_NEAR(c.Length(), 1, 1e-6f);
    EXPECT_NEAR(a.Dot(b), 0, 1e-6f);
    EXPECT_NEAR(a.Dot(c), 0, 1e-6f);
    EXPECT_NEAR(a.y / a.x, 0.3f, 1e-6f);
    // (-d.z, 0, d.x): for a horizontal direction the second axis is (0, 0, x).
    EXPECT_NEAR(b.z, 1, 1e-6f);
}

TEST_F(Collision_Tests, TheSweepFindsTheFloorAndItsContactPoint) {
    const OrientedBox3D box{{10, 20, 1}, {0.5f, 0.5f, 0.5f}, Matrix3D::Identity()};
    float t = -1;
    Vector3D contact;
    // Falling by 2: the bottom (z 0.5) meets the floor a quarter of the way.
    EXPECT_EQ(Test_Box_World_Sweep(box, {0, 0, -2}, 1.0f, &t, &contact), 0);
    EXPECT_NEAR(t, 0.25f, 1e-4f);
    EXPECT_NEAR(contact.x, 10, 1e-4f);
    EXPECT_NEAR(contact.y, 20, 1e-4f);
    EXPECT_NEAR(contact.z, 0, 1e-4f);
    // The query box: the box's bounds grown by 2.
    EXPECT_NEAR(Box_Test.query_box.min.x, 7.5f, 1e-5f);
    EXPECT_NEAR(Box_Test.query_box.max.z, 3.5f, 1e-5f);
    // Rising: no contact, the earliest time left at 1e20.
    EXPECT_EQ(Test_Box_World_Sweep(box, {0, 0, 2}, 1.0f, &t, nullptr), 1);
    EXPECT_EQ(t, 1e20f);
    // The plane sweep: the largest time at which the box meets a polygon's plane.
    EXPECT_NEAR(Test_Box_Plane_Sweep(box, {0, 0, -2}), 0.25f, 1e-4f);
    EXPECT_EQ(Test_Box_Plane_Sweep(box, {0, 0, 2}), 0.0f);
}

TEST_F(Collision_Tests, TheBoxTestRestartsItsSweepEveryHundredFrames) {
    Box_Test = Box_Test_State();
    auto* test = new Test_BBox_Collision_class; // the kernel deletes it
    EXPECT_EQ(Box_Test.a.center.x, 44.0f);
    EXPECT_EQ(Box_Test.b.half_extents.y, 0.4f);
    test->Execute(0.01f);
    EXPECT_EQ(Box_Test.state, 12);
    EXPECT_EQ(Box_Test.countdown, 100);
    EXPECT_EQ(Box_Test.b.center.x, -164.6f);
    EXPECT_NEAR(Box_Test.line_start.y, -130.0f + 15.0f, 0.31f);
    for (int i = 0; i < 100; ++i)
        test->Execute(0.01f);
    // Far from the floor: it moved back by the motion every frame, and starts again.
    EXPECT_FALSE(Box_Test.collided);
    EXPECT_EQ(Box_Test.state, 10);
    EXPECT_NEAR(Box_Test.b.center.x, -164.6f - 400.0f, 1e-2f);
    // In contact the cycle goes on all the same: B over the floor moving down.
    test->Execute(0.01f);
    Box_Test.b.center = Vector3D(10, 10, 1);
    Box_Test.motion = Vector3D(0, 0, 2);
    for (int i = 0; i < 100; ++i)
        test->Execute(0.01f);
    EXPECT_TRUE(Box_Test.collided);
    EXPECT_NEAR(Box_Test.contact.z, 0, 1e-3f);
    EXPECT_EQ(Box_Test.state, 10);
}

TEST_F(Collision_Tests, TheCollisionMapShowsTheFloorGreyAndMissesRedOrBlue) {
    Settings().PlayerX = 500;
    Settings().PlayerY = 500;
    std::vector<uint32_t> pixels(size_t(COLLISION_MAP_SIZE) * COLLISION_MAP_SIZE);
    Collision_Map_Pixels(world.get(), pixels.data());
    auto at = [&](int i, int j) { return pixels[size_t(j) * COLLISION_MAP_SIZE + size_t(i)]; };
    // Column i, row j: x = 2.5 i, y = 2.5 j. The floor at z 0 is hit half way: grey 127.
    EXPECT_EQ(at(1, 1), 0x7f7f7fu);
    EXPECT_EQ(at(25, 1), 0x7f7f7fu);
    EXPECT_EQ(at(40, 40), 0x0000ffu) << "a miss inside the middle rectangle";
    EXPECT_EQ(at(150, 1), 0x0000ffu);
    EXPECT_EQ(at(160, 1), 0xff0000u) << "x 400 lies outside the rectangle";
    EXPECT_EQ(at(399, 399), 0xff0000u);
    EXPECT_EQ(at(1, 100), 0xff0000u) << "y 250 lies outside the rectangle";
    // Without a space every pixel is a miss.
    Collision_Map_Pixels(nullptr, pixels.data());
    EXPECT_EQ(at(1, 1), 0x0000ffu);

    ASSERT_TRUE(Write_Collision_Map());
    const std::string bytes = root.Read_File(COLLISION_MAP_FILE);
    ASSERT_EQ(bytes.size(), 18u + 400u * 400u * 3u);
    EXPECT_EQ(uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8, 400);
    EXPECT_EQ(uint8_t(bytes[14]) | uint8_t(bytes[15]) << 8, 400);
}

TEST_F(Collision_Tests, TheTestEntitiesSwingTurnAndCountTheirPhase) {
    CModel* crate = Crate();
    (void)crate;
    root.Write_File("data/models/swing.tkm", writers::Tkm_Bytes(writers::Crate_Model()));
    auto* swing =
        new Test_Oscillating_Entity("swing.tkm", "swing", world.get(), {20, 20, 1}, {1, 0, 0});
    ASSERT_NE(swing->light, nullptr);
    EXPECT_EQ(swing->light->Red, 255.0f);
    EXPECT_EQ(swing->light->Blue, 255.0f);
    EXPECT_EQ(swing->light->Range, 40.0f);
    EXPECT_EQ(swing->voice, nullptr) << "no sound device";
    Oscillating_Horn_Counter = 0;
    float farthest = 0;
    for (int i = 0; i < 200; ++i) {
        swing->Execute(0.1f);
        farthest = std::max(farthest, swing->fields.position.x - 20.0f);
    }
    // About the anchor: x'' = -0.1 (x - anchor), from a speed of 1: an amplitude of sqrt(10).
    EXPECT_NEAR(farthest, std::sqrt(10.0f), 0.25f);
    EXPECT_NEAR(swing->light->Position.x, swing->fields.position.x, 1e-5f);
    EXPECT_EQ(Oscillating_Horn_Counter, 200 % 64);

    auto* turn = new Test_Rotating_Entity("swing.tkm", "turn", world.get(), {30, 30, 1}, 2.0f);
    for (int i = 0; i < 5; ++i)
        turn->Execute(0.1f);
    EXPECT_NEAR(turn->angle, 1.0f, 1e-5f);
    const Vector3D forward = turn->fields.orientation.Column(0);
    EXPECT_NEAR(std::atan2(forward.y, forward.x), 1.0f, 1e-4f);

    auto* phase = new Test_Phase_Entity("swing.tkm", "phase", world.get());
    for (int i = 0; i < 100; ++i)
        phase->Execute(1.0f);
    EXPECT_NEAR(phase->phase, 2.0f, 1e-3f);
    EXPECT_EQ(phase->Draw_Order(), 3);
}

} // namespace
