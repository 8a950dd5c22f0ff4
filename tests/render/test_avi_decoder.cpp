// The video decoder: frames of a generated AVI land in the back surface in order, loop or end
// as asked, and are clipped to the surface; files without video or surfaces it cannot serve
// fail with the decoder's texts.
#include "render/avi_decoder.h"

#include "core/error.h"
#include "support/test_support.h"
#include "sys/gpu/gpu.h"
#include "writers/avi_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// The frame rate is rate / scale, so 2997 and 100 stand for 29.97 frames a second. Frame n carries
// its own number in its colours, which is how the tests tell which frame was drawn.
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

// The depth format goes with the colour format: 16-bit depth for a 16-bit surface, 32-bit for a
// 32-bit one.
std::unique_ptr<gpu::Device> Surface(int w, int h, gpu::Pixel_Format format) {
    gpu::Device_Config c;
    c.width = w;
    c.height = h;
    c.color_format = format;
    c.depth_format =
        format == gpu::Pixel_Format::RGB565 ? gpu::Depth_Format::D16 : gpu::Depth_Format::D24X8;
    return gpu::Create_Software_Device(c);
}

// Returns the pixel in the surface's own format, without conversion, so callers have to compare
// with a value packed for that format. Rows are found by the pitch, which may be larger than width
// times pixel size.
uint32_t Pixel(gpu::Device& d, int x, int y) {
    gpu::Lock_Info info;
    EXPECT_TRUE(d.Lock_Color(&info));
    const int bytes = d.Color_Format() == gpu::Pixel_Format::XRGB8888 ? 4 : 2;
    // Starts at zero because a 16-bit pixel fills only two of the four bytes.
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
    // Blue is 8 times the frame number, so blue / 8 gives the number back for frames 0 to 31; at
    // 32 it starts again from 0. Red grows from 0 in the top row to 255 in the bottom one, which
    // needs h of at least 2. Frame 3, row 5 of 6: B = 24, G = 231, R = 255.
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
        // 29.97 is cut to a whole number, not rounded to 30.
        EXPECT_EQ(decoder.Frames_Per_Second(), 29);
        EXPECT_EQ(decoder.Frame_Count(), 4);
        EXPECT_EQ(decoder.Next_Frame(), -1) << "not playing yet";
        ASSERT_TRUE(decoder.Start());
        std::vector<int> shown;
        // Six steps over four frames: enough to see a looping video wrap to frames 0 and 1, while
        // the other one leaves at the break after frame 3. Copying before advancing is what shows
        // frame 0.
        for (int step = 0; step < 6; ++step) {
            decoder.Copy_Frame_To_Surface();
            shown.push_back(int(Pixel(*surface, 0, 0) & 0xFF) / 8);
            // The corner opposite to the pixel read above. Red is 255 here and 0 in the top row,
            // so a picture drawn upside down would not match.
            EXPECT_EQ(Pixel(*surface, 7, 5), Pattern32(shown.back(), 5, 6)) << "bottom row";
            if (decoder.Next_Frame() == -1)
                break;
        }
        if (loop)
            EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 0, 1}));
        else
            EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3}));
        decoder.Stop();
        // Matters most for the looping decoder, which without Stop would go on returning frames.
        EXPECT_EQ(decoder.Next_Frame(), -1);
    }
}

TEST(AviDecoder, SixteenBitSurfaceGetsItsOwnFormatAndLargeFramesAreClipped) {
    test::Temp_Data_Root root;
    writers::Write_Avi("big.avi", Pattern_Video(40, 30, 2), nullptr);
    auto surface = Surface(16, 8, gpu::Pixel_Format::RGB565);
    AviDecoder decoder("big.avi", surface.get(), false);
    decoder.Start();
    // Advances before anything is copied, so the copy draws frame 1.
    decoder.Next_Frame();
    decoder.Copy_Frame_To_Surface();
    // Frame 1, row 7 of 30: B = 8, G = 247, R = 7 * 255 / 29 = 61.
    const uint32_t b = 8, g = 247, r = 61;
    // The last pixel of the surface. Red belongs to row 7 of 30, so the frame is cut off and not
    // scaled down to 8 rows. In 5-6-5 bits the parts are 7, 61 and 1, together 0x3FA1.
    EXPECT_EQ(Pixel(*surface, 15, 7), (r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

// A file that is there but is no video gives the same text as a missing one. The row without a
// surface uses a good file, so that only the surface can be at fault.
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
            // All these failures are reported by the constructor; reaching the next line means
            // that nothing was thrown.
            AviDecoder decoder(c.file, c.surface, false);
            ADD_FAILURE() << c.file << " opened";
        } catch (const Engine_Error& e) {
            EXPECT_STREQ(e.Text(), c.text) << c.file;
        }
    }
}

