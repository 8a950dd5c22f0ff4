// Screenshots and captured video frames: numbering, requested names, frame skipping, and the
// written TGA reading back to the pixels of the picture.
#include "render_golden.h"

#include "render/screenshot.h"

#include <cstring>

using namespace render_test;

namespace {

// Draws six overlapping opaque rectangles in one complete frame, from Begin_Frame to End_Frame. A
// screenshot request or capture setting has to be in place before the call, since the tests look
// for the written file as soon as it returns.
void Draw_Frame(D3DRenderDevice& d, uint32_t seed) {
    d.Begin_Frame();
    d.Begin_Full_Screen_Viewport();
    d.Set_Screen_Transform();
    Render_State_Record r;
    r.depth_mode = DEPTH_MODE_NONE;
    r.fog_mode = FOG_MODE_OFF;
    r.texture_blend = 2;
    r.alpha_blend = 1;
    r.alpha = 1.0f;
    d.Set_Render_State(r);
    for (int i = 0; i < 6; ++i) {
        // The mask keeps each channel within 0..255 for any seed. Red and green change with the
        // seed and blue only with i: seed 1 gives (37, 11, 7) for the first rectangle, seed 2
        // gives (74, 22, 7).
        const float c[4] = {float((seed * 37 + i * 50) & 255), float((seed * 11 + i * 90) & 255),
                            float((i * 40 + 7) & 255), 255};
        // Left, top, right, bottom. The last one is (25, 15) to (55, 55), which reaches past both
        // far edges of a 48 x 40 screen.
        const float rect[4] = {float(i * 5), float(i * 3), float(20 + i * 7), float(30 + i * 5)};
        d.Draw_Rect_2D(rect, 0.5f, c);
    }
    d.End_Full_Screen_Viewport();
    d.End_Frame();
}

// Reads a written file back from the data root. It returns a value, so a failed decode can only be
// recorded with EXPECT, not stop the test with ASSERT; the caller still gets an image to compare.
gpu_test::Image Read_Tga(const test::Temp_Data_Root& root, const std::string& relative) {
    gpu_test::Image image;
    std::string error;
    EXPECT_TRUE(gpu_test::Decode_Tga(gpu_test::Read_File(root.Host(relative)), &image, &error))
        << relative << ": " << error;
    return image;
}

// The picture as a screenshot stores it: 565 channels keep their top bits (low bits 0).
gpu_test::Image Expected_Screenshot(gpu::Device& device) {
    gpu::Lock_Info lock;
    gpu_test::Image image;
    // A failed lock gives an image without pixels, so the caller's comparison with a written
    // picture fails.
    if (!device.Lock_Color(&lock))
        return image;
    image.width = lock.width;
    image.height = lock.height;
    for (int y = 0; y < lock.height; ++y)
        for (int x = 0; x < lock.width; ++x) {
            // Rows are pitch bytes apart, which may be more than the width times the pixel size.
            const uint8_t* p = static_cast<const uint8_t*>(lock.pixels) + y * lock.pitch;
            if (device.Color_Format() == gpu::Pixel_Format::RGB565) {
                uint16_t q;
                std::memcpy(&q, p + 2 * x, 2);
                // Shifting without copying high bits down makes white 0xFFFF come out as 0xF8FCF8,
                // not 0xFFFFFF.
                image.pixels.push_back(uint32_t((q >> 11) << 3) << 16 |
                                       uint32_t(((q >> 5) & 63) << 2) << 8 |
                                       uint32_t((q & 31) << 3));
            } else {
                uint32_t q;
                std::memcpy(&q, p + 4 * x, 4);
                // Drops the top byte, leaving 0xRRGGBB as in the 565 branch.
                image.pixels.push_back(q & 0xFFFFFF);
            }
        }
    device.Unlock_Color();
    return image;
}

} // namespace

TEST(Screenshot, NumberedAfterTheHighestExistingFileAndReadsBack) {
    for (bool true_color : {true, false}) {
        Device_Fixture f(48, 40, true_color);
        // Only the first two count as numbered, the second despite its different case, so the
        // highest is 7. Reading "12a" as 12 would make the next file screen13.
        for (const char* name : {"Screens/screen3.tga", "Screens/Screen7.TGA",
                                 "Screens/screenx.tga", "Screens/screen12a.tga"})
            f.root.Write_File(name, std::string("x"));
        f.Restart();
        f.D().screenshot_request = 1;
        Draw_Frame(f.D(), 1);
        EXPECT_EQ(f.D().screenshot_request, 0);
        ASSERT_TRUE(f.root.Exists("Screens/screen8.tga")) << true_color;
        const gpu_test::Image written = Read_Tga(f.root, "Screens/screen8.tga");
        // Must be read before the next Draw_Frame, which paints other colours over the picture.
        const gpu_test::Image expected = Expected_Screenshot(*f.D().Gpu());
        EXPECT_EQ(written.width, 48);
        EXPECT_EQ(written.height, 40);
        EXPECT_EQ(written.pixels, expected.pixels) << true_color;
        // The next request takes the next number.
        f.D().screenshot_request = 1;
        Draw_Frame(f.D(), 2);
        EXPECT_TRUE(f.root.Exists("Screens/screen9.tga"));
    }
}

