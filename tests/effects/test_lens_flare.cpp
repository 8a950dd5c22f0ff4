// The lens flare: which lights show a halo by day and night, the halo's size (and the size that
// stands in for an unset one), the flare elements of a light at the screen's centre, the "Halo"
// switch and its key, the cone factor of spot lights and the beam's animation frame.
#include "effects/lens_flare.h"

#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "render/render_device.h"
#include "scene/render_all.h"
#include "world/light_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A device that keeps the screen polygons handed to it.
class Sprite_Device : public RenderDevice {
  public:
    void Draw_Polygon_2D(const Screen_Vertex_2D* v, int count) override {
        polygons.emplace_back(v, v + count);
    }
    std::vector<std::vector<Screen_Vertex_2D>> polygons;
};

// The half-size of a sprite from its corners (not turned: the corners of a square).
float Half_Size(const std::vector<Screen_Vertex_2D>& q) {
    return std::fabs(q[2].x - q[0].x) / 2;
}

class Lens_Flares : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_device = Render_Device;
        Render_Device = &device;
        device.Set_Viewport(0, 0, 640, 480, 320, 240, 1, 0.463648f);
        device.Set_Camera_Look_At({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
        saved = {Settings().Halo, Settings().LensFlare, Settings().IsDay, Settings().ScreenWidth,
                 Settings().UninitializedHaloSize};
        Settings().Halo = 1;
        Settings().LensFlare = 1;
        Settings().ScreenWidth = 640;
        kernel = std::make_unique<Base_server>("kernel");
        Set_Current_Kernel(kernel.get());
        flare = new CLensFlare();
    }
    void TearDown() override {
        kernel.reset();
        Set_Current_Kernel(nullptr);
        Render_Device = saved_device;
        Settings().Halo = saved.Halo;
        Settings().LensFlare = saved.LensFlare;
        Settings().IsDay = saved.IsDay;
        Settings().ScreenWidth = saved.ScreenWidth;
        Settings().UninitializedHaloSize = saved.UninitializedHaloSize;
    }
    // Draws one light at a screen point (depth 0.5) with full visibility; the sprites drawn.
    std::vector<std::vector<Screen_Vertex_2D>> Draw(const Light_class& light, float x = 100,
                                                    float y = 100) {
        device.polygons.clear();
        const std::vector<Scene_Flare_Point> points = {{&light, x, y, 0.5f}};
        flare->Draw_Flare_Points(points, [](const Light_class*) { return 1.0f; });
        return device.polygons;
    }
    Sprite_Device device;
    RenderDevice* saved_device = nullptr;
    struct Saved {
        uint8_t Halo, LensFlare, IsDay;
        int32_t ScreenWidth;
        float UninitializedHaloSize;
    } saved{};
    std::unique_ptr<Base_server> kernel;
    CLensFlare* flare = nullptr;
};

TEST_F(Lens_Flares, lights_show_by_their_day_and_night_flags) {
    Omni_Light_class night({10, 0, 0}, nullptr, nullptr, 255, 255, 255, 10,
                           LIGHT_NIGHT_ONLY | LIGHT_ALWAYS_ON, false);
    night.Flags = LIGHT_NIGHT_ONLY;
    Omni_Light_class day({10, 0, 0}, nullptr, nullptr, 255, 255, 255, 10, LIGHT_ALWAYS_ON, false);
    day.Flags = LIGHT_DAY_ONLY;
    Omni_Light_class always({10, 0, 0}, nullptr, nullptr, 255, 255, 255, 10, LIGHT_ALWAYS_ON,
                            false);
    Omni_Light_class none({10, 0, 0}, nullptr, nullptr, 255, 255, 255, 10, LIGHT_ALWAYS_ON, false);
    none.Flags = 0;
    for (Omni_Light_class* l : {&night, &day, &always, &none})
        l->Intensity = 1;
    struct Case {
        bool is_day;
        Omni_Light_class* light;
        size_t sprites;
    };
    for (const Case& c :
         {Case{false, &night, 1}, Case{true, &night, 0}, Case{true, &day, 1}, Case{false, &day, 0},
          Case{true, &always, 1}, Case{false, &always, 1}, Case{true, &none, 0}}) {
        Settings().IsDay = c.is_day;
        EXPECT_EQ(Draw(*c.light).size(), c.sprites) << c.is_day << " " << c.light->Flags;
    }
    // "Halo" off: nothing at all.
    Settings().Halo = 0;
    EXPECT_TRUE(Draw(always).empty());
}

