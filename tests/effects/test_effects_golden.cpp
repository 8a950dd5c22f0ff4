// The effects in the demo district, drawn by the scene renderer headless at 160x120 from the
// district's fixed poses: the light cone of the avenue's street lamp on the pavement at night
// ("lamp_night"), and an explosion's frame (its fireball layers, its glowing spot
// on the road and its sprite) by day ("street_day"). Each picture is compared exactly with its
// golden image (tests/effects/golden/*.tga; UPDATE_GOLDEN=1 writes them).
#include "effects/effects_textures.h"
#include "effects/explosion.h"
#include "effects/light_cone.h"
#include "render/render_golden.h"
#include "scene/scene_city.h"
#include "space/world_space.h"
#include "sys/random.h"
#include "writers/demo_district.h"
#include "writers/demo_effects.h"
#include "writers/texture_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

using namespace scene_test;

namespace {

constexpr int WIDTH = 160, HEIGHT = 120;

std::filesystem::path Effects_Golden_Dir() {
    return std::filesystem::path(__FILE__).parent_path() / "golden";
}

// The district's street lamp nearest the ground point that a pose looks at.
writers::District_Lamp Lamp_In_View(const Pose& pose) {
    const Vector3D forward = Pose_Orientation(pose.heading, pose.pitch).Column(0);
    const Vector3D at =
        pose.eye + forward * ((writers::DISTRICT_WALKWAY_Z - pose.eye.z) / forward.z);
    writers::District_Lamp nearest = writers::District_Lamps().front();
    for (const writers::District_Lamp& l : writers::District_Lamps())
        if (std::hypot(l.x - at.x, l.y - at.y) < std::hypot(nearest.x - at.x, nearest.y - at.y))
            nearest = l;
    return nearest;
}

TEST(Effects_Golden, a_street_lamps_light_cone_on_the_pavement_at_night) {
    test::Temp_Data_Root root;
    Scene_City city(root.Path(), WIDTH, HEIGHT, 1, {}, effects_test::Write_Spot_Texture);
    city.renderer->OnRenderInit(); // the spot texture, written after the renderer's first look
    // The cone of the demo lamp's spot (its node under the lamp's head), as the running game's
    // beam makes it: the full cone angle, a strength of range x 0.05.
    ASSERT_NE(writers::Find_District_Pose("lamp_night"), nullptr);
    const Pose pose = District_Pose("lamp_night");
    const writers::District_Lamp lamp = Lamp_In_View(pose);
    ASSERT_EQ(writers::District_Surface_At(lamp.x, lamp.y), writers::SURFACE_WALKWAY);
    const std::array<float, 3> head = writers::Demo_Lamp_With_Cone_Model().nodes.back().position;
    LightCone cone(city.storage->Root_Space(),
                   {lamp.x + head[0], lamp.y + head[1], writers::DISTRICT_WALKWAY_Z + head[2]},
                   {0, 0, -1}, writers::DEMO_LAMP_SPOT_CONE, writers::DEMO_LAMP_SPOT_RANGE * 0.05f,
                   255, 200, 120);
    cone.Rebuild(city.storage->Root_Space());
    ASSERT_GT(cone.Patch_Count(), 0);
    city.Frame(pose);
    const gpu_test::Image image = gpu_test::Read_Color(*city.device->Gpu());
    city.End_Frame();
    render_test::Expect_Render_Golden(image, "light_cone_night", Effects_Golden_Dir());
}

TEST(Effects_Golden, an_explosion_in_the_street) {
    test::Temp_Data_Root root;
    Scene_City city(root.Path(), WIDTH, HEIGHT, 1, {}, [](const std::string& r) {
        std::string error;
        ASSERT_TRUE(writers::Write_Demo_Effects(r, error)) << error;
    });
    Model_Services_Scope models;
    Random_Seed(2024);
    auto pattern = std::make_unique<CExplosionPattern>();
    ASSERT_FALSE(pattern->mesh.faces.empty());
    const Vector3D at = Street_Point(10, 0);
    CExplosion* explosion =
        Explode_At({at.x, at.y, 0.8f}, 6, nullptr, nullptr, city.storage->Root_Space());
    ASSERT_NE(explosion, nullptr);
    EXPECT_GE(explosion->Surface_Count(), 1); // the road under it
    // 0.1 s in: the smoke layer at a third of its time, the spot on the road, the sprite's
    // second frame.
    for (int i = 0; i < 2; ++i)
        explosion->Execute(0.05f);
    city.Frame(STREET_DAY);
    const gpu_test::Image image = gpu_test::Read_Color(*city.device->Gpu());
    city.End_Frame();
    render_test::Expect_Render_Golden(image, "explosion_frame", Effects_Golden_Dir());
    EXPECT_EQ(explosion->Sprite_Frame(), 1);
    EXPECT_TRUE(explosion->Layer_Active(1));
    EXPECT_FALSE(explosion->Layer_Active(2));
}

} // namespace