// ---- the decoder with sound -----------------------------------------------------------------

namespace {

// A sound buffer whose play position the test sets: the video's clock.
struct Fake_Sound_Buffer : Avi_Sound_Buffer {
    std::vector<uint8_t> bytes;
    uint32_t position = 0;
    bool playing = false;
    int plays = 0, stops = 0;
    // Points to a flag outside the buffer, so a test can still ask whether the buffer exists after
    // it has been deleted.
    bool* alive;
    // The bytes start as 0xEE and not 0, which lets a test tell silence that was written from
    // bytes that were never touched.
    Fake_Sound_Buffer(uint32_t size, bool* alive_) : bytes(size, 0xEE), alive(alive_) {
        *alive = true;
    }
    ~Fake_Sound_Buffer() override { *alive = false; }
    // Copies no more than the buffer holds and leaves the bytes after n as they were.
    bool Fill(const uint8_t* data, uint32_t n) override {
        std::memcpy(bytes.data(), data, std::min<size_t>(n, bytes.size()));
        return true;
    }
    // Play and Stop leave the position alone: time passes only when a test sets it.
    bool Play() override {
        ++plays;
        playing = true;
        return true;
    }
    void Stop() override {
        ++stops;
        playing = false;
    }
    bool Is_Playing() const override { return playing; }
    uint32_t Play_Position() const override { return position; }
};

struct Fake_Sound_Device : Avi_Sound_Device {
    bool refuse = false;
    bool buffer_alive = false;
    // Not owned here. The decoder deletes the buffer, after which this pointer must not be used;
    // buffer_alive tells when.
    Fake_Sound_Buffer* last = nullptr;
    sys::Sound_Stream_Info format;
    Avi_Sound_Buffer* Create_Raw_Buffer(uint32_t size, const sys::Sound_Stream_Info& f) override {
        if (refuse)
            return nullptr;
        format = f;
        return last = new Fake_Sound_Buffer(size, &buffer_alive);
    }
};

// Mono 16-bit sound of `seconds` at 8000 Hz; sample i is i & 0x7FFF.
writers::Avi_Sound Ramp_Sound(double seconds) {
    writers::Avi_Sound s;
    s.channels = 1;
    s.samples_per_second = 8000;
    s.bits_per_sample = 16;
    int n = int(seconds * 8000);
    for (int i = 0; i < n; ++i) {
        // Low byte first, as WAVE samples are stored: sample 300 becomes 0x2C, 0x01. The mask on
        // the high byte keeps the values from going negative.
        s.samples.push_back(uint8_t(i & 0xFF));
        s.samples.push_back(uint8_t((i >> 8) & 0x7F));
    }
    return s;
}

// For 32-bit surfaces only, where the low byte is the whole of blue; in RGB565 it would mix in
// bits of green.
int Shown_Frame(gpu::Device& surface) {
    return int(Pixel(surface, 0, 0) & 0xFF) / 8;
}

} // namespace