TEST_F(Lens_Flares, the_halo_size_by_distance_and_the_stand_in_for_an_unset_size) {
    Settings().IsDay = 0;
    Omni_Light_class lamp({10, 0, 0}, nullptr, nullptr, 255, 255, 255, 10, LIGHT_ALWAYS_ON, false);
    lamp.Glow_Size1 = 0.2f;
    // 0.2 x viewport width / distance, in whole pixels.
    std::vector<std::vector<Screen_Vertex_2D>> s = Draw(lamp);
    ASSERT_EQ(s.size(), 1u);
    const float width = device.Camera().right - device.Camera().left;
    const float h = std::trunc(0.2f * width / 10);
    // Turned by its distance from the screen's middle: the corners lie h sqrt 2 from the centre.
    EXPECT_NEAR(std::hypot(s[0][0].x - 100, s[0][0].y - 100), h * std::sqrt(2.0f), 1e-3f);
    lamp.Glow_Size1 = 50; // above 10: "UninitializedHaloSize" stands for it
    Settings().UninitializedHaloSize = 0.4f;
    s = Draw(lamp);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(std::hypot(s[0][0].x - 100, s[0][0].y - 100),
                std::trunc(0.4f * width / 10) * std::sqrt(2.0f), 1e-3f);
}

TEST_F(Lens_Flares, a_light_at_the_screen_centre_shows_faint_small_elements) {
    Settings().IsDay = 1;
    Omni_Light_class sun({10, 0, 0}, nullptr, nullptr, 255, 255, 255, 10, LIGHT_ALWAYS_ON, false);
    sun.Flags |= LIGHT_DAY_SUN;
    sun.Intensity = 1;
    const float cx = std::trunc((device.Camera().right - device.Camera().left) / 2);
    const float cy = std::trunc((device.Camera().bottom - device.Camera().top) / 2);
    const std::vector<std::vector<Screen_Vertex_2D>> s = Draw(sun, cx, cy);
    ASSERT_EQ(s.size(), 1u + LENS_FLARE_ELEMENTS); // the halo, then the chain
    for (int i = 0; i < LENS_FLARE_ELEMENTS; ++i) {
        const std::vector<Screen_Vertex_2D>& q = s[size_t(1 + i)];
        EXPECT_NEAR((q[0].x + q[2].x) / 2, cx, 1e-3f) << i;
        EXPECT_NEAR(Half_Size(q), 0.4f * flare->Element(i).size, 1e-3f) << i;
        EXPECT_NEAR(q[0].red, 255 * 0.05f, 1e-3f) << i; // brightness 0.05
    }
    // Without "LensFlare" only the halo.
    Settings().LensFlare = 0;
    EXPECT_EQ(Draw(sun, cx, cy).size(), 1u);
}

TEST_F(Lens_Flares, f7_switches_the_halos_shift_f7_does_not_and_others_still_get_the_key) {
    auto key = [&](uint32_t modifiers) {
        uint8_t buffer[64];
        const Message_Arg args[] = {Message_Arg(LENS_FLARE_TOGGLE_KEY), Message_Arg(modifiers)};
        Pack_Message_Into(buffer, sizeof buffer, "dd", args, 2);
        return flare->Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT, INPUT_KIND_WINDOW_KEY, 0,
                              buffer);
    };
    EXPECT_FALSE(key(0));
    EXPECT_EQ(Settings().Halo, 0);
    EXPECT_FALSE(key(INPUT_KEY_SHIFT));
    EXPECT_EQ(Settings().Halo, 0);
    EXPECT_FALSE(key(0));
    EXPECT_EQ(Settings().Halo, 1);
    // The lens flare is on the input-focus list, so the key reaches it in a normal game.
    bool focused = false;
    for (ExecuteObject* o : kernel->Input_Focus())
        focused = focused || o == flare;
    EXPECT_TRUE(focused);
}

TEST_F(Lens_Flares, a_spots_cone_factor_and_its_beams_frame) {
    Spot_Light_class spot({0, 0, 0}, nullptr, nullptr, 255, 255, 255, 10, LIGHT_ALWAYS_ON, false);
    spot.Direction = {1, 0, 0};
    spot.Inner_Angle = 0.2f;
    spot.Outer_Angle = 1.0f;
    float k = 0, c = 0;
    Lens_Flare_Cone_Factors(spot, {10, 0, 0}, k, c); // straight down the axis
    EXPECT_FLOAT_EQ(k, 1);
    EXPECT_FLOAT_EQ(c, 1);
    Lens_Flare_Cone_Factors(spot, {-10, 0, 0}, k, c); // behind it
    EXPECT_FLOAT_EQ(k, 0);
    EXPECT_FLOAT_EQ(c, 0);
    const float phi = 0.6f; // half way: cos(pi / 4) and (k - 0.2) x 1.25
    Lens_Flare_Cone_Factors(spot, {10 * std::cos(phi), 10 * std::sin(phi), 0}, k, c);
    EXPECT_NEAR(k, std::cos(MATH_PI / 4), 1e-4f);
    EXPECT_NEAR(c, (k - 0.2f) * 1.25f, 1e-4f);
    // Seven frames a second through ten, each light with its own phase.
    EXPECT_EQ(flare->Cone_Frame(0, 0), 0);
    flare->Execute(1.01f);
    EXPECT_EQ(flare->Cone_Frame(0, 0), 7);
    EXPECT_EQ(flare->Cone_Frame(0, 5), 2);
    EXPECT_EQ(flare->Cone_Frame(-100.005f, 0), 7); // (101.015 x 7) mod 10
}

} // namespace
