// The scene renderer's frame logic: the lighting phases of the time of day, the frames it draws
// around a flip of the day flag and while paused, the far distance and its settling, the fog
// range of multi-pass polygons and the published view distances.
#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "render/d3d_render_device.h"
#include "render/scene_view.h"
#include "scene/render_all.h"
#include "scene/scene_pass.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr float SUNRISE = 6 * 3600.0f, SUNSET = 20 * 3600.0f;

bool Device_Exists() {
    return true;
}

// A kernel that draws, the renderer in it, and the clock settings it reads.
struct Clock_Scene {
    struct Saved {
        float time = Settings().StartTime, sunrise = Settings().SunRise, sunset = Settings().SunSet,
              far_plane = Settings().FarPlane;
        uint8_t day = Settings().IsDay;
    } saved;
    Base_server kernel{"clock"};
    Base_server* previous = Current_Kernel();
    std::unique_ptr<Render_All_class> renderer;

    explicit Clock_Scene(float hours) {
        kernel.Hooks().render_device_exists = Device_Exists;
        Set_Current_Kernel(&kernel);
        Settings().SunRise = SUNRISE, Settings().SunSet = SUNSET;
        Settings().StartTime = hours * 3600.0f;
        renderer = std::make_unique<Render_All_class>();
    }
    ~Clock_Scene() {
        renderer.reset();
        Set_Current_Kernel(previous);
        Main_Menu_Open = false;
        Render_Camera_Velocity = Vector3D();
        Settings().StartTime = saved.time, Settings().SunRise = saved.sunrise;
        Settings().SunSet = saved.sunset, Settings().FarPlane = saved.far_plane;
        Settings().IsDay = saved.day;
    }
    // One kernel frame at a time of day; true when the renderer drew in it.
    bool Frame(float hours, float dt = 0.02f) {
        Settings().StartTime = hours * 3600.0f;
        const int before = renderer->Frames_Drawn();
        kernel.Execute(dt);
        kernel.Draw();
        return renderer->Frames_Drawn() > before;
    }
};

} // namespace

TEST(RenderAll, LightingPhasesFollowTheTimeOfDay) {
    struct Row {
        float hours;
        bool day;
        int phase;
        float day_weight, night_weight, brightness;
    };
    // Sunrise 6:00, sunset 20:00: the transitions run from an hour before to an hour after.
    const Row table[] = {
        {3.0f, false, 0, 0, 1, 1},
        {5.0f, false, 1, 0, 1, 1},
        {5.5f, false, 1, 0.25f, 0.75f, 0.75f},
        {6.0f, true, 1, 0.5f, 0.5f, 0.5f},
        {6.5f, true, 1, 0.75f, 0.25f, 0.75f},
        {7.0f, true, 2, 1, 0, 1},
        {12.0f, true, 2, 1, 0, 1},
        {19.5f, true, 3, 0.75f, 0.25f, 0.75f},
        {20.0f, false, 3, 0.5f, 0.5f, 0.5f},
        {20.5f, false, 3, 0.25f, 0.75f, 0.75f},
        {21.0f, false, 0, 0, 1, 1},
        {23.9f, false, 0, 0, 1, 1},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.hours);
        const Scene_Lighting l = Scene_Lighting_At(r.hours * 3600.0f, SUNRISE, SUNSET);
        EXPECT_EQ(l.day, r.day);
        EXPECT_EQ(l.phase, r.phase);
        EXPECT_FLOAT_EQ(l.day_weight, r.day_weight);
        EXPECT_FLOAT_EQ(l.night_weight, r.night_weight);
        EXPECT_FLOAT_EQ(l.brightness, r.brightness);
    }
}

TEST(RenderAll, TheFlipFrameIsNotDrawn) {
    Clock_Scene scene(12);
    // The first frame sees day where the constructor assumed night: not drawn.
    EXPECT_FALSE(scene.Frame(12));
    EXPECT_FALSE(scene.renderer->First_Frame());
    EXPECT_TRUE(scene.Frame(12));
    EXPECT_TRUE(scene.Frame(19.9f));
    // Sunset: the frame of the flip is not drawn, the next one is.
    EXPECT_FALSE(scene.Frame(20.01f));
    EXPECT_FALSE(scene.renderer->Day_Flag());
    EXPECT_TRUE(scene.Frame(20.02f));
    EXPECT_TRUE(scene.Frame(23));
}

TEST(RenderAll, WhilePausedNothingIsDrawnAndTheWeightsStay) {
    Clock_Scene scene(6.5f);
    scene.Frame(6.5f);
    EXPECT_TRUE(scene.Frame(6.5f));
    const Scene_Lighting before = scene.renderer->Lighting();
    const uint32_t grey = scene.renderer->Brightness_Grey();
    EXPECT_EQ(grey, 0xBFBFBFu); // 255 x 0.75
    Main_Menu_Open = true;
    EXPECT_FALSE(scene.Frame(12));
    EXPECT_FALSE(scene.Frame(3));
    EXPECT_FLOAT_EQ(scene.renderer->Lighting().day_weight, before.day_weight);
    EXPECT_FLOAT_EQ(scene.renderer->Lighting().brightness, before.brightness);
    EXPECT_EQ(scene.renderer->Brightness_Grey(), grey);
    Main_Menu_Open = false;
    EXPECT_TRUE(scene.Frame(6.5f));
}

