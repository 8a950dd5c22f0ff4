// The trails through the real drawing device: a skid mark darkens the ground it lies on and
// nothing beside it.
#include "effects/trail.h"

#include "render/render_golden.h"

#include <gtest/gtest.h>

using namespace render_test;

namespace {

uint32_t Grey_Of(uint32_t pixel) {
    return pixel & 0xFF;
}

TEST(Trail_Screen, a_skid_mark_darkens_the_ground_under_it) {
    Device_Fixture f;
    D3DRenderDevice& d = f.D();
    RenderDevice* saved = Render_Device;
    Render_Device = &d;
    // From 20 m above the origin, looking down, world +x up the screen: 64 px span 20 m.
    d.Set_Camera_Look_At({0, 0, 20}, {0, 0, 0}, {1, 0, 0});
    d.Begin_Frame();
    d.Reset_Object_Transform();
    Set_Flat_State(d);
    const std::vector<float> white = {255, 255, 255, 255};
    Ring ground({{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}},
                {white, white, white, white});
    Polygon_Format flat;
    flat.flags = 0x03001F04; // colour from attributes 0-2, alpha from 3, no texture
    d.Draw_Polygon(d.Clip_Polygon(ground.First(), 0xF, nullptr), flat, 0);

    CTrail trail;
    const int32_t skid = trail.AddTrail(1, 2.0f, 1.0f, 0);
    trail.StartStrip(skid);
    for (float x : {-3.0f, -1.0f, 1.0f, 3.0f}) {
        trail.Execute(0.25f);
        trail.AddPoint(skid, {x, 0, 0.03f}, 1.0f);
    }
    trail.BreakTrail(skid);
    trail.Draw();
    const gpu_test::Image image = f.Picture();
    Render_Device = saved;

    // The middle of the ribbon (full strength) is dark; 2 m to its side the ground is white.
    EXPECT_LT(Grey_Of(image.At(32, 32)), 0x40u) << std::hex << image.At(32, 32);
    for (int x : {20, 44})
        EXPECT_EQ(image.At(x, 32), 0xFFFFFFu) << x;
    // Beyond the ribbon's ends (4.5 m along it) the ground is untouched too.
    for (int y : {16, 48})
        EXPECT_EQ(image.At(32, y), 0xFFFFFFu) << y;
}

} // namespace
