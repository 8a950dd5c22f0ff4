// The demo city drawn by the scene renderer from fixed poses, headless at 320x240: the street
// by day, the same street at night (the night light set and lightmaps), through the house's
// door portal into the interior, and from the free camera high over the street. Each picture
// is compared exactly with its golden image (tests/scene/golden/*.tga) and each frame's walks
// (cells, links, polygons, portals and the span buffer's statistics) and halos (the world's
// lights, street lamps and the sun, judged against the depth buffer) with committed text
// (tests/scene/golden/*.txt).
#include "scene_city.h"

#include "camera/camera_free.h"
#include "render/render_golden.h"
#include "render/span_buffer.h"
#include "space/world_space.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace scene_test;

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
// The free camera 30 units over the avenue's pavement, looking west along it and down.
const Vector3D FREE_CAMERA_ABOVE_EYE(40, -30, 30);
const Vector3D FREE_CAMERA_ABOVE_VIEW(-1, 0.25f, -0.6f);

struct City_Case {
    const char* name;
    Pose pose;
};

// The frame's flare points, one line each: the light (its place in the world's light list),
// where it stands on the screen, its depth and its halo visibility after the frame.
std::string Halo_Text(const Scene_City& city) {
    const auto& lights = city.storage->World_Lights();
    std::string text;
    for (const Scene_Flare_Point& f : city.renderer->Flare_Points()) {
        int index = -1;
        for (size_t i = 0; i < lights.size(); ++i)
            if (lights[i].get() == f.light)
                index = int(i);
        text += test::Format("Halo of world light %d at %.1f %.1f depth %.4f visibility %.2f\n",
                             index, f.x, f.y, f.depth, city.renderer->Halo_Visibility(f.light));
    }
    return text;
}

class Scene_City_Test : public ::testing::TestWithParam<City_Case> {
  protected:
    test::Temp_Data_Root root;
};

} // namespace

TEST_P(Scene_City_Test, FrameMatchesItsPictureAndWalks) {
    const City_Case& c = GetParam();
    Scene_City city(root.Path(), WIDTH, HEIGHT);
    city.Frame(c.pose);
    const gpu_test::Image image = gpu_test::Read_Color(*city.device->Gpu());
    const std::string walks = Format_Walk_Statistics(city.renderer->Walks()) + Halo_Text(city);
    city.End_Frame();
    render_test::Expect_Render_Golden(image, std::string("scene_") + c.name, Scene_Golden_Dir());
    test::Expect_Text_Golden(
        test::Golden_Text_Path(__FILE__, std::string("scene_") + c.name + ".txt"), walks);
}

INSTANTIATE_TEST_SUITE_P(Poses, Scene_City_Test,
                         ::testing::Values(City_Case{"street_day", STREET_DAY},
                                           City_Case{"street_night", STREET_NIGHT},
                                           City_Case{"house_door", HOUSE_DOOR}),
                         [](const auto& info) { return std::string(info.param.name); });

// The free camera high over the street, looking down along the avenue: the walk starts in the
// cell under it (its contents lie far below) and goes on through the links into the cells it
// looks across, so the picture shows the streets and not the sky alone.
TEST(SceneCityFromAbove, TheFreeCameraHighOverTheStreetSeesTheStreet) {
    test::Temp_Data_Root root;
    Scene_City city(root.Path(), WIDTH, HEIGHT);
    auto camera = std::make_unique<CameraFree>();
    camera->position = FREE_CAMERA_ABOVE_EYE;
    camera->look_point = FREE_CAMERA_ABOVE_EYE + FREE_CAMERA_ABOVE_VIEW.Normalized();
    for (int frame = 0; frame < 2; ++frame) { // the first frame is not drawn
        camera->Execute(0.02f);
        city.Frame_Of_Published_View(12);
        if (frame == 0)
            city.End_Frame();
    }
    ASSERT_EQ(Render_Camera_Space, static_cast<Space_class*>(city.storage->Root_Space()));
    EXPECT_EQ(Render_Camera_Position, FREE_CAMERA_ABOVE_EYE);
    // The published view is not mirrored: forward x left = up.
    const Matrix3D& o = Render_Camera_Orientation;
    EXPECT_GT(o.Column(0).Cross(o.Column(1)).Dot(o.Column(2)), 0.0f);
    const gpu_test::Image image = gpu_test::Read_Color(*city.device->Gpu());
    const std::vector<Scene_Walk_Statistics>& walks = city.renderer->Walks();
    ASSERT_FALSE(walks.empty());
    EXPECT_EQ(walks.front().start_cells, 1);
    EXPECT_GT(walks.front().cells_visible, 1);
    EXPECT_GT(walks.front().polygons_drawn, 0);
    const std::string text = Format_Walk_Statistics(walks);
    city.End_Frame();
    camera.reset();
    render_test::Expect_Render_Golden(image, "scene_street_above", Scene_Golden_Dir());
    test::Expect_Text_Golden(test::Golden_Text_Path(__FILE__, "scene_street_above.txt"), text);
}
