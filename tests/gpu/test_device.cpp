// The software device's surfaces, locks, clears, textures and texture memory, and the
// configurations it refuses.
#include "gpu_test.h"

using namespace gpu_test;
using gpu::Pixel_Format;

// A refused configuration gives a null device, not an exception. Sizes of zero, below zero and
// 8193 fail, and so do the two formats with alpha, which the texture tests below accept for
// textures but which cannot serve as a colour buffer.
TEST(Device, RefusesUnusableConfigurations) {
    struct Case {
        int width, height;
        Pixel_Format color;
        bool made;
    };
    const Case cases[] = {
        {640, 480, Pixel_Format::RGB565, true},    {640, 480, Pixel_Format::XRGB8888, true},
        {1, 1, Pixel_Format::RGB565, true},        {0, 480, Pixel_Format::RGB565, false},
        {640, -1, Pixel_Format::RGB565, false},    {8193, 480, Pixel_Format::RGB565, false},
        {640, 480, Pixel_Format::ARGB4444, false}, {640, 480, Pixel_Format::ARGB1555, false},
    };
    for (const Case& c : cases) {
        gpu::Device_Config config;
        config.width = c.width;
        config.height = c.height;
        config.color_format = c.color;
        auto d = gpu::Create_Software_Device(config);
        EXPECT_EQ(d != nullptr, c.made) << c.width << "x" << c.height << " " << int(c.color);
        // The getters are checked just for devices that were made, as a refused case leaves d
        // null.
        if (d) {
            EXPECT_EQ(d->Width(), c.width);
            EXPECT_EQ(d->Height(), c.height);
            EXPECT_EQ(d->Color_Format(), c.color);
        }
    }
}

// Colour and depth each have a lock that must be released before the next one is granted. The
// pitch of 80 is 40 pixels of 2 bytes, so rows carry no padding.
TEST(Device, SurfaceLocksGiveTheBuffersOnceAtATime) {
    for (gpu::Depth_Format depth : {gpu::Depth_Format::D16, gpu::Depth_Format::D24X8}) {
        auto d = Make_Device(Pixel_Format::RGB565, depth, 40, 30);
        gpu::Lock_Info color, again, z;
        ASSERT_TRUE(d->Lock_Color(&color));
        EXPECT_EQ(color.width, 40);
        EXPECT_EQ(color.height, 30);
        EXPECT_EQ(color.pitch, 80);
        EXPECT_FALSE(d->Lock_Color(&again)) << "a locked surface cannot be locked again";
        // A refused lock must leave no pointer behind that a caller could write through.
        EXPECT_EQ(again.pixels, nullptr);
        d->Unlock_Color();
        d->Unlock_Color(); // unlocking an unlocked surface does nothing
        EXPECT_TRUE(d->Lock_Color(&again));
        // The buffer stays at the same address from one lock to the next when nothing is drawn
        // between them.
        EXPECT_EQ(again.pixels, color.pixels);
        d->Unlock_Color();

        ASSERT_TRUE(d->Lock_Depth(&z));
        EXPECT_EQ(z.pitch, 40 * gpu::Depth_Bytes_Per_Pixel(depth));
        EXPECT_FALSE(d->Lock_Depth(&again));
        d->Unlock_Depth();
        // The colour surface is unlocked here, so the null argument is the one reason left for the
        // refusal.
        EXPECT_FALSE(d->Lock_Color(nullptr));
    }
}

