// Whole frames: the device with its own texture manager, re-initialisation keeping textures,
// and presentation into an offscreen window.
#include "render_golden.h"

#include "render/device_texture.h"
#include "sys/window.h"
#include "writers/texture_writer.h"

#include <array>
#include <cstring>

using namespace render_test;

namespace {

// u and v run from 0 to 256, which covers the texture exactly once whatever its size in texels.
// Depth and fog are off and alpha is 1, so the pixels drawn depend on the texels.
void Textured_State(D3DRenderDevice& d, Texture_class* texture) {
    Render_State_Record r;
    r.depth_mode = DEPTH_MODE_NONE;
    r.fog_mode = FOG_MODE_OFF;
    r.texture_blend = 1;
    r.alpha_blend = 1;
    r.alpha = 1.0f;
    r.texture0 = texture;
    r.u0 = r.v0 = 0, r.u1 = r.v1 = 256;
    d.Set_Render_State(r);
}

// A 4 x 4 RGB565 texture file "Data\Textures\Walls\grad.mt" with texel (x, y) = red x,
// green y, found through the search paths.
void Write_Texture_File(const test::Temp_Data_Root& root) {
    // The entry names the folder that holds grad.mt, which is why the test can ask for plain
    // "grad" without a directory.
    root.Write_File("Data/Textures/textures.dat", std::string("TEXTURE_PATHS\nPath = walls\\\n"));
    // Red takes 5 bits and green 6, so the factors suit a 4 x 4 size: x = 3 gives red 24 and y = 3
    // gives green 48. Texel (2, 3) is 16 << 11 | 48 << 5 = 0x8600. At x = 4 red would be 32 and no
    // longer fit its field.
    const writers::Mt_Texture t = writers::Make_Mt_Texture(
        4, 4, 1, 0, [](int, int x, int y) { return uint16_t((x * 8) << 11 | (y * 16) << 5); });
    root.Write_File("Data/Textures/Walls/grad.mt", writers::Mt_File_Bytes(t));
}

intptr_t Procedure(sys::Window* w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return sys::Default_Window_Procedure(w, m, wp, lp);
}

} // namespace

TEST(Frame, TexturesOfTheDevicesOwnManagerAreDrawnAndSurviveReinitialisation) {
    test::Temp_Data_Root root;
    const int saved_w = Settings().ScreenWidth, saved_h = Settings().ScreenHeight;
    Settings().ScreenWidth = 16, Settings().ScreenHeight = 16;
    Write_Texture_File(root);
    auto device = std::make_unique<D3DRenderDevice>(nullptr);
    device->Init(0, 0, true, 16, 16, true);
    ASSERT_NE(device->Texture_Link(), nullptr);
    ASSERT_NE(Current_Texture_Manager, nullptr);
    Texture_class* texture = Current_Texture_Manager->Get_Texture("grad", 0);
    ASSERT_NE(texture, nullptr);
    // Both devices are drawn through this one function with the same texture pointer, so any
    // difference between the two pictures comes from the re-initialisation.
    auto draw = [&](D3DRenderDevice& d) {
        d.Begin_Frame();
        d.Begin_Full_Screen_Viewport();
        d.Set_Screen_Transform();
        Textured_State(d, texture);
        const float rect[4] = {0, 0, 16, 16};
        d.Draw_Rect_2D(rect, 0.5f, nullptr);
        d.End_Full_Screen_Viewport();
        const gpu_test::Image picture = gpu_test::Read_Color(*d.Gpu());
        d.End_Frame();
        return picture;
    };
    const gpu_test::Image first = draw(*device);
    // The texture magnified 4 times: red grows across, green down.
    EXPECT_LT(first.At(5, 1) >> 16, first.At(10, 1) >> 16);
    // Row 5 falls in texel row 1 (green 16) and row 10 in texel row 2 (green 32). Green sits in
    // the middle byte, so red has to be masked off after the shift.
    EXPECT_LT((first.At(1, 5) >> 8) & 0xFF, (first.At(1, 10) >> 8) & 0xFF);
    // Re-initialisation: the manager moves to the new device with its textures.
    std::unique_ptr<Render_Texture_Link> link = device->Take_Texture_Link();
    // The link must be out of the old device by now: this assignment destroys that device, and a
    // link still inside would go with it, leaving the texture pointer dangling.
    device = std::make_unique<D3DRenderDevice>(nullptr);
    // Handed over before Init, so that the device starts with the existing textures.
    device->Set_Texture_Link(std::move(link));
    device->Init(0, 0, true, 16, 16, true);
    const gpu_test::Image second = draw(*device);
    EXPECT_EQ(second.pixels, first.pixels);
    device.reset();
    EXPECT_EQ(Current_Texture_Manager, nullptr); // deleted with the device
    Settings().ScreenWidth = saved_w, Settings().ScreenHeight = saved_h;
}

