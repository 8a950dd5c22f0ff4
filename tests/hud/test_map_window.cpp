// The map window: the icon kinds of the trade map's pictures, the toggles' icon kinds, and the
// window taking the HUD's map over while it is open.
#include "hud_fixture.h"

#include "hud/map_window.h"

using namespace hud_test;

TEST(Map_Window, IconKindsOfThePictures) {
    const struct {
        const char* texture;
        int x0, x1, y0, y1, kind;
    } cases[] = {{"mapicons.mt", 0, 31, 32, 63, ICON_PETROL},
                 {"MapIcons.MT", 0, 31, 0, 31, ICON_MEDICAL},
                 {"mapicons.mt", 64, 95, 0, 31, ICON_SHOP},
                 {"mapicons.mt", 32, 63, 0, 31, ICON_CAR_DEALER},
                 {"mapicons.mt", 32, 63, 32, 63, ICON_DOOR_KEY},
                 {"curs.mt", 0, 31, 32, 63, ICON_DOOR_KEY}};
    for (const auto& c : cases)
        EXPECT_EQ(Map_Icon_Kind_Of(c.texture, c.x0, c.x1, c.y0, c.y1), c.kind) << c.texture;
}

TEST(Map_Window, TogglesShowTheirKinds) {
    auto shown = [](const Map_Toggles& t) {
        std::string kinds;
        for (int k = ICON_DOOR_KEY; k <= ICON_MISSION_PLACE; ++k)
            if (Map_Icon_Shown(k, t))
                kinds += char('0' + k);
        return kinds;
    };
    Map_Toggles t;
    EXPECT_EQ(shown(t), "");
    const struct {
        bool Map_Toggles::*toggle;
        const char* kinds;
    } cases[] = {{&Map_Toggles::petrol, "1"},    {&Map_Toggles::medical, "2"},
                 {&Map_Toggles::shop, "3"},      {&Map_Toggles::car_dealer, "4"},
                 {&Map_Toggles::cars, "5"},      {&Map_Toggles::people, "6"},
                 {&Map_Toggles::employers, "7"}, {&Map_Toggles::targets, ""},
                 {&Map_Toggles::all, "01234567"}};
    for (const auto& c : cases) {
        Map_Toggles one;
        one.*c.toggle = true;
        EXPECT_EQ(shown(one), c.kinds);
    }
}

class Map_Window_Open : public Hud_Test {};

TEST_F(Map_Window_Open, TheWindowHoldsTheMapWhileOpen) {
    hud->zoom = 2.0f;
    {
        CMapDialogWindow window;
        EXPECT_EQ(hud->map_mode, MAP_MODE_EXTERNAL);
        EXPECT_EQ(hud->external_viewport[0], 126);
        EXPECT_EQ(hud->external_viewport[3], 402);
        EXPECT_EQ(hud->zoom, 1.0f);
        // The HUD draws nothing of its own while the window is open.
        device.log.clear();
        hud->Draw();
        EXPECT_EQ(device.log, "");
    }
    EXPECT_EQ(hud->map_mode, MAP_MODE_RADAR);
    EXPECT_EQ(hud->zoom, 2.0f);
}
