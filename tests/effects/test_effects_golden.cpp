// The effects in the demo street, drawn by the scene renderer headless at 160x120 from the
// street's golden pose: a lamp's light cone on the road at night, and an explosion's frame
// (its fireball layers, its glowing spot on the road and its sprite) by day. Each picture is
// compared exactly with its golden image (tests/effects/golden/*.tga; UPDATE_GOLDEN=1 writes
// them).
#include "effects/effects_textures.h"
#include "effects/explosion.h"
#include "effects/light_cone.h"
#include "render/render_golden.h"
#include "scene/scene_city.h"
#include "space/world_space.h"
#include "sys/random.h"
#include "writers/demo_effects.h"
#include "writers/texture_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace scene_test;

namespace {

constexpr int WIDTH = 160, HEIGHT = 120;

std::filesystem::path Effects_Golden_Dir() {
    return std::filesystem::path(__FILE__).parent_path() / "golden";
}

TEST(Effects_Golden, a_lamps_light_cone_on_the_road_at_night) {
    test::Temp_Data_Root root;
    Scene_City city(root.Path(), WIDTH, HEIGHT, 1, {}, effects_test::Write_Spot_Texture);
    city.renderer->OnRenderInit(); // the spot texture, written after the renderer's first look
    const Vector3D ground = Street_Point(9, 1.5f);
    LightCone cone(city.storage->Root_Space(), {ground.x, ground.y, 5.9f}, {0, 0, -1}, 1.2f, 0.4f,
                   255, 200, 120);
    cone.Rebuild(city.storage->Root_Space());
    ASSERT_GT(cone.Patch_Count(), 0);
    city.Frame(STREET_NIGHT);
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
