// The demo city drawn by the scene renderer from fixed poses, headless at 320x240: the street
// by day, the same street at night (the night light set and lightmaps), and through the house's
// door portal into the interior. Each picture is compared exactly with its golden image
// (tests/scene/golden/*.tga) and each frame's walks (cells, links, polygons, portals and the
// span buffer's statistics) with committed text (tests/scene/golden/*.txt).
#include "scene_city.h"

#include "render/render_golden.h"
#include "render/span_buffer.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace scene_test;

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;

std::filesystem::path Scene_Golden_Dir() {
    return std::filesystem::path(__FILE__).parent_path() / "golden";
}

struct City_Case {
    const char* name;
    Pose pose;
};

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
    const std::string walks = Format_Walk_Statistics(city.renderer->Walks());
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
