// The mixer: gains of volume and pan, resampling by frequency, cursors, rings, duplicates and
// the range checks of its controls; the memory output's virtual clock; the SDL output.
#include "sys/audio/audio_mixer.h"
#include "sys/audio/audio_out.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace sys::audio;

namespace {

// The usual format of these tests: a frame is 2 bytes, so a byte offset is twice a frame number.
Pcm_Format Mono16(int rate = 22050) {
    return Pcm_Format{
        rate,
        1,
        16,
    };
}

// Fills a 16-bit buffer with one constant value per channel.
void Fill16(Mix_Buffer* b, int16_t left, int16_t right) {
    // Locking the full size from offset 0 does not wrap, so the first part covers the whole buffer
    // and the second is not written.
    uint8_t *p = nullptr, *p2 = nullptr;
    uint32_t n = 0, n2 = 0;
    ASSERT_EQ(b->Lock(0, b->Size(), &p, &n, &p2, &n2), AUDIO_OK);
    int ch = b->Format().channels;
    // Steps by whole frames, 2 bytes for mono and 4 for stereo; with mono the right value is
    // ignored.
    for (uint32_t i = 0; i + 2 * ch <= n; i += 2 * ch) {
        std::memcpy(p + i, &left, 2);
        if (ch == 2)
            std::memcpy(p + i + 2, &right, 2);
    }
}

} // namespace

TEST(Mixer, VolumeAndPanGiveTheChannelGains) {
    struct Case {
        // Both are in hundredths of a decibel: -600 is -6 dB, a gain of 10^-0.3 or about 0.501.
        // Pan weakens only the far side, and the two multiply: volume -2000 with pan 1000 gives
        // 0.1 on the right and about 0.032 on the left.
        int volume, pan;
        double left, right;
    } cases[] = {
        {0, 0, 1.0, 1.0},
        {-600, 0, std::pow(10.0, -0.3), std::pow(10.0, -0.3)},
        {0, 2000, 0.1, 1.0},  // right: the left side loses 20 dB
        {0, -2000, 1.0, 0.1}, // left
        {0, PAN_RIGHT, 0.0, 1.0},
        {0, PAN_LEFT, 1.0, 0.0},
        {VOLUME_SILENT, 0, 0.0, 0.0},
        {-2000, 1000, 0.1 * std::pow(10.0, -0.5), 0.1},
    };
    for (const Case& c : cases) {
        Mixer m(22050);
        Mix_Buffer* b = nullptr;
        ASSERT_EQ(m.Create_Buffer(Mono16(), 2000, true, &b), AUDIO_OK);
        Fill16(b, 16000, 0);
        ASSERT_EQ(b->Set_Volume(c.volume), AUDIO_OK);
        ASSERT_EQ(b->Set_Pan(c.pan), AUDIO_OK);
        b->Play(true);
        int16_t out[2 * 64];
        m.Mix(out, 64);
        // Output is interleaved stereo, so indexes 20 and 21 are the left and right of frame 10.
        // The tolerance of 0.002 allows 32 sample units of rounding at 16000.
        EXPECT_NEAR(out[20] / 16000.0, c.left, 0.002) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[21] / 16000.0, c.right, 0.002) << c.volume << " " << c.pan;
    }
}

TEST(Mixer, FrequencySetsHowFastFramesAreConsumed) {
    // 1000 frames at 22050 Hz played into a 22050 Hz output: the cursor moves one frame per
    // output frame at the format's rate, two at twice the rate, 100/22050 at 100 Hz.
    struct Case {
        int frequency;
        int output_frames;
        uint32_t expected_frame;
    } cases[] = {{22050, 300, 300}, {44100, 300, 600}, {11025, 300, 150}, {100, 2205, 10}};
    for (const Case& c : cases) {
        Mixer m(22050);
        Mix_Buffer* b = nullptr;
        ASSERT_EQ(m.Create_Buffer(Mono16(), 2000, true, &b), AUDIO_OK);
        ASSERT_EQ(b->Set_Frequency(c.frequency), AUDIO_OK);
        b->Play(false);
        std::vector<int16_t> out(size_t(c.output_frames) * 2);
        m.Mix(out.data(), c.output_frames);
        // The write cursor starts at a value that cannot be right, so the comparison below proves
        // it was set.
        uint32_t play = 0, write = 1;
        b->Get_Current_Position(&play, &write);
        // The cursor is in bytes: 600 frames are 1200. At 100 Hz the step with 32 fraction bits is
        // about 19478309.73; rounded up, 2205 steps just pass frame 10, while a step cut short
        // would leave the cursor in frame 9.
        EXPECT_EQ(play, c.expected_frame * 2) << c.frequency;
        EXPECT_EQ(write, play);
    }
}

