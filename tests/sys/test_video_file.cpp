// Video files: frames of a generated AVI come out in order, in the asked pixel format and
// top-down; the sound stream comes out as the PCM written; bad files are refused.
#include "support/test_support.h"
#include "sys/video_file.h"
#include "writers/avi_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int W = 6, H = 4;

// With the default rate and scale the video runs at 10 / 1 frames per second; frame n is pattern
// n, so a decoded frame can be told by its colours.
writers::Avi_Video Pattern_Video(int frames, uint32_t rate = 10, uint32_t scale = 1) {
    writers::Avi_Video v;
    v.width = W;
    v.height = H;
    v.rate = rate;
    v.scale = scale;
    for (int n = 0; n < frames; ++n)
        v.frames.push_back(writers::Avi_Pattern_Frame(W, H, n));
    return v;
}

// Builds a 16-bit little-endian ramp, low byte first. Sample 0 is -3000, stored as 48 F4 in
// hexadecimal, and sample 1499 is 7493, so both signs occur and nothing overflows.
writers::Avi_Sound Ramp_Sound(int samples) {
    writers::Avi_Sound s;
    s.channels = 1;
    s.samples_per_second = 8000;
    s.bits_per_sample = 16;
    for (int i = 0; i < samples; ++i) {
        int16_t v = int16_t(i * 7 - 3000);
        s.samples.push_back(uint8_t(v));
        s.samples.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return s;
}

// The B, G, R of pixel (x, y) of a 32-bit frame.
struct Bgr {
    int b, g, r;
};
Bgr Pixel32(const std::vector<uint8_t>& f, int x, int y) {
    // Assumes tightly packed rows of W * 4 = 24 bytes: pixel (5, 3) starts at 3 * 24 + 5 * 4 = 92.
    const uint8_t* p = &f[size_t(y) * W * 4 + size_t(x) * 4];
    return {p[0], p[1], p[2]};
}

} // namespace

TEST(VideoFile, FramesInOrderAndSeekingGiveTheWrittenPattern) {
    test::Temp_Data_Root root;
    root.Write_File("data/readme.txt", "videos");
    // Written with one spelling and opened with another, so the lookup must ignore case and accept
    // backslashes.
    writers::Write_Avi("Data\\Clip.avi", Pattern_Video(12), nullptr);
    sys::Video_File file;
    ASSERT_TRUE(file.Open("data\\clip.AVI")) << file.Error();
    ASSERT_TRUE(file.Has_Video());
    EXPECT_FALSE(file.Has_Sound());
    EXPECT_EQ(file.Video_Info().width, W);
    EXPECT_EQ(file.Video_Info().height, H);
    EXPECT_EQ(file.Video_Info().frame_count, 12);
    EXPECT_EQ(file.Video_Info().rate / file.Video_Info().scale, 10u);

    const sys::Video_Output_Format bgrx{32, 0xFF0000, 0xFF00, 0xFF};
    std::vector<uint8_t> out(W * H * 4);
    // In order, then backwards, then a jump: each frame carries its number in blue.
    std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 3, 2, 11, 0, 7};
    // Going back from 11 to 3 and jumping from 0 to 7 shows that a frame does not depend on the
    // one read before it.
    for (int n : order) {
        ASSERT_TRUE(file.Read_Frame(n, bgrx, out.data(), W * 4)) << "frame " << n;
        Bgr top = Pixel32(out, 0, 0), bottom = Pixel32(out, W - 1, H - 1);
        // The largest n is 11, giving blue 88 and green 167, so neither value leaves the byte
        // range.
        EXPECT_EQ(top.b, n * 8) << "frame " << n;
        EXPECT_EQ(top.g, 255 - n * 8) << "frame " << n;
        EXPECT_EQ(top.r, 0) << "top row first";
        EXPECT_EQ(bottom.r, 255) << "bottom row last";
    }
    // Valid frame numbers are 0 to 11, so the count itself is the first one refused.
    EXPECT_FALSE(file.Read_Frame(12, bgrx, out.data(), W * 4));
    EXPECT_FALSE(file.Read_Frame(-1, bgrx, out.data(), W * 4));
    EXPECT_FALSE(file.Read_Frame(0, bgrx, out.data(), W * 4 - 1)) << "pitch too small";
}