TEST(Screenshot, FirstNumberIsOneAndARequestedNameIsUsedOnce) {
    Device_Fixture f;
    EXPECT_TRUE(f.root.Exists("Screens")); // made by the device
    f.D().screenshot_request = 1;
    // The backslash path ends up as Screens/named.tga under the data root.
    f.D().screenshot_name = String_class("Screens\\named.tga");
    Draw_Frame(f.D(), 3);
    EXPECT_TRUE(f.root.Exists("Screens/named.tga"));
    EXPECT_TRUE(f.D().screenshot_name.Is_Empty());
    EXPECT_EQ(f.D().screenshot_request, 1); // still pending: the name did not use the counter
    Draw_Frame(f.D(), 4);
    EXPECT_TRUE(f.root.Exists("Screens/screen1.tga"));
    EXPECT_EQ(f.D().screenshot_request, 0);
    // Two frames were drawn on one request: the first wrote the named file, the second used up the
    // request.
    EXPECT_FALSE(f.root.Exists("Screens/screen2.tga"));
}

TEST(Screenshot, VideoCaptureSkipsFramesAndKeepsEarlierCaptures) {
    Device_Fixture f;
    f.root.Write_File("Screens/video4.tga", std::string("earlier capture"));
    // Settings are shared by the whole test program, so the old value is put back before the
    // checks.
    const int saved = Settings().SkipFrames;
    Settings().SkipFrames = 2;
    f.D().video_capture = 1;
    f.D().video_frame_counter = 0;
    f.D().screenshot_request = 1;
    for (int frame = 0; frame < 6; ++frame)
        Draw_Frame(f.D(), uint32_t(frame));
    Settings().SkipFrames = saved;
    // Frames 0, 1 skipped; 2 written; 3, 4 skipped; 5 written. Numbered after video4.
    EXPECT_EQ(f.root.Read_File("Screens/video4.tga"), "earlier capture");
    EXPECT_TRUE(f.root.Exists("Screens/video5.tga"));
    EXPECT_TRUE(f.root.Exists("Screens/video6.tga"));
    // Six frames at one written out of every three make two files, so the numbers end at 6.
    EXPECT_FALSE(f.root.Exists("Screens/video7.tga"));
    EXPECT_FALSE(f.root.Exists("Screens/video0.tga"));
    EXPECT_EQ(f.D().screenshot_request, 1); // stays on while capturing
}

TEST(Screenshot, SurfaceFormatsAreReadPixelByPixel) {
    // A 3 x 2 surface of each format with padded rows.
    struct Case {
        const char* name;
        int bits;
        // Channel masks within a pixel value. Both 16-bit cases have the same depth and are told
        // apart by these alone.
        uint32_t r, g, b;
        std::vector<uint32_t> raw; // pixel values, row by row
        std::vector<uint32_t> expected;
    };
    const std::vector<Case> cases = {
        {"24-bit",
         24,
         0xFF0000,
         0xFF00,
         0xFF,
         {0x102030, 0xFFFFFF, 0x000001, 0xABCDEF, 0x808080, 0x010000},
         {0x102030, 0xFFFFFF, 0x000001, 0xABCDEF, 0x808080, 0x010000}},
        {"32-bit",
         32,
         0xFF0000,
         0xFF00,
         0xFF,
         {0xFF102030, 0x00FFFFFF, 0x12000001, 0xABCDEF, 0x808080, 0x010000},
         {0x102030, 0xFFFFFF, 0x000001, 0xABCDEF, 0x808080, 0x010000}},
        {"RGB565",
         16,
         0xF800,
         0x07E0,
         0x001F,
         {0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0821, 0x0000},
         {0xF8FCF8, 0xF80000, 0x00FC00, 0x0000F8, 0x080408, 0x000000}},
        {"RGB555",
         16,
         0x7C00,
         0x03E0,
         0x001F,
         {0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x0421, 0x0000},
         {0xF8F8F8, 0xF80000, 0x00F800, 0x0000F8, 0x080808, 0x000000}},
    };
    for (const Case& c : cases) {
        // Five spare bytes end each row, so the 24-bit pitch is 3 x 3 + 5 = 14. They hold 0xEE,
        // which would show up in the second row if a reader ignored the pitch.
        const int bytes = c.bits / 8, width = 3, height = 2, pitch = width * bytes + 5;
        std::vector<uint8_t> surface(size_t(pitch * height), 0xEE);
        // Stores each value lowest byte first: 0x102030 in 24 bits becomes 30 20 10.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < bytes; ++k)
                    surface[size_t(y * pitch + x * bytes + k)] =
                        uint8_t(c.raw[size_t(y * width + x)] >> (8 * k));
        Screenshot_Surface s;
        s.pixels = surface.data();
        s.pitch = pitch, s.width = width, s.height = height, s.bits = c.bits;
        s.red_mask = c.r, s.green_mask = c.g, s.blue_mask = c.b;
        const std::vector<uint32_t> out = Read_Screenshot_Pixels(s);
        // Stops here on a wrong size, because the loop below indexes six entries.
        ASSERT_EQ(out.size(), 6u) << c.name;
        // The result's top byte is 0xFF whatever the surface held there, as with 0x12000001 in the
        // 32-bit case.
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(out[i], 0xFF000000u | c.expected[i]) << c.name << " pixel " << i;
    }
    // A row would need 4 x 4 = 16 bytes, but only two bytes stand behind the pointer, so the
    // surface has to be refused before any pixel is read.
    Screenshot_Surface bad;
    bad.pixels = reinterpret_cast<const uint8_t*>("x");
    bad.width = 4, bad.height = 1, bad.pitch = 2, bad.bits = 32; // pitch shorter than a row
    EXPECT_TRUE(Read_Screenshot_Pixels(bad).empty());
}