TEST(Mixer, OneShotStopsAtItsEndAndLoopWraps) {
    Mixer m(22050);
    Mix_Buffer *once = nullptr, *loop = nullptr;
    ASSERT_EQ(m.Create_Buffer(Mono16(), 200, true, &once), AUDIO_OK); // 100 frames
    ASSERT_EQ(m.Create_Buffer(Mono16(), 200, true, &loop), AUDIO_OK);
    Fill16(once, 10000, 0);
    // The loop is silent, so everything heard in the output comes from the one-shot buffer.
    Fill16(loop, 0, 0);
    once->Play(false);
    loop->Play(true);
    std::vector<int16_t> out(2 * 150);
    m.Mix(out.data(), 150);
    EXPECT_FALSE(once->Is_Playing());
    EXPECT_TRUE(loop->Is_Playing());
    // Frame 99 is the last of the 100, and its left sample is at index 198.
    EXPECT_EQ(out[2 * 99], 10000);
    EXPECT_EQ(out[2 * 100], 0); // nothing after the end
    uint32_t play = 0;
    loop->Get_Current_Position(&play, nullptr);
    EXPECT_EQ(play, 100u); // 150 frames into a 100-frame loop: frame 50
    // The finished one-shot no longer counts as playing, although it still exists.
    EXPECT_EQ(m.Playing_Count(), 1);
}

// A looping buffer shorter than one mixing step (frequency over output rate) wraps by whole
// buffer lengths: the mixer reads only the buffer's own frames and its cursor stays in it.
TEST(Mixer, LoopShorterThanOneStepStaysInsideItsFrames) {
    // In each case one step is longer than the buffer: about 4.5 frames over 1, 100 over 3, and
    // 11.025 over 7. Subtracting the length once would not bring the cursor back inside.
    struct Case {
        const char* what;
        int output_rate;
        Pcm_Format format;
        uint32_t frames;
    } cases[] = {
        {"1 frame, 8 bits, 100000 Hz into 22050 Hz", 22050, {100000, 1, 8}, 1},
        {"3 frames, 16-bit stereo, 100000 Hz into 1000 Hz", 1000, {100000, 2, 16}, 3},
        {"7 frames, 16 bits, 44100 Hz into 4000 Hz", 4000, {44100, 1, 16}, 7},
    };
    for (const Case& c : cases) {
        Mixer m(c.output_rate);
        Mix_Buffer* b = nullptr;
        const uint32_t fb = uint32_t(c.format.Frame_Bytes());
        ASSERT_EQ(m.Create_Buffer(c.format, c.frames * fb, true, &b), AUDIO_OK) << c.what;
        if (c.format.bits_per_sample == 8) {
            // The fill helper writes 16-bit samples, so 8-bit data is set here directly.
            uint8_t *p = nullptr, *p2 = nullptr;
            uint32_t n = 0, n2 = 0;
            ASSERT_EQ(b->Lock(0, b->Size(), &p, &n, &p2, &n2), AUDIO_OK);
            // 8-bit samples are centred on 0x80: 0xC0 is 64 above it, and 64 * 256 = 16384, the
            // same level as the 16-bit cases.
            std::memset(p, 0xC0, n); // +0.5
        } else {
            Fill16(b, 16384, 16384);
        }
        b->Play(true);
        // Every output frame is the buffer's one value; a read outside the buffer shows.
        std::vector<int16_t> out(2 * 4000);
        m.Mix(out.data(), 4000);
        int wrong = 0;
        // All wrong samples are counted, but only the first three are reported, to keep a failure
        // readable.
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i] != 16384 && wrong++ < 3)
                ADD_FAILURE() << c.what << ": sample " << i << " is " << out[i];
        // The cursor after k steps is (k x step) modulo the buffer.
        const uint64_t step =
            ((uint64_t(c.format.samples_per_second) << 32) + uint64_t(c.output_rate) / 2) /
            uint64_t(c.output_rate);
        const uint64_t end = uint64_t(c.frames) << 32;
        for (int k = 1; k <= 5; ++k) {
            // Starting again from 0 each time makes k the total number of steps, so an error does
            // not carry over into the next check.
            ASSERT_EQ(b->Set_Current_Position(0), AUDIO_OK);
            m.Mix(out.data(), k);
            uint32_t play = 0;
            b->Get_Current_Position(&play, nullptr);
            // In the 7-frame case one step lands on 11.025 - 7 = 4.025, so frame 4, byte 8. In the
            // stereo case 100 modulo 3 is frame 1, byte 4.
            EXPECT_EQ(play, uint32_t(((uint64_t(k) * step) % end) >> 32) * fb)
                << c.what << ", " << k << " steps";
        }
        EXPECT_TRUE(b->Is_Playing());
    }
}

