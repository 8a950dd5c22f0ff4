// The device's world lines (Draw_Line_3D) under the scene's clip planes (the four side planes
// and a far plane): a line is cut where it leaves the view, dropped where it lies wholly
// outside one plane, and covers every pixel along what is left once, one pixel wide, in any
// direction.
#include "render_golden.h"

#include <set>
#include <utility>

using namespace render_test;

namespace {

constexpr uint32_t LINE_COLOR = 0xFF1010;

using Pixels = std::set<std::pair<int, int>>;

Pixels Lit_Pixels(const gpu_test::Image& image) {
    Pixels lit;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if ((image.At(x, y) & 0xFFFFFF) == LINE_COLOR)
                lit.insert({x, y});
    return lit;
}

// Pixels (x0 + k dx, y0 + k dy) for k = 0 .. n - 1.
Pixels Pixel_Run(int x0, int y0, int dx, int dy, int n) {
    Pixels p;
    for (int k = 0; k < n; ++k)
        p.insert({x0 + k * dx, y0 + k * dy});
    return p;
}

} // namespace

TEST(RenderLine3D, ClippedByTheSceneClipPlanesAndOnePixelWide) {
    // The camera at the origin looks along +x (z up); 64 x 64 pixels, focal length 64, so a
    // point (x, y, z) lands on (32 - 64 y / x, 32 - 64 z / x). Far plane at x = 30.
    struct Case {
        const char* what;
        Vector3D from, to;
        Pixels expected;
    };
    const Case cases[] = {
        // (19.2, 32) to (44.8, 32).
        {"across the view", {10, 2, 0}, {10, -2, 0}, Pixel_Run(19, 32, 1, 0, 26)},
        {"the other way", {10, -2, 0}, {10, 2, 0}, Pixel_Run(19, 32, 1, 0, 26)},
        // Cut by both side planes: the whole row.
        {"past both sides", {10, 8, 0}, {10, -8, 0}, Pixel_Run(0, 32, 1, 0, 64)},
        // Cut by the bottom plane at x = 2: column 32 from row 38.4 down to the edge.
        {"from behind the eye", {-10, 0, -1}, {10, 0, -1}, Pixel_Run(32, 38, 0, 1, 26)},
        // (25.6, 25.6) to (38.4, 38.4): the band lies one pixel under the diagonal.
        {"along the diagonal", {10, 1, 1}, {10, -1, -1}, Pixel_Run(26, 27, 1, 1, 12)},
        {"wholly behind the eye", {-10, 1, 0}, {-10, -1, 0}, {}},
        {"wholly to the left", {10, 8, 0}, {10, 6, 0}, {}},
        {"beyond the far plane", {40, 2, 0}, {40, -2, 0}, {}},
        // Cut at x = 30: (19.2, 25.6) to (23.47, 27.73).
        {"through the far plane",
         {20, 4, 2},
         {40, 4, 2},
         Pixels{{19, 26}, {20, 26}, {21, 27}, {22, 27}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Device_Fixture f;
        D3DRenderDevice& d = f.D();
        d.Set_Camera(Vector3D(), Matrix3D::Identity());
        d.Begin_Frame();
        const Plane3D far_plane{Vector3D(1, 0, 0), 30};
        d.Set_Clip_Planes(0, nullptr, nullptr, &far_plane);
        d.Reset_Object_Transform();
        Set_Flat_State(d, DEPTH_MODE_TEST_WRITE);
        const float red[4] = {255, 16, 16, 0};
        d.Draw_Line_3D(c.from, c.to, red);
        const Pixels lit = Lit_Pixels(f.Picture());
        EXPECT_EQ(lit, c.expected);
    }
}

TEST(RenderLine3D, ScreenLineCutAtTheViewportEdgeIsUnbroken) {
    // From pixel (2, 60) to (90, 50), cut at the right edge x = 64: one pixel in every column
    // from 2 to 63, the row falling from 60 to 53 with the line (y = 60 - (x - 2) / 8.8).
    Device_Fixture f;
    D3DRenderDevice& d = f.D();
    d.Begin_Frame();
    Set_Flat_State(d);
    const float red[4] = {255, 16, 16, 255};
    d.Draw_Line_Screen(Vector3D(2, 60, 0.5f), Vector3D(90, 50, 0.5f), red);
    const Pixels lit = Lit_Pixels(f.Picture());
    ASSERT_EQ(lit.size(), 62u);
    int column = 2;
    for (const auto& [x, y] : lit) {
        EXPECT_EQ(x, column++);
        const float centre = 60.0f - (float(x) + 0.5f - 2.0f) / 8.8f;
        EXPECT_NEAR(float(y) + 0.5f, centre + 0.5f, 0.5f) << x;
    }
}
