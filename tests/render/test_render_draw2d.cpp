// Screen-space operations checked pixel by pixel: debug text through a glyph source, surface
// locks, image copies cut to the surface, and the texture range of rectangles cut by the
// viewport.
#include "render_golden.h"

#include <cstring>

using namespace render_test;

namespace {

// A 3 x 2 block of full coverage for every text; counts the calls.
struct Block_Glyphs : Debug_Text_Source {
    int calls = 0;
    std::string last;
    uint8_t coverage[6] = {255, 255, 255, 255, 255, 255};
    bool Rasterize(const char* text, bool, int& w, int& h, const uint8_t*& c) override {
        ++calls;
        last = text;
        w = 3, h = 2, c = coverage;
        return true;
    }
};

uint32_t Pixel(D3DRenderDevice& d, int x, int y) {
    return gpu_test::Read_Color(*d.Gpu()).At(x, y);
}

} // namespace

TEST(DebugText, MarkedTextIsDrawnEvenWithoutDebugInfo) {
    Device_Fixture f;
    Block_Glyphs glyphs;
    f.D().Set_Debug_Text_Source(&glyphs);
    const uint8_t saved = Settings().DebugInfo;
    Settings().DebugInfo = 0;
    f.D().Begin_Frame();
    f.D().Draw_Text(10, 10, "hidden", false, nullptr);
    EXPECT_EQ(glyphs.calls, 0);
    f.D().Draw_Text(10, 10, "\xDA", false, nullptr); // the marker alone: an empty text
    EXPECT_EQ(glyphs.calls, 0);
    f.D().Draw_Text(10, 10, "\xDAshown", false, nullptr);
    EXPECT_EQ(glyphs.calls, 1);
    EXPECT_EQ(glyphs.last, "shown");
    // No colour: pure red over a black shadow at (+1, +1).
    EXPECT_EQ(Pixel(f.D(), 10, 10), 0xFF0000u);
    EXPECT_EQ(Pixel(f.D(), 13, 12), 0x000000u);
    // A dark colour gets white shadows at (+1, +1) and (-1, -1).
    const float dark[3] = {20, 40, 100};
    Settings().DebugInfo = 1;
    f.D().Draw_Text(30, 30, "dark", true, dark);
    EXPECT_EQ(Pixel(f.D(), 30, 30), 0x142864u);
    EXPECT_EQ(Pixel(f.D(), 29, 29), 0xFFFFFFu);
    EXPECT_EQ(Pixel(f.D(), 33, 32), 0xFFFFFFu);
    Settings().DebugInfo = saved;
}

TEST(Locks, LockingTwiceGivesTheSamePointerAndResetEndsLocks) {
    Device_Fixture f;
    int pitch = 0, pitch2 = 0, bits = 0;
    uint8_t* a = f.D().Lock_Surface(pitch, SURFACE_BACK);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(f.D().Lock_Surface(pitch2, SURFACE_BACK), a);
    EXPECT_EQ(pitch2, pitch);
    EXPECT_EQ(f.D().locks[SURFACE_BACK].format, 32);
    uint8_t* z = f.D().Lock_Z_Buffer(pitch, false, bits);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(bits, 24);
    f.D().Reset_Render_State();
    EXPECT_FALSE(f.D().locks[SURFACE_BACK].locked);
    EXPECT_FALSE(f.D().locks[2].locked);
    // The drawing device's surfaces were unlocked too: they can be locked again.
    EXPECT_NE(f.D().Lock_Z_Buffer(pitch, true, bits), nullptr);
    EXPECT_NE(f.D().Lock_Surface(pitch, SURFACE_FRONT), nullptr);
    f.D().Unlock_Surface(SURFACE_FRONT);
    f.D().Unlock_Z_Buffer();
}