TEST(Mixer, EightBitSilenceAndStereoChannels) {
    Mixer m(22050);
    Mix_Buffer *b8 = nullptr, *st = nullptr;
    ASSERT_EQ(m.Create_Buffer(Pcm_Format{22050, 1, 8}, 100, true, &b8), AUDIO_OK);
    ASSERT_EQ(m.Create_Buffer(Pcm_Format{22050, 2, 16}, 400, true, &st), AUDIO_OK);
    Fill16(st, 8000, -4000);
    // Both buffers are mixed together, so if the fresh 8-bit one held anything but its midpoint,
    // the stereo values below would be shifted.
    b8->Play(true); // created as 0x80: silence
    st->Play(true);
    int16_t out[2 * 16];
    m.Mix(out, 16);
    EXPECT_EQ(out[10], 8000);
    EXPECT_EQ(out[11], -4000);
}

// Three buffers of 20000 add up to 60000, which must stop at 32767; stored in 16 bits without a
// limit it would wrap to -5536.
TEST(Mixer, OutputClampsTheSum) {
    Mixer m(22050);
    for (int i = 0; i < 3; ++i) {
        Mix_Buffer* b = nullptr;
        ASSERT_EQ(m.Create_Buffer(Mono16(), 100, true, &b), AUDIO_OK);
        Fill16(b, 20000, 0);
        b->Play(true);
    }
    int16_t out[8];
    m.Mix(out, 4);
    EXPECT_EQ(out[0], 32767);
}

TEST(Mixer, LockWrapsAroundTheRing) {
    Mixer m(22050);
    Mix_Buffer* b = nullptr;
    ASSERT_EQ(m.Create_Buffer(Mono16(), 1000, false, &b), AUDIO_OK);
    uint8_t *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // From offset 900 only 100 bytes are left before the end at 1000, so the other 200 come from
    // the start of the buffer, as the pointer check below confirms.
    ASSERT_EQ(b->Lock(900, 300, &p1, &n1, &p2, &n2), AUDIO_OK);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(n2, 200u);
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(p2 + 900, p1);
    EXPECT_EQ(b->Lock(0, 1001, &p1, &n1, &p2, &n2), AUDIO_INVALID_PARAM);
    // A range that wraps needs somewhere to return its second part; without those pointers the
    // lock is refused.
    EXPECT_EQ(b->Lock(900, 300, &p1, &n1, nullptr, nullptr), AUDIO_INVALID_PARAM);
}

TEST(Mixer, DuplicatesShareSamplesAndCanBeRefused) {
    Mixer m(22050);
    Mix_Buffer *a = nullptr, *d = nullptr, *e = nullptr;
    ASSERT_EQ(m.Create_Buffer(Mono16(), 100, true, &a), AUDIO_OK);
    ASSERT_EQ(m.Duplicate_Buffer(a, &d), AUDIO_OK);
    EXPECT_TRUE(d->Is_Duplicate());
    // Written through the original after the duplicate was made, yet heard through the duplicate:
    // the samples are shared, not copied.
    Fill16(a, 1234, 0);
    d->Play(true);
    int16_t out[4];
    m.Mix(out, 2);
    EXPECT_EQ(out[0], 1234);
    // The one existing duplicate already uses up this limit, so the next request fails and e stays
    // null.
    m.Set_Duplicate_Limit(1);
    EXPECT_EQ(m.Duplicate_Buffer(a, &e), AUDIO_NOT_DUPLICABLE);
    EXPECT_EQ(e, nullptr);
    m.Release_Buffer(a); // the duplicate keeps the samples alive
    m.Mix(out, 2);
    EXPECT_EQ(out[0], 1234);
    m.Release_Buffer(d);
    EXPECT_EQ(m.Duplicate_Buffer(nullptr, &e), AUDIO_INVALID_PARAM);
    // Both buffers were released and the refused requests added none.
    EXPECT_EQ(m.Buffer_Count(), 0);
}

