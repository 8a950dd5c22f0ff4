// End to end: the game with all its wiring (Install_Engine_Services) in the main window,
// headless, on the demo folder that make_demo writes. The scene renderer made by the game
// object's step draws the city: a screenshot from the start point shows sky above and lit
// street below, and one taken after the view has moved differs from it; so on one drawing
// thread and on several.
#include "Main/engine_services.h"
#include "Main/main_window.h"
#include "main_window_run.h"

#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "people/player.h"
#include "render/render_device.h"
#include "render/scene_view.h"
#include "scene/render_all.h"
#include "support/test_support.h"
#include "sys/window.h"
#include "writers/demo_city.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef MAKE_DEMO_EXECUTABLE
#error "MAKE_DEMO_EXECUTABLE must name the demo folder tool"
#endif

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FIRST_SHOT_FRAME = 20, SECOND_SHOT_FRAME = 30, LAST_FRAME = 32;

// Mean of one channel (shift 16 red, 8 green, 0 blue) over rows [y0, y1).
double Mean(const std::vector<uint32_t>& p, int width, int y0, int y1, int shift) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < width; ++x)
            sum += double((p[size_t(y) * size_t(width) + size_t(x)] >> shift) & 255);
    return sum / double((y1 - y0) * width);
}

int Frames = 0;
bool Renderer_Made = false;
int Drawing_Threads = 0;

// Takes a screenshot at two frames, moving the view between them, then quits.
class Scene_Script : public ExecuteObject {
  public:
    Scene_Script() : ExecuteObject(10, "scene script") {}
    void Execute(float) override {
        ++Frames;
        Renderer_Made = Renderer_Made || Render_All != nullptr;
        if (const auto* device = dynamic_cast<D3DRenderDevice*>(Render_Device))
            Drawing_Threads = device->Gpu() ? device->Gpu()->Threads() : 0;
        if (Frames == FIRST_SHOT_FRAME || Frames == SECOND_SHOT_FRAME) {
            if (Render_Device)
                Render_Device->screenshot_request = 1;
        } else if (Frames == FIRST_SHOT_FRAME + 1) {
            // The player owns the view: a quarter turn of its body to the right. Without a
            // player, ten units along the view and the same turn.
            if (CHand* player = CHand::Local()) {
                const Matrix3D o = player->facing;
                player->facing = Matrix3D::From_Columns(-o.Column(1), o.Column(0), o.Column(2));
                player->fields.orientation = player->facing;
            } else {
                const Matrix3D& o = Render_Camera_Orientation;
                Render_Camera_Position += o.Column(0) * 10.0f;
                Render_Camera_Orientation =
                    Matrix3D::From_Columns(-o.Column(1), o.Column(0), o.Column(2));
            }
        } else if (Frames >= LAST_FRAME) {
            Quit_Requested = true;
        }
    }
};

void Build_Script(GameApplication&, bool) {
    new Scene_Script;
}

} // namespace

class SceneRun : public ::testing::TestWithParam<int> {}; // RenderThreads

TEST_P(SceneRun, TheGameDrawsTheDemoCityAndAMovedViewDrawsAnotherPicture) {
    test::Temp_Data_Root root;
    test::Make_Demo_Folder_With_Log(root);
    if (HasFatalFailure())
        return;
    GameSettings& s = Settings();
    s.World.Assign_Text(writers::DEMO_CITY_WORLD);
    s.LightPath.Assign_Text(writers::DEMO_CITY_LIGHT_PATH);
    s.World_Lighting_Type = writers::DEMO_CITY_LIGHTING_TYPE;
    s.Location_Lighting_Type = writers::DEMO_CITY_LIGHTING_TYPE;
    s.StaticLighting = 1;
    s.FullScreen = 0, s.Logo = 0, s.Sound = 0, s.InitialConsole = 0;
    s.ScreenWidth = WIDTH, s.ScreenHeight = HEIGHT, s.TrueColor = 1;
    s.StartTime = 12 * 3600.0f, s.TimeVelocity = 0;
    // The player stands on the street, as the demo folder's settings put it (the default start
    // height drops it 4 m, a fall that kills it once slow frames let it land before the picture).
    s.PlayerZ = 0.85f;
    s.RenderThreads = GetParam();
    Install_Engine_Services();
    Frames = 0;
    Renderer_Made = false;
    const std::string failure = test::Play_In_Main_Window("scene run", WIDTH, HEIGHT, Build_Script);
    Render_Camera_Position = Vector3D();
    Render_Camera_Orientation = Matrix3D::Identity();

    ASSERT_EQ(failure, "") << root.Read_File("engine.log");
    EXPECT_TRUE(Renderer_Made);
    EXPECT_EQ(Drawing_Threads, GetParam());
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::vector<uint32_t> first = test::Read_Tga(root.Host("Screens/screen1.tga"), w1, h1);
    const std::vector<uint32_t> second = test::Read_Tga(root.Host("Screens/screen2.tga"), w2, h2);
    ASSERT_EQ(w1, WIDTH) << root.Read_File("engine.log");
    ASSERT_EQ(h1, HEIGHT);
    ASSERT_EQ(w2, WIDTH);
    ASSERT_EQ(h2, HEIGHT);
    // The day sky above the horizon is bluer than it is red; the street below is drawn (not
    // the black of the cleared frame).
    EXPECT_GT(Mean(first, WIDTH, 0, HEIGHT / 6, 0), Mean(first, WIDTH, 0, HEIGHT / 6, 16));
    EXPECT_GT(Mean(first, WIDTH, HEIGHT * 5 / 6, HEIGHT, 8), 8.0);
    const int differing = test::Differing_Pixels(first, second);
    EXPECT_GT(differing, int(first.size()) / 10);
}

INSTANTIATE_TEST_SUITE_P(DrawingThreads, SceneRun, ::testing::Values(1, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "_threads";
                         });