TEST(Device, ClearFillsEachBufferInItsEncoding) {
    auto d = Make_Device(Pixel_Format::RGB565, gpu::Depth_Format::D24X8, 8, 8);
    // The depth argument 0.0 must be ignored because CLEAR_DEPTH is not set; the buffer keeps the
    // 1.0 that Make_Device cleared it to.
    d->Clear(gpu::CLEAR_COLOR, 0xFF8000, 0.0f);
    gpu::Lock_Info lock;
    ASSERT_TRUE(d->Lock_Color(&lock));
    uint16_t p;
    // Pixel (7, 7), the last of the 8 x 8 buffer: seven rows down and 7 x 2 = 14 bytes in, so a
    // clear that stops early is noticed.
    std::memcpy(&p, static_cast<uint8_t*>(lock.pixels) + 7 * lock.pitch + 14, 2);
    EXPECT_EQ(p, 0xFC00); // red 31, green 32 (0x80 is nearer 130 than 125), blue 0
    d->Unlock_Color();
    ASSERT_TRUE(d->Lock_Depth(&lock));
    uint32_t z;
    std::memcpy(&z, lock.pixels, 4);
    // D24X8 keeps the depth in the upper 24 bits and zero in the low byte, so 1.0 reads as
    // 0xFFFFFF shifted left by 8.
    EXPECT_EQ(z, 0xFFFFFF00u) << "the depth was not part of the clear";
    d->Unlock_Depth();
    d->Clear(gpu::CLEAR_DEPTH, 0, 0.5f);
    ASSERT_TRUE(d->Lock_Depth(&lock));
    std::memcpy(&z, static_cast<uint8_t*>(lock.pixels) + 7 * lock.pitch + 28, 4);
    // 0.5 x 0xFFFFFF is 8388607.5; the expected value is the upper neighbour 0x800000, shifted
    // left by 8.
    EXPECT_EQ(z, 0x80000000u);
    d->Unlock_Depth();
}

TEST(Device, CpuWritesAndMidSceneDepthReadsSeeTheDraws) {
    // Draw, read the depth under a lock, write colour through a lock, then blend over it.
    auto d = Make_Device(Pixel_Format::XRGB8888, gpu::Depth_Format::D16, 16, 16);
    gpu::Render_State s = Flat_State();
    s.depth_test = true;
    s.depth_write = true;
    d->Set_State(s);
    Rect(*d, 0, 0, 8, 8, 0.25f, 0xFF0000FF);
    gpu::Lock_Info lock;
    ASSERT_TRUE(d->Lock_Depth(&lock));
    uint16_t z;
    std::memcpy(&z, static_cast<uint8_t*>(lock.pixels) + 4 * lock.pitch + 8, 2);
    // Pixel (4, 4) lies inside the rectangle. 0.25 x 65535 is 16383.75, which rounds to 16384;
    // truncation would give 16383.
    EXPECT_EQ(z, 16384);
    d->Unlock_Depth();

    ASSERT_TRUE(d->Lock_Color(&lock));
    const uint32_t written = 0x00406080;
    // Pixel (2, 2): two rows down, 2 x 4 = 8 bytes in.
    std::memcpy(static_cast<uint8_t*>(lock.pixels) + 2 * lock.pitch + 8, &written, 4);
    d->Unlock_Color();
    s.depth_test = false;
    s.blend = true;
    // One plus One adds source to destination, so the result shows whether the blend read the
    // value written by the CPU or an older one.
    s.blend_source = gpu::Blend::One;
    s.blend_dest = gpu::Blend::One;
    d->Set_State(s);
    Rect(*d, 0, 0, 8, 8, 0.25f, 0xFF010101);
    const Image img = Read_Color(*d);
    // 0x406080 + 0x010101 = 0x416181. At (3, 3) the first rectangle's blue 0xFF is still there,
    // and adding 1 saturates instead of carrying into green.
    EXPECT_EQ(img.At(2, 2), 0x416181u);
    EXPECT_EQ(img.At(3, 3), 0x0101FFu);
}

