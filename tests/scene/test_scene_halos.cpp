// The depth-buffer test of the light halos and their fade toward the test's answer; the
// world's lights (the demo city's street lamps) judged by the pass at night.
#include "scene/scene_pass.h"

#include "scene_city.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// An 8 x 8 depth surface of `bits` per pixel, every pixel holding `value`.
struct Depth_Fixture {
    Depth_Fixture(int bits, uint32_t value) : bits(bits) {
        const int bytes = bits == 16 ? 2 : 4;
        pitch = 8 * bytes + 4; // rows padded beyond the pixels
        pixels.assign(size_t(pitch) * 8, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                uint8_t* at = pixels.data() + y * pitch + x * bytes;
                if (bytes == 2) {
                    const uint16_t v = uint16_t(value);
                    std::memcpy(at, &v, 2);
                } else {
                    std::memcpy(at, &value, 4);
                }
            }
    }
    Scene_Depth_Surface Surface() const { return {pixels.data(), pitch, bits}; }
    int bits, pitch = 0;
    std::vector<uint8_t> pixels;
};

TEST(Scene_Halo, DepthTestAgainstTheStoredValueWithTwoUnitsOfBias) {
    constexpr float UNIT = 1.0f / 65536; // one unit of a 16-bit depth
    struct Case {
        const char* what;
        int bits;
        uint32_t stored;
        int x, y;
        float depth;
        bool visible;
    } cases[] = {
        {"16 bit, at the stored depth", 16, 0x8000, 3, 3, 0.5f, true},
        {"16 bit, one unit behind", 16, 0x8000, 3, 3, 0.5f + UNIT, true},
        {"16 bit, three units behind", 16, 0x8000, 3, 3, 0.5f + 3 * UNIT, false},
        {"16 bit, in front", 16, 0x8000, 3, 3, 0.25f, true},
        {"16 bit, cleared surface counts as 2^32", 16, 0xffff, 3, 3, 1.00002f, true},
        {"16 bit, just below the saturation", 16, 0xfffe, 3, 3, 1.00002f, false},
        {"32 bit, at the stored depth", 32, 0x40000000, 3, 3, 0.25f, true},
        {"32 bit, behind", 32, 0x40000000, 3, 3, 0.26f, false},
        {"24 bit reads 32-bit values", 24, 0x40000000, 3, 3, 0.26f, false},
        {"32 bit, cleared surface", 32, 0xffff0000, 3, 3, 1.00002f, true},
        {"on the left border", 16, 0xffff, 1, 3, 0.1f, false},
        {"on the right border", 16, 0xffff, 7, 3, 0.1f, false},
        {"on the top border", 16, 0xffff, 3, 1, 0.1f, false},
        {"on the bottom border", 16, 0xffff, 3, 7, 0.1f, false},
        {"inside next to the corner", 16, 0xffff, 6, 6, 0.1f, true},
        {"outside the viewport", 16, 0xffff, -4, 3, 0.1f, false},
        {"8 bit surface hides", 8, 0xff, 3, 3, 0.1f, false},
    };
    for (const Case& c : cases) {
        const Depth_Fixture f(c.bits, c.stored);
        EXPECT_EQ(Depth_Buffer_Visible(c.x, c.y, c.depth, f.Surface(), 1, 1, 7, 7), c.visible)
            << c.what;
    }
    EXPECT_FALSE(Depth_Buffer_Visible(3, 3, 0.1f, Scene_Depth_Surface{}, 1, 1, 7, 7))
        << "no surface";
}

TEST(Scene_Halo, FadeMovesTowardTheTargetWithoutPassingIt) {
    struct Case {
        float from, target, step, expect;
    } cases[] = {
        {1.0f, 0.0f, 0.1f, 0.9f},  {0.0f, 1.0f, 0.1f, 0.1f},  {0.95f, 1.0f, 0.1f, 1.0f},
        {0.05f, 0.0f, 0.1f, 0.0f}, {0.5f, 0.5f, 0.1f, 0.5f},  {0.3f, 1.0f, 5.0f, 1.0f},
        {1.0f, 1.0f, 0.1f, 1.0f},  {1.5f, 1.0f, 0.01f, 1.0f}, {-0.5f, 0.0f, 0.01f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Scene_Halo_Fade(c.from, c.target, c.step), c.expect)
            << c.from << " toward " << c.target << " by " << c.step;
    // At 50 frames per second (step 0.02 / 0.2) a hidden light is gone in ten frames, and
    // comes back as fast.
    for (float target : {0.0f, 1.0f}) {
        float v = 1.0f - target;
        for (int frame = 1; frame <= 10; ++frame) {
            v = Scene_Halo_Fade(v, target, 0.02f / 0.2f);
            if (frame == 9) {
                EXPECT_GT(std::fabs(v - target), 0.05f) << "toward " << target;
            }
        }
        EXPECT_NEAR(v, target, 1e-5f) << "toward " << target;
    }
}

// The frame's flare point of a light, or null.
const Scene_Flare_Point* Flare_Of(const Render_All_class& renderer, const Light_class* light) {
    for (const Scene_Flare_Point& f : renderer.Flare_Points())
        if (f.light == light)
            return &f;
    return nullptr;
}

TEST(Scene_Halo, TheWorldsStreetLampsGetHalosAtNight) {
    test::Temp_Data_Root root;
    scene_test::Scene_City city(root.Path(), 320, 240);
    const uint8_t saved_halo = Settings().Halo;
    Settings().Halo = 1;
    const auto& lights = city.storage->World_Lights();
    ASSERT_GT(lights.size(), 2u);
    // The lamp on the avenue's north pavement ahead of the night pose (the world's second
    // light, after the sun) stands in the picture; the next is above it, out of the picture.
    const Light_class* ahead = lights[1].get();
    const Light_class* above = lights[2].get();
    for (int frame = 1; frame <= 12; ++frame) {
        city.Frame(scene_test::STREET_NIGHT);
        city.End_Frame();
        const Scene_Flare_Point* f = Flare_Of(*city.renderer, ahead);
        ASSERT_NE(f, nullptr) << frame;
        EXPECT_GT(f->x, 0);
        EXPECT_LT(f->x, 320);
        EXPECT_GT(f->y, 0);
        EXPECT_LT(f->y, 240);
        // Seen: it fades in by 0.02 / 0.2 a frame (the first frame starts from nothing).
        EXPECT_NEAR(city.renderer->Halo_Visibility(ahead), std::min(1.0f, 0.1f * float(frame)),
                    1e-5f)
            << frame;
        ASSERT_NE(Flare_Of(*city.renderer, above), nullptr);
        EXPECT_EQ(city.renderer->Halo_Visibility(above), 0.0f);
    }
    // "Halo" off: no light is judged.
    Settings().Halo = 0;
    city.Frame(scene_test::STREET_NIGHT);
    city.End_Frame();
    EXPECT_TRUE(city.renderer->Flare_Points().empty());
    Settings().Halo = saved_halo;
}

} // namespace
