// The game's render-device services (Install_Engine_Services) with the console's textures: a
// re-initialisation that keeps the texture manager keeps the console's handles valid and
// drawing; deleting the device with its manager drops them first, so the next device fetches
// them anew.
#include "Main/engine_services.h"

#include "console/console.h"
#include "console/console_draw.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "render/d3d_render_device.h"
#include "render/texture_manager.h"
#include "support/test_support.h"
#include "writers/texture_writer.h"

#include <gtest/gtest.h>

namespace {

int Drawn_Polygons(ConsoleText& console) {
    Game_Service_Hooks().begin_frame();
    Console_Draw(console, Render_Device);
    const int polygons = Render_Device->frame_stats.polygons;
    Game_Service_Hooks().end_frame();
    return polygons;
}

TEST(ConsoleDevice, ReinitialisationKeepsTheConsoleTexturesAndDeletionDropsThem) {
    test::Temp_Data_Root root;
    for (const char* name : {"ConsoleFont.mt", "console1.mt", "ConsoleHolder1.mt"})
        root.Write_File(std::string("data/textures/") + name,
                        writers::Mt_File_Bytes(
                            writers::Make_Mt_Texture(16, 16, 1, 2, [](int, int x, int) -> uint16_t {
                                return uint16_t(0xF000 | x * 0x111);
                            })));
    Settings().ScreenWidth = 160;
    Settings().ScreenHeight = 120;
    Install_Engine_Services();
    Game_Services& services = Game_Service_Hooks();
    ASSERT_TRUE(services.open_render_device && services.delete_render_device &&
                services.set_viewport && services.initial_camera &&
                services.kernel.render_device_exists);

    services.open_render_device(nullptr, true);
    ASSERT_NE(Render_Device, nullptr);
    EXPECT_TRUE(services.kernel.render_device_exists());
    services.set_viewport();
    services.initial_camera();
    ConsoleText console(300, CONSOLE_OPEN);
    console.Print(String_class("abc\n"));
    const int polygons = Drawn_Polygons(console);
    EXPECT_EQ(polygons, 4 + 1 + 3 + 1); // holder, panel, prompt, text, cursor
    Texture_class* font = Console_Font_Texture();
    ASSERT_NE(font, nullptr);
    EXPECT_NE(Console_Panel_Texture(), nullptr);
    EXPECT_NE(Console_Holder_Texture(), nullptr);

    // Re-initialisation: the manager and every handle survive.
    TextureManager* manager = Current_Texture_Manager;
    services.delete_render_device(true);
    EXPECT_EQ(Render_Device, nullptr);
    EXPECT_FALSE(services.kernel.render_device_exists());
    services.open_render_device(nullptr, true);
    services.set_viewport();
    services.initial_camera();
    EXPECT_EQ(Current_Texture_Manager, manager);
    EXPECT_EQ(Drawn_Polygons(console), polygons);
    EXPECT_EQ(Console_Font_Texture(), font);

    // Deletion with the manager: the handles go first.
    services.delete_render_device(false);
    EXPECT_EQ(Render_Device, nullptr);
    EXPECT_EQ(Current_Texture_Manager, nullptr);
    EXPECT_EQ(Console_Font_Texture(), nullptr);
    EXPECT_EQ(Console_Panel_Texture(), nullptr);

    // A new device fetches them from its own manager.
    services.open_render_device(nullptr, true);
    services.set_viewport();
    services.initial_camera();
    EXPECT_EQ(Drawn_Polygons(console), polygons);
    EXPECT_NE(Console_Font_Texture(), nullptr);
    services.delete_render_device(false);
}

} // namespace
