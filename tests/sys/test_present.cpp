// The presenter of a window, headless: what it shows, read back, is every pixel of the picture
// widened and put through the gamma table, for both formats, with the identity and another
// table, straight into the window's framebuffer and (for a picture of another size than the
// window) through the software renderer.
#include "sys/present.h"

#include "sys/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

intptr_t Procedure(sys::Window* w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return sys::Default_Window_Procedure(w, m, wp, lp);
}

uint32_t Widen_565(uint16_t p, const uint8_t* gamma) {
    const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    return uint32_t(gamma[r << 3 | r >> 2]) << 16 | uint32_t(gamma[g << 2 | g >> 4]) << 8 |
           gamma[b << 3 | b >> 2];
}

TEST(Present, EveryPixelIsShownThroughTheGammaTable) {
    constexpr int W = 256, H = 256; // every 565 value once
    sys::Window_Description description;
    description.title = "present";
    description.width = W;
    description.height = H;
    description.full_screen = false;
    description.procedure = Procedure;
    sys::Window* window = sys::Create_Window(description);
    ASSERT_NE(window, nullptr);
    sys::Show_Window(window);
    {
        std::unique_ptr<sys::Presenter> presenter = sys::Create_Presenter(window);
        if (!presenter) {
            sys::Destroy_Window(window);
            sys::Window_System_Shutdown();
            GTEST_SKIP() << "no SDL window for presentation (no video driver)";
        }
        std::vector<uint16_t> p565(size_t(W) * H);
        std::vector<uint32_t> p8888(size_t(W) * H);
        for (size_t i = 0; i < p565.size(); ++i) {
            p565[i] = uint16_t(i);
            p8888[i] = uint32_t(i * 2654435761u); // the top byte varies too
        }
        uint8_t identity[256], darker[256];
        for (int i = 0; i < 256; ++i) {
            identity[i] = uint8_t(i);
            darker[i] = uint8_t(i * i / 255);
        }
        std::vector<uint32_t> shown(size_t(W) * H);
        for (const uint8_t* gamma : {identity, darker, identity}) {
            presenter->Set_Gamma_Table(gamma);
            ASSERT_TRUE(presenter->Present(p565.data(), W * 2, W, H, sys::Present_Format::RGB565));
            ASSERT_TRUE(presenter->Read_Back(shown.data(), W, H));
            size_t wrong = 0;
            for (size_t i = 0; i < shown.size(); ++i)
                wrong += shown[i] != Widen_565(p565[i], gamma);
            EXPECT_EQ(wrong, 0u) << "565, gamma[64] = " << int(gamma[64]);
            ASSERT_TRUE(
                presenter->Present(p8888.data(), W * 4, W, H, sys::Present_Format::XRGB8888));
            ASSERT_TRUE(presenter->Read_Back(shown.data(), W, H));
            wrong = 0;
            for (size_t i = 0; i < shown.size(); ++i) {
                const uint32_t p = p8888[i];
                wrong += shown[i] != (uint32_t(gamma[(p >> 16) & 255]) << 16 |
                                      uint32_t(gamma[(p >> 8) & 255]) << 8 | gamma[p & 255]);
            }
            EXPECT_EQ(wrong, 0u) << "8888, gamma[64] = " << int(gamma[64]);
        }
        // A picture of half the window's size is shown scaled to the whole window.
        std::vector<uint32_t> half(size_t(W / 2) * (H / 2), 0x00336699u);
        half[0] = 0x00FF0000u;
        presenter->Set_Gamma_Table(identity);
        ASSERT_TRUE(
            presenter->Present(half.data(), W * 2, W / 2, H / 2, sys::Present_Format::XRGB8888));
        ASSERT_TRUE(presenter->Read_Back(shown.data(), W, H));
        EXPECT_EQ(shown[0], 0xFF0000u);
        EXPECT_EQ(shown[1], 0xFF0000u);
        EXPECT_EQ(shown[size_t(W) * H - 1], 0x336699u);
    }
    sys::Destroy_Window(window);
    sys::Window_System_Shutdown();
}

} // namespace