TEST(ImageCopy, CopiesAreCutToTheImageAndTheSurface) {
    for (bool true_color : {true, false}) {
        Device_Fixture f(16, 8, true_color);
        f.D().Begin_Frame();
        std::vector<uint32_t> p32(6 * 4);
        std::vector<uint16_t> p16(6 * 4);
        for (int i = 0; i < 24; ++i) {
            p32[size_t(i)] = i == 7 ? 0x00FFFFFF : 0xFF000000u | uint32_t(i * 10) << 16 | 0x80;
            p16[size_t(i)] = uint16_t(((i * 10) >> 3) << 11 | 0x10);
        }
        Image_Pixels image;
        image.width = 6, image.height = 4;
        image.pixels32 = p32.data();
        image.pixels16 = p16.data();
        // Asked for 10 x 10 from (1, 1) to (13, 6): only 3 x 2 pixels fit on the surface.
        f.D().Draw_Image(image, 1, 1, 13, 6, 10, 10, SURFACE_BACK);
        // Negative target: the part on the surface is copied from the matching source pixels.
        f.D().Draw_Image(image, 0, 0, -2, -1, 6, 4, SURFACE_BACK);
        const gpu_test::Image picture = gpu_test::Read_Color(*f.D().Gpu());
        auto red_of = [&](int x, int y) { return (picture.At(x, y) >> 16) & 0xFF; };
        if (true_color) {
            EXPECT_EQ(picture.At(13, 6), 0u);        // source (1, 1) = index 7: alpha 0, skipped
            EXPECT_EQ(picture.At(14, 6), 0x500080u); // source (2, 1)
            EXPECT_EQ(picture.At(15, 7), 0x960080u); // source (3, 2) = index 15: red 150
        }
        EXPECT_EQ(picture.At(12, 6), 0u); // left of the first copy
        // (0, 0) holds source (2, 1).
        EXPECT_NE(red_of(0, 0), 0u);
        EXPECT_EQ(picture.At(4, 3), 0u); // beyond the second copy's 4 x 3 visible part
    }
}

TEST(Rect2D, CutByTheViewportMovesItsTextureRange) {
    Device_Fixture f;
    // A texture whose texel x is visible in the red channel.
    gpu::Texture* t =
        gpu_test::Make_Texture(*f.D().Gpu(), gpu::Pixel_Format::RGB565, 16, 1, 1,
                               [](int, int x, int) { return gpu_test::Pack_565(x * 2, 0, 0); });
    Test_Texture texture;
    texture.gpu = t;
    f.D().Begin_Frame();
    f.D().Set_Viewport(16, 0, 64, 64, 40, 32, 1, 0.5f);
    f.D().Set_Screen_Transform();
    Render_State_Record r;
    r.depth_mode = DEPTH_MODE_NONE;
    r.fog_mode = FOG_MODE_OFF;
    r.texture_blend = 1;
    r.alpha_blend = 1;
    r.alpha = 1.0f;
    r.texture0 = Handle(texture);
    r.u0 = 0, r.u1 = 256, r.v0 = 0, r.v1 = 256;
    f.D().Set_Render_State(r);
    // 16 pixels wide from x = 8: the left half lies outside the viewport (x < 16), so the
    // texture range starts halfway and pixel 16 shows texel 8 (sampled at its centre), pixel
    // 23 texel 15.
    const float rect[4] = {8, 10, 24, 20};
    f.D().Draw_Rect_2D(rect, 0.5f, nullptr);
    const gpu_test::Image p = gpu_test::Read_Color(*f.D().Gpu());
    EXPECT_EQ(p.At(15, 12), 0u);
    EXPECT_EQ((p.At(16, 12) >> 16) & 0xFF, uint32_t(((16 << 3) | (16 >> 2)))); // texel 8: 16
    EXPECT_EQ((p.At(23, 12) >> 16) & 0xFF, uint32_t(((30 << 3) | (30 >> 2)))); // texel 15: 30
    EXPECT_EQ(p.At(24, 12), 0u);
}

TEST(DebugText, SystemFontDrawsTheText) {
    Device_Fixture f;
    Font_Text_Source glyphs;
    if (!glyphs.Open())
        GTEST_SKIP() << "no Liberation fonts installed";
    f.D().Set_Debug_Text_Source(&glyphs);
    f.D().Begin_Frame();
    const float white[3] = {255, 255, 255};
    f.D().Draw_Text(2, 2, "\xDAHi 42", true, white);
    const gpu_test::Image p = gpu_test::Read_Color(*f.D().Gpu());
    int lit = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 64; ++x)
            lit += (p.At(x, y) & 0xFF) > 128;
    EXPECT_GT(lit, 20);
    for (int y = 20; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(p.At(x, y), 0u) << x << ", " << y; // a 12-pixel face stays near the top
}