TEST(VideoFile, OutputFormatsPackTheSamePixel) {
    test::Temp_Data_Root root;
    writers::Write_Avi("clip.avi", Pattern_Video(3), nullptr);
    sys::Video_File file;
    ASSERT_TRUE(file.Open("clip.avi")) << file.Error();
    // Frame 2, bottom row: B = 16, G = 239, R = 255.
    const uint32_t b = 16, g = 239, r = 255;
    // Each expected value packs the same pixel by hand. In 5-6-5 the parts are 31, 59 and 2,
    // giving 0xFF62; in 5-5-5 they are 31, 29 and 2, giving 0x7FA2; 24 and 32 bits both give
    // 0xFFEF10.
    struct Case {
        sys::Video_Output_Format format;
        uint32_t expected;
    } cases[] = {
        {{16, 0xF800, 0x07E0, 0x001F}, (r >> 3) << 11 | (g >> 2) << 5 | b >> 3},
        {{16, 0x7C00, 0x03E0, 0x001F}, (r >> 3) << 10 | (g >> 3) << 5 | b >> 3},
        {{24, 0, 0, 0}, r << 16 | g << 8 | b},
        {{32, 0xFF0000, 0xFF00, 0xFF}, r << 16 | g << 8 | b},
    };
    for (const Case& c : cases) {
        const int bytes = c.format.bit_count / 8;
        // Five extra bytes a row make the pitch differ from the pixel width: at 24 bits a row is
        // 18 + 5 = 23 bytes. The 0xAA fill shows whether a write strays into them.
        std::vector<uint8_t> out(size_t(W * bytes + 5) * H, 0xAA);
        ASSERT_TRUE(file.Read_Frame(2, c.format, out.data(), W * bytes + 5));
        uint32_t v = 0;
        // Only 2, 3 or 4 bytes are copied into a zeroed value, so on a little-endian machine the
        // unused high bytes stay 0 and the comparison holds for every depth.
        std::memcpy(&v, &out[size_t(H - 1) * size_t(W * bytes + 5)], size_t(bytes));
        EXPECT_EQ(v, c.expected) << "bits " << c.format.bit_count;
        EXPECT_EQ(out[size_t(W * bytes)], 0xAA) << "row padding untouched";
    }
    // A 4-4-4 layout is refused both by the query and by the read itself, so a caller who skips
    // the query still gets a failure.
    EXPECT_FALSE(sys::Video_File::Output_Supported({16, 0x0F00, 0x00F0, 0x000F}));
    std::vector<uint8_t> out(W * H * 2);
    EXPECT_FALSE(file.Read_Frame(0, {16, 0x0F00, 0x00F0, 0x000F}, out.data(), W * 2));
}

TEST(VideoFile, SoundStreamComesBackAsWritten) {
    test::Temp_Data_Root root;
    writers::Avi_Video video = Pattern_Video(5, 2997, 100);
    writers::Avi_Sound sound = Ramp_Sound(1500);
    writers::Write_Avi("talk.avi", video, &sound);
    sys::Video_File file;
    ASSERT_TRUE(file.Open("talk.avi")) << file.Error();
    ASSERT_TRUE(file.Has_Sound());
    // Integer division drops the fraction of 29.97; callers who need the exact rate must keep rate
    // and scale apart.
    EXPECT_EQ(file.Video_Info().rate / file.Video_Info().scale, 29u) << "2997 / 100";
    const sys::Sound_Stream_Info& info = file.Sound_Info();
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samples_per_second, 8000);
    EXPECT_EQ(info.bits_per_sample, 16);
    // One mono 16-bit frame takes 2 bytes, and 8000 of them a second make the 16000 below.
    EXPECT_EQ(info.block_align, 2);
    EXPECT_EQ(info.average_bytes_per_second, 16000);
    std::vector<uint8_t> pcm;
    ASSERT_TRUE(file.Read_Sound(pcm));
    EXPECT_EQ(pcm, sound.samples);
    // Reading the sound leaves the video where it was.
    std::vector<uint8_t> out(W * H * 4);
    EXPECT_TRUE(file.Read_Frame(0, {32, 0xFF0000, 0xFF00, 0xFF}, out.data(), W * 4));
}

TEST(VideoFile, BadFilesAreRefused) {
    test::Temp_Data_Root root;
    std::vector<uint8_t> good = writers::Avi_Bytes(Pattern_Video(4), nullptr);
    // The explicit length of 20 keeps the zero bytes inside the header, which would otherwise end
    // the string.
    root.Write_File("junk.avi", std::string("RIFF\x10\0\0\0AVI junkjunk", 20));
    root.Write_File("empty.avi", std::string());
    // 60 bytes of a valid file keep the start of its header but cut off the rest.
    root.Write_File("short.avi", std::vector<uint8_t>(good.begin(), good.begin() + 60));
    // One object takes all the failed opens in turn, so the checks after the loop also show that
    // none of them left a readable stream behind.
    sys::Video_File file;
    for (const char* name : {"missing.avi", "junk.avi", "empty.avi", "short.avi", "..\\x.avi",
                             "/etc/passwd", "http:\\\\host\\x.avi"})
        EXPECT_FALSE(file.Open(name)) << name;
    EXPECT_FALSE(file.Error().empty());
    std::vector<uint8_t> out(W * H * 4);
    EXPECT_FALSE(file.Read_Frame(0, {32, 0xFF0000, 0xFF00, 0xFF}, out.data(), W * 4));
    std::vector<uint8_t> pcm;
    EXPECT_FALSE(file.Read_Sound(pcm));
}