// Sides must be powers of two, and the longer one limits the levels: 256 halves down to 1 in 9
// levels, so 10 are refused even though 9 are fine for 256 x 64.
TEST(Textures, CreationChecksFormatSizesAndLevels) {
    struct Case {
        Pixel_Format format;
        int width, height, levels;
        bool made;
    };
    const Case cases[] = {
        {Pixel_Format::RGB565, 256, 256, 9, true},    {Pixel_Format::ARGB1555, 256, 64, 9, true},
        {Pixel_Format::ARGB4444, 1, 1, 1, true},      {Pixel_Format::RGB565, 2048, 1, 12, true},
        {Pixel_Format::RGB565, 256, 256, 10, false},  {Pixel_Format::RGB565, 256, 256, 0, false},
        {Pixel_Format::RGB565, 100, 64, 1, false},    {Pixel_Format::RGB565, 4096, 4096, 1, false},
        {Pixel_Format::RGB565, 0, 64, 1, false},      {Pixel_Format::XRGB8888, 64, 64, 1, false},
    };
    for (const Case& c : cases) {
        // A new device for each case keeps textures of earlier cases from using up the memory of
        // later ones.
        auto d = Make_Device();
        gpu::Texture* t = d->Create_Texture(c.format, c.width, c.height, c.levels);
        EXPECT_EQ(t != nullptr, c.made) << c.width << "x" << c.height << " levels " << c.levels;
        if (t) {
            EXPECT_EQ(t->Levels(), c.levels);
            // The shorter side stops at 1: for 256 x 64 the last level is 8, where 64 >> 8 would
            // be 0.
            EXPECT_EQ(t->Width(c.levels - 1), std::max(1, c.width >> (c.levels - 1)));
            EXPECT_EQ(t->Height(c.levels - 1), std::max(1, c.height >> (c.levels - 1)));
            // Asking one level past the last gives 0.
            EXPECT_EQ(t->Width(c.levels), 0);
        }
    }
}