TEST(RenderAll, TheFarDistanceSettlesWithTheForwardSpeed) {
    auto device = std::make_unique<D3DRenderDevice>(nullptr);
    device->Init(0, 0, true, 64, 48, true);
    Render_Device = device.get();
    Clock_Scene scene(12);
    Settings().FarPlane = 100;
    struct Row {
        float speed;
        float settled; // far distance after the factor has settled
    };
    // Forward speed along the view (the constructor faces PlayerAngle).
    const Vector3D forward = Render_Camera_Orientation.Column(0);
    const Row table[] = {{0, 100}, {16.5f, 150}, {40, 200}, {3, 100}, {0, 100}};
    for (const Row& r : table) {
        SCOPED_TRACE(r.speed);
        Render_Camera_Velocity = forward * r.speed;
        for (int i = 0; i < 40; ++i)
            scene.Frame(12, 0.1f);
        EXPECT_FLOAT_EQ(Scene_Far_Distance, r.settled);
        EXPECT_FLOAT_EQ(Scene_Fog_Start, 0.8f * r.settled);
    }
    // From rest to full speed: one unit of factor per second of frame time.
    Render_Camera_Velocity = forward * 30;
    scene.Frame(12, 0.1f);
    EXPECT_NEAR(Scene_Far_Distance, 110, 1e-3);
    scene.Frame(12, 0.25f);
    EXPECT_NEAR(Scene_Far_Distance, 135, 1e-3);
    Render_Device = nullptr;
}

TEST(RenderAll, FarFactorStepKeepsToItsRateAndTheZoom) {
    struct Row {
        float current, target, step, zoom, expected;
    };
    const Row table[] = {
        {1, 2, 0.1f, 1, 1.1f}, {2, 1, 0.1f, 1, 1.9f}, {1, 1.05f, 0.1f, 1, 1.05f},
        {1, 2, 0.1f, 4, 4},    {4, 1, 0.5f, 4, 4},    {5, 2, 0.5f, 4, 4.5f},
        {0.8f, 0.8f, 0, 1, 1},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(testing::Message() << r.current << " -> " << r.target << " zoom " << r.zoom);
        EXPECT_FLOAT_EQ(Scene_Far_Factor_Step(r.current, r.target, r.step, r.zoom), r.expected);
    }
    EXPECT_FLOAT_EQ(Scene_Far_Target(0, false), 0.8f);
    EXPECT_FLOAT_EQ(Scene_Far_Target(16.5f, false), 0.9f);
    EXPECT_FLOAT_EQ(Scene_Far_Target(30, false), 1.0f);
}

TEST(RenderAll, MultiPassFogRangeNarrowsBelowTwoHundred) {
    struct Row {
        float far, start, end;
    };
    const Row table[] = {{100, 70, 80}, {199, 139.3f, 159.2f}, {200, 60, 80}, {500, 150, 200}};
    for (const Row& r : table) {
        SCOPED_TRACE(r.far);
        float start = 0, end = 0;
        Scene_Vertex_Fog_Range(r.far, start, end);
        EXPECT_FLOAT_EQ(start, r.start);
        EXPECT_FLOAT_EQ(end, r.end);
    }
}

TEST(RenderAll, ViewDistancesShrinkAtNight) {
    const Frame_View_Distances day = Scene_View_Distances_For(true, 1);
    const Frame_View_Distances night = Scene_View_Distances_For(false, 1);
    EXPECT_FLOAT_EQ(night.model_view_distance, day.model_view_distance * 0.7f);
    EXPECT_FLOAT_EQ(day.shadow_range, day.model_view_distance * 0.7f);
    EXPECT_FLOAT_EQ(night.shadow_range, night.model_view_distance * 0.5f);
    EXPECT_FLOAT_EQ(day.model_fade_inverse, 0.1f);
    const Frame_View_Distances zoomed = Scene_View_Distances_For(true, 4);
    EXPECT_FLOAT_EQ(zoomed.model_fade_start, 160);
    EXPECT_FLOAT_EQ(zoomed.model_view_distance, day.model_view_distance * 4);
}

TEST(RenderAll, WaterOpacityFollowsTheViewAndTheDepthUnderTheSurface) {
    struct Row {
        const char* name;
        float h, k; // height under the surface, vertical part of the view
        float opacity;
    };
    // Settings: horizontal 1, vertical -5, clamped to 0.2 .. 1.
    const Row table[] = {
        {"straight down from above", -3, -1, 0.2f},
        {"at the horizon from above", -3, 0, 1.0f},
        {"half down from above", -1, -0.1f, 0.4f},
        {"looking up from the surface", 0, 0.1f, 0.4f},
        {"4 under, looking up a little", 4, 0.1f, 0.9f},
        {"4 under, looking down", 4, -1, 1.0f},
        {"4 under, looking straight up", 4, 1, 0.7f},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        EXPECT_NEAR(Scene_Water_Opacity(r.h, r.k), r.opacity, 1e-5f);
    }
}