TEST(Frame, PresentedPictureReachesTheWindow) {
    test::Temp_Data_Root root;
    sys::Window_Description description;
    description.title = "present test";
    description.width = 32;
    description.height = 24;
    description.full_screen = false;
    description.procedure = Procedure;
    sys::Window* window = sys::Create_Window(description);
    ASSERT_NE(window, nullptr);
    sys::Show_Window(window);
    {
        Device_Fixture size_settings(32, 24); // the settings for the virtual screen
        D3DRenderDevice d(window);
        d.Set_Texture_Link(std::make_unique<Test_Link>());
        d.Init(0, 0, true, 32, 24, false);
        // Without a presenter there is nothing to read back, so the test is skipped, not failed.
        if (!d.Presenter()) {
            sys::Destroy_Window(window);
            sys::Window_System_Shutdown();
            GTEST_SKIP() << "no SDL window for presentation (no video driver)";
        }
        d.Set_Viewport(0, 0, 32, 24, 16, 12, 1, 0.5f);
        d.Begin_Frame();
        d.Set_Screen_Transform();
        Render_State_Record r;
        r.depth_mode = DEPTH_MODE_NONE;
        r.fog_mode = FOG_MODE_OFF;
        r.texture_blend = 2;
        r.alpha_blend = 1;
        r.alpha = 1.0f;
        d.Set_Render_State(r);
        const float red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
        // Red fills columns 0 to 15 and blue 16 to 31, so a mirrored picture or swapped colour
        // channels would show at the ends of the first row. The temporary array lives until the
        // call returns.
        d.Draw_Rect_2D(std::array<float, 4>{0, 0, 16, 24}.data(), 0.5f, red);
        d.Draw_Rect_2D(std::array<float, 4>{16, 0, 32, 24}.data(), 0.5f, blue);
        const gpu_test::Image picture = gpu_test::Read_Color(*d.Gpu());
        d.End_Frame();
        std::vector<uint32_t> shown(32 * 24);
        ASSERT_TRUE(d.Presenter()->Read_Back(shown.data(), 32, 24));
        // Gamma has not been touched yet, so the shown pixels must match the drawn ones exactly.
        EXPECT_EQ(shown, picture.pixels);
        EXPECT_EQ(shown[0], 0xFF0000u);
        EXPECT_EQ(shown[31], 0x0000FFu);
        // A gamma level above the identity brightens what is shown, not the picture.
        d.Set_Gamma(1.0f);
        d.Begin_Frame();
        Render_State_Record grey = r;
        d.Set_Render_State(grey);
        // A middle value leaves room to brighten, whereas a channel at 255 could not rise.
        const float mid[4] = {64, 64, 64, 255};
        d.Draw_Rect_2D(std::array<float, 4>{0, 0, 32, 24}.data(), 0.5f, mid);
        d.End_Frame();
        ASSERT_TRUE(d.Presenter()->Read_Back(shown.data(), 32, 24));
        EXPECT_GT(shown[0] & 0xFF, 64u);
    }
    // The block above has already ended the device that was built on this window.
    sys::Destroy_Window(window);
    sys::Window_System_Shutdown();
}