TEST(Textures, MemoryIsCountedPerLevelAndReturned) {
    gpu::Device_Config config;
    config.width = 8;
    config.height = 8;
    // Room for four textures of 21504 bytes (86016) with 13984 left over, so the fifth must fail.
    config.texture_memory = 100000;
    auto d = gpu::Create_Software_Device(config);
    // 128 x 64 with 3 levels: (8192 + 2048 + 512) texels of 2 bytes.
    gpu::Texture* a = d->Create_Texture(Pixel_Format::RGB565, 128, 64, 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(d->Texture_Memory_Free(), 100000u - 21504u);
    gpu::Texture* b = d->Create_Texture(Pixel_Format::RGB565, 128, 64, 3);
    gpu::Texture* c = d->Create_Texture(Pixel_Format::RGB565, 128, 64, 3);
    gpu::Texture* e = d->Create_Texture(Pixel_Format::RGB565, 128, 64, 3);
    EXPECT_NE(e, nullptr);
    EXPECT_EQ(d->Texture_Memory_Free(), 100000u - 4 * 21504u);
    EXPECT_EQ(d->Create_Texture(Pixel_Format::RGB565, 128, 64, 3), nullptr) << "memory is full";
    d->Destroy_Texture(b);
    EXPECT_EQ(d->Texture_Memory_Free(), 100000u - 3 * 21504u);
    d->Destroy_Texture(b); // already gone: ignored
    d->Destroy_Texture(nullptr);
    // A repeated or null destroy must not credit the memory twice.
    EXPECT_EQ(d->Texture_Memory_Free(), 100000u - 3 * 21504u);
    EXPECT_NE(d->Create_Texture(Pixel_Format::RGB565, 128, 64, 3), nullptr);
    EXPECT_EQ(d->Texture_Memory_Free(), 100000u - 4 * 21504u);
    (void)c;
}

TEST(Textures, LocksAndUploadsOfLevels) {
    auto d = Make_Device(Pixel_Format::XRGB8888, gpu::Depth_Format::D16, 8, 8);
    gpu::Texture* t = Make_Texture(*d, Pixel_Format::RGB565, 4, 2, 3,
                                   [](int, int, int) { return Pack_565(31, 0, 0); });
    gpu::Lock_Info lock, again;
    // The 4 x 2 texture has levels 0 to 2, of 4 x 2, 2 x 1 and 1 x 1 texels.
    EXPECT_FALSE(d->Lock_Texture(t, 3, &lock)) << "no such level";
    EXPECT_FALSE(d->Lock_Texture(t, -1, &lock));
    ASSERT_TRUE(d->Lock_Texture(t, 2, &lock));
    EXPECT_EQ(lock.width, 1);
    EXPECT_EQ(lock.height, 1);
    EXPECT_EQ(lock.pitch, 2);
    EXPECT_FALSE(d->Lock_Texture(t, 2, &again)) << "level already locked";
    d->Unlock_Texture(t, 2);
    ASSERT_TRUE(d->Lock_Texture(t, 0, &lock));
    EXPECT_EQ(lock.pitch, 8);
    d->Unlock_Texture(t, 0);

    gpu::Render_State s = Flat_State();
    s.texture = t;
    s.color_op = gpu::Texture_Op::Select_Arg1;
    s.filter = gpu::Filter::Point;
    s.mip_filter = gpu::Mip_Filter::None;
    d->Set_State(s);
    // Four by two pixels over a 4 x 2 texture with point sampling: each pixel shows exactly one
    // texel, so At(1, 1) is texel (1, 1).
    Rect(*d, 0, 0, 4, 2, 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(Read_Color(*d).At(1, 1), 0xFF0000u);

    // New texels written under a lock are drawn after the unlock, with the state unchanged.
    ASSERT_TRUE(d->Lock_Texture(t, 0, &lock));
    const uint16_t blue = Pack_565(0, 0, 31);
    // Texel (1, 1): one row down and 2 bytes in. Its neighbour (0, 1) must stay red.
    std::memcpy(static_cast<uint8_t*>(lock.pixels) + lock.pitch + 2, &blue, 2);
    d->Unlock_Texture(t, 0);
    Rect(*d, 0, 0, 4, 2, 0.5f, 0xFFFFFFFF);
    const Image img = Read_Color(*d);
    EXPECT_EQ(img.At(1, 1), 0x0000FFu);
    EXPECT_EQ(img.At(0, 1), 0xFF0000u);
}

TEST(Textures, DestroyingTheBoundTextureUnbindsIt) {
    auto d = Make_Device(Pixel_Format::XRGB8888, gpu::Depth_Format::D16, 8, 8);
    gpu::Texture* t = Make_Texture(*d, Pixel_Format::RGB565, 2, 2, 1,
                                   [](int, int, int) { return Pack_565(0, 63, 0); });
    gpu::Render_State s = Flat_State();
    s.texture = t;
    // Modulate multiplies texture and diffuse, so with a missing texture read as white the diffuse
    // colour comes out unchanged.
    s.color_op = gpu::Texture_Op::Modulate;
    d->Set_State(s);
    Rect(*d, 0, 0, 4, 4, 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(Read_Color(*d).At(1, 1), 0x00FF00u);
    d->Destroy_Texture(t);
    EXPECT_EQ(d->State().texture, nullptr);
    Rect(*d, 0, 0, 4, 4, 0.5f, 0xFF102030);
    EXPECT_EQ(Read_Color(*d).At(1, 1), 0x102030u) << "no texture reads as white";
    // A texture of another device, or a stale pointer, reads as no texture too.
    auto other = Make_Device(Pixel_Format::XRGB8888, gpu::Depth_Format::D16, 8, 8);
    // The foreign texture is black on purpose: if it were sampled, the product would be 0 and not
    // 0x405060.
    gpu::Texture* foreign = Make_Texture(*other, Pixel_Format::RGB565, 2, 2, 1,
                                         [](int, int, int) { return Pack_565(0, 0, 0); });
    s.texture = foreign;
    d->Set_State(s);
    Rect(*d, 0, 0, 4, 4, 0.5f, 0xFF405060);
    EXPECT_EQ(Read_Color(*d).At(1, 1), 0x405060u);
    EXPECT_FALSE(d->Lock_Texture(foreign, 0, nullptr));
}

TEST(Device, PresentCountsFramesAndStatisticsReset) {
    auto d = Make_Device(Pixel_Format::RGB565, gpu::Depth_Format::D16, 8, 8);
    EXPECT_EQ(d->Present_Count(), 0u);
    d->Present();
    d->Present();
    EXPECT_EQ(d->Present_Count(), 2u);
    d->Set_State(Flat_State());
    Rect(*d, 0, 0, 4, 4, 0.5f, 0xFFFFFFFF);
    // The four-vertex fan makes two triangles covering 4 x 4 pixels. A total of 16 also shows that
    // pixels on the shared diagonal are counted once, and that the clear in Make_Device is not
    // counted.
    EXPECT_EQ(d->Statistics().triangles, 2u);
    EXPECT_EQ(d->Statistics().pixels, 16u);
    d->Reset_Statistics();
    EXPECT_EQ(d->Statistics().pixels, 0u);
}
