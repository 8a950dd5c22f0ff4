// The UI's drawing on the real device: a text item in the demo's menu font, read back.
#include "core/settings.h"
#include "gpu/gpu_test.h"
#include "render/d3d_render_device.h"
#include "render/texture_manager.h"
#include "support/test_support.h"
#include "ui/ui_font.h"
#include "ui/ui_text.h"
#include "writers/language_writer.h"
#include "writers/menu_writer.h"

#include <gtest/gtest.h>

namespace {

// Nothing but one short string is drawn, and the frame is judged by counting pixels that differ
// from the background, so no stored picture is needed.
TEST(UiDraw, ATextItemShowsItsGlyphs) {
    test::Temp_Data_Root root;
    std::vector<writers::Human_File> files;
    std::string error;
    ASSERT_TRUE(writers::Demo_Menu_Files(files, error)) << error;
    ASSERT_TRUE(writers::Write_Data_Files(root.Path(), files, &error)) << error;
    Settings().ScreenWidth = 320, Settings().ScreenHeight = 240;
    D3DRenderDevice device(nullptr);
    device.Init(0, 0, true, 320, 240, true);
    device.Set_Viewport(0, 0, 320, 240, 160, 120, 1.0f, 0.4636480f);
    Render_Device = &device;
    LoadFontList(Current_Texture_Manager);
    ASSERT_GE(UI_Fonts()->Count(), 2);
    EXPECT_GT(UI_Fonts()->Font(0)->glyphs[uint8_t('A')].width, 0);
    {
        CUIText text("Hello", UI_Rect{10, 10, 200, 30}, 0.0f, 0.1f, 0, 5, UI_ALIGN_LEFT);
        // No kernel frames run here to bring the item into view, so its flags are set by hand to
        // appeared and no longer opening.
        text.item_flags = uint16_t((text.item_flags | UI_APPEARED) & ~UI_OPENING);
        text.brightness = 0.7f;
        text.depth = 0.99f;
        device.Begin_Frame();
        text.Draw();
        const gpu_test::Image picture = gpu_test::Read_Color(*device.Gpu());
        device.End_Frame();
        // The first pixel lies outside the text's rectangle, which starts at 10, 10, and so stands
        // for the background whatever its colour.
        int lit = 0;
        for (uint32_t p : picture.pixels)
            lit += p != picture.pixels[0];
        EXPECT_GT(lit, 20);
    }
    // The text item's block has ended by now, so the fonts go after their user, and the global
    // pointer is cleared before the local device is destroyed.
    Free_Font_List();
    Render_Device = nullptr;
}

} // namespace