TEST(Mixer, ControlsAndFormatsOutsideTheirRangesAreRefused) {
    Mixer m(22050);
    Mix_Buffer* b = nullptr;
    EXPECT_EQ(m.Create_Buffer(Pcm_Format{22050, 1, 24}, 300, true, &b), AUDIO_BAD_FORMAT);
    EXPECT_EQ(m.Create_Buffer(Pcm_Format{22050, 0, 16}, 300, true, &b), AUDIO_BAD_FORMAT);
    EXPECT_EQ(m.Create_Buffer(Pcm_Format{50, 1, 16}, 300, true, &b), AUDIO_BAD_FORMAT);
    // 301 bytes is not a whole number of 2-byte frames.
    EXPECT_EQ(m.Create_Buffer(Mono16(), 301, true, &b), AUDIO_INVALID_PARAM);
    EXPECT_EQ(m.Create_Buffer(Mono16(), 0, true, &b), AUDIO_INVALID_PARAM);
    ASSERT_EQ(m.Create_Buffer(Mono16(), 300, true, &b), AUDIO_OK);
    // Volume can only reduce: 0 is the top of its range, and the next line goes one below the
    // bottom.
    EXPECT_EQ(b->Set_Volume(1), AUDIO_INVALID_PARAM);
    EXPECT_EQ(b->Set_Volume(-10001), AUDIO_INVALID_PARAM);
    EXPECT_EQ(b->Set_Pan(10001), AUDIO_INVALID_PARAM);
    // The limits are inclusive, 100 to 100000: the values one outside fail, and the upper limit
    // itself is accepted below.
    EXPECT_EQ(b->Set_Frequency(99), AUDIO_INVALID_PARAM);
    EXPECT_EQ(b->Set_Frequency(100001), AUDIO_INVALID_PARAM);
    EXPECT_EQ(b->Set_Frequency(100000), AUDIO_OK);
    // Positions run from 0 to 299 here; the size itself is already outside, not a wrap to the
    // start.
    EXPECT_EQ(b->Set_Current_Position(300), AUDIO_INVALID_PARAM);
    EXPECT_EQ(b->Set_Current_Position(7), AUDIO_OK);
    uint32_t play = 0;
    b->Get_Current_Position(&play, nullptr);
    EXPECT_EQ(play, 6u); // whole frames
    EXPECT_STREQ(Result_Text(AUDIO_BAD_FORMAT), "Unsupported sample format");
}

TEST(MemoryOutput, VirtualClockMixesOnDemand) {
    // At 1000 frames a second a time in seconds turns directly into frames, and nothing is mixed
    // until the clock is advanced.
    Memory_Output out(1000);
    Mix_Buffer* b = nullptr;
    ASSERT_EQ(out.Get_Mixer().Create_Buffer(Pcm_Format{1000, 1, 16}, 200, true, &b), AUDIO_OK);
    Fill16(b, 5000, 0);
    b->Play(false);
    // 0.05 s at 1000 Hz is 50 frames, half of the 100-frame buffer.
    out.Advance_To(0.05);
    EXPECT_EQ(out.Frames_Mixed(), 50u);
    out.Advance_To(0.04); // the clock never goes back
    EXPECT_EQ(out.Frames_Mixed(), 50u);
    out.Advance_To(0.2);
    EXPECT_DOUBLE_EQ(out.Seconds(), 0.2);
    // 0.2 s is 200 stereo frames, so 400 samples. The recording continues past the end of the
    // buffer, with silence from frame 100.
    ASSERT_EQ(out.Recording().size(), 400u);
    EXPECT_EQ(out.Recording()[2 * 99], 5000);
    EXPECT_EQ(out.Recording()[2 * 100], 0);
}

// The SDL output (the dummy driver in headless runs) mixes on its own thread while the main
// thread changes the controls.
TEST(SdlOutput, AudioThreadConsumesBuffers) {
    // The final 0 keeps a value that is already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0); // headless unless the run chose a driver
    std::string error;
    auto out = Open_Sdl_Output(22050, &error);
    if (!out)
        GTEST_SKIP() << "no audio device: " << error;
    EXPECT_FALSE(out->Is_Virtual());
    Mix_Buffer* b = nullptr;
    ASSERT_EQ(out->Get_Mixer().Create_Buffer(Mono16(), 4410, true, &b), AUDIO_OK); // 0.1 s
    b->Play(false);
    // The sound lasts 0.1 s; the limit of 1000 waits of 10 ms, about 10 s, keeps a stalled audio
    // thread from hanging the test.
    for (int i = 0; i < 1000 && b->Is_Playing(); ++i) {
        // Both controls stay in range while the other thread mixes: volume runs from 0 to -99 and
        // pan from -1000 to 1000 in steps of 100.
        b->Set_Volume(-(i % 100));
        b->Set_Pan((i % 21) * 100 - 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Nothing here stops the buffer, so it can only have ended because the audio thread consumed
    // it.
    EXPECT_FALSE(b->Is_Playing());
    out->Get_Mixer().Release_Buffer(b);
}
