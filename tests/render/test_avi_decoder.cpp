// The video decoder: frames of a generated AVI land in the back surface in order, loop or end
// as asked, and are clipped to the surface; files without video or surfaces it cannot serve
// fail with the decoder's texts.
#include "render/avi_decoder.h"

#include "core/error.h"
#include "support/test_support.h"
#include "sys/gpu/gpu.h"
#include "writers/avi_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

writers::Avi_Video Pattern_Video(int w, int h, int frames, uint32_t rate = 25, uint32_t scale = 1) {
    writers::Avi_Video v;
    v.width = w;
    v.height = h;
    v.rate = rate;
    v.scale = scale;
    for (int n = 0; n < frames; ++n)
        v.frames.push_back(writers::Avi_Pattern_Frame(w, h, n));
    return v;
}

std::unique_ptr<gpu::Device> Surface(int w, int h, gpu::Pixel_Format format) {
    gpu::Device_Config c;
    c.width = w;
    c.height = h;
    c.color_format = format;
    c.depth_format =
        format == gpu::Pixel_Format::RGB565 ? gpu::Depth_Format::D16 : gpu::Depth_Format::D24X8;
    return gpu::Create_Software_Device(c);
}

uint32_t Pixel(gpu::Device& d, int x, int y) {
    gpu::Lock_Info info;
    EXPECT_TRUE(d.Lock_Color(&info));
    const int bytes = d.Color_Format() == gpu::Pixel_Format::XRGB8888 ? 4 : 2;
    uint32_t v = 0;
    std::memcpy(&v,
                static_cast<uint8_t*>(info.pixels) + size_t(y) * size_t(info.pitch) +
                    size_t(x) * size_t(bytes),
                size_t(bytes));
    d.Unlock_Color();
    return v;
}

// The 32-bit pixel the pattern gives frame n at row y of an h-row video.
uint32_t Pattern32(int n, int y, int h) {
    uint32_t b = uint32_t(n * 8 & 255), g = 255 - b, r = uint32_t(y * 255 / (h - 1));
    return r << 16 | g << 8 | b;
}

} // namespace

TEST(AviDecoder, FramesAdvanceInOrderAndEndOrLoop) {
    test::Temp_Data_Root root;
    writers::Write_Avi("clip.avi", Pattern_Video(8, 6, 4, 2997, 100), nullptr);
    auto surface = Surface(16, 16, gpu::Pixel_Format::XRGB8888);
    for (bool loop : {false, true}) {
        AviDecoder decoder("clip.avi", surface.get(), loop);
        EXPECT_EQ(decoder.Frames_Per_Second(), 29);
        EXPECT_EQ(decoder.Frame_Count(), 4);
        EXPECT_EQ(decoder.Next_Frame(), -1) << "not playing yet";
        ASSERT_TRUE(decoder.Start());
        std::vector<int> shown;
        for (int step = 0; step < 6; ++step) {
            decoder.Copy_Frame_To_Surface();
            shown.push_back(int(Pixel(*surface, 0, 0) & 0xFF) / 8);
            EXPECT_EQ(Pixel(*surface, 7, 5), Pattern32(shown.back(), 5, 6)) << "bottom row";
            if (decoder.Next_Frame() == -1)
                break;
        }
        if (loop)
            EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 0, 1}));
        else
            EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3}));
        decoder.Stop();
        EXPECT_EQ(decoder.Next_Frame(), -1);
    }
}

TEST(AviDecoder, SixteenBitSurfaceGetsItsOwnFormatAndLargeFramesAreClipped) {
    test::Temp_Data_Root root;
    writers::Write_Avi("big.avi", Pattern_Video(40, 30, 2), nullptr);
    auto surface = Surface(16, 8, gpu::Pixel_Format::RGB565);
    AviDecoder decoder("big.avi", surface.get(), false);
    decoder.Start();
    decoder.Next_Frame();
    decoder.Copy_Frame_To_Surface();
    // Frame 1, row 7 of 30: B = 8, G = 247, R = 7 * 255 / 29 = 61.
    const uint32_t b = 8, g = 247, r = 61;
    EXPECT_EQ(Pixel(*surface, 15, 7), (r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

TEST(AviDecoder, SetUpFailuresThrowTheDecoderTexts) {
    test::Temp_Data_Root root;
    writers::Write_Avi("clip.avi", Pattern_Video(4, 4, 1), nullptr);
    root.Write_File("junk.avi", std::string("not a video"));
    auto surface565 = Surface(8, 8, gpu::Pixel_Format::RGB565);
    struct Case {
        const char* file;
        gpu::Device* surface;
        const char* text;
    } cases[] = {
        {"missing.avi", surface565.get(), "AVI-File not found"},
        {"junk.avi", surface565.get(), "AVI-File not found"},
        {"clip.avi", nullptr, "AVI Init failed"},
    };
    for (const Case& c : cases) {
        try {
            AviDecoder decoder(c.file, c.surface, false);
            ADD_FAILURE() << c.file << " opened";
        } catch (const Engine_Error& e) {
            EXPECT_STREQ(e.Text(), c.text) << c.file;
        }
    }
}