TEST(AviSoundDecoder, FramesFollowTheSoundsPlayPositionAndEndWithIt) {
    test::Temp_Data_Root root;
    writers::Avi_Sound sound = Ramp_Sound(1.0);
    writers::Write_Avi("talk.avi", Pattern_Video(8, 6, 10, 10), &sound);
    auto surface = Surface(8, 8, gpu::Pixel_Format::XRGB8888);
    Fake_Sound_Device device;
    {
        AviSoundDecoder decoder("talk.avi", surface.get(), &device, false);
        ASSERT_NE(device.last, nullptr);
        // Valid only while the decoder lives, hence the inner block; the check after it reads the
        // device's flag instead.
        Fake_Sound_Buffer& buffer = *device.last;
        // 10 frames at 10 per second: one second of sound plus one, 16000 bytes a second.
        EXPECT_EQ(device.format.average_bytes_per_second, 16000);
        EXPECT_EQ(decoder.Sound_Buffer_Size(), 32000u);
        EXPECT_EQ(buffer.bytes.size(), 32000u);
        EXPECT_EQ(decoder.Next_Frame(), -1) << "not playing yet";

        ASSERT_TRUE(decoder.Start());
        EXPECT_EQ(buffer.plays, 1);
        // The whole sound sits at the start of the buffer; the rest is silence.
        EXPECT_TRUE(std::equal(sound.samples.begin(), sound.samples.end(), buffer.bytes.begin()));
        // The sound ends at byte 16000, so this one lies in the second after it. It held 0xEE at
        // first, so the zero was really written.
        EXPECT_EQ(buffer.bytes[20000], 0);
        decoder.Copy_Frame_To_Surface();
        EXPECT_EQ(Shown_Frame(*surface), 0);

        // The frame is position * 10 / 16000, rounded down: 1599 gives 0, 1600 gives 1, 8000 gives
        // 5. A position of 16000 gives 10, one past the last frame, so the call returns -1 and
        // frame 9 stays on the surface. The result says whether the video goes on, not which frame
        // is current.
        struct Step {
            uint32_t position; // bytes
            int result;
            int frame; // shown afterwards
        } steps[] = {
            {1599, 0, 0},  // still frame 0
            {1600, 0, 1},  // 0.1 s
            {1700, 0, 1},  // unchanged
            {8000, 0, 5},  // frames 2..4 skipped
            {15999, 0, 9}, // the last frame
            {16000, -1, 9} // the frame count: the end
        };
        for (const Step& s : steps) {
            buffer.position = s.position;
            EXPECT_EQ(decoder.Next_Frame(), s.result) << s.position;
            decoder.Copy_Frame_To_Surface();
            EXPECT_EQ(Shown_Frame(*surface), s.frame) << s.position;
        }
        EXPECT_FALSE(buffer.playing) << "the end stops the sound";
        decoder.Stop();
        EXPECT_EQ(decoder.Next_Frame(), -1);
    }
    EXPECT_FALSE(device.buffer_alive) << "the decoder releases its buffer";
}

TEST(AviSoundDecoder, ASoundThatRanOutEndsTheVideo) {
    test::Temp_Data_Root root;
    writers::Avi_Sound sound = Ramp_Sound(0.5);
    writers::Write_Avi("talk.avi", Pattern_Video(4, 4, 5, 10), &sound);
    auto surface = Surface(8, 8, gpu::Pixel_Format::RGB565);
    Fake_Sound_Device device;
    AviSoundDecoder decoder("talk.avi", surface.get(), &device, false);
    decoder.Start();
    // A long stall: the buffer reached its end and reset its position to 0.
    device.last->playing = false;
    // Position 0 on its own would mean frame 0 and a video that goes on. Only the buffer no longer
    // playing shows that the sound is over.
    device.last->position = 0;
    EXPECT_EQ(decoder.Next_Frame(), -1);
}

TEST(AviSoundDecoder, SetUpFailuresThrowTheSoundTexts) {
    test::Temp_Data_Root root;
    writers::Write_Avi("mute.avi", Pattern_Video(4, 4, 3), nullptr);
    writers::Avi_Sound sound = Ramp_Sound(0.2);
    writers::Write_Avi("talk.avi", Pattern_Video(4, 4, 3), &sound);
    auto surface = Surface(8, 8, gpu::Pixel_Format::RGB565);
    // The refusing device returns no buffer, and it must lead to the same text as having no device
    // at all.
    Fake_Sound_Device device, refusing;
    refusing.refuse = true;
    struct Case {
        const char* file;
        Avi_Sound_Device* device;
        const char* text;
    } cases[] = {
        {"missing.avi", &device, "AVI-File not found"},
        {"mute.avi", &device, "Soundstream in AVI-File not found"},
        {"talk.avi", &refusing, "InitSound failed for AVI-File"},
        {"talk.avi", nullptr, "InitSound failed for AVI-File"},
    };
    for (const Case& c : cases) {
        try {
            AviSoundDecoder decoder(c.file, surface.get(), c.device, false);
            ADD_FAILURE() << c.file << " opened";
        } catch (const Engine_Error& e) {
            EXPECT_STREQ(e.Text(), c.text) << c.file;
        }
    }
    // The file without sound still plays without it.
    AviDecoder video("mute.avi", surface.get(), false);
    EXPECT_TRUE(video.Start());
    // 0 means that the video goes on; it has just moved to frame 1.
    EXPECT_EQ(video.Next_Frame(), 0);
}
