// The map window: the icon kinds of the trade map's pictures, the toggles' icon kinds, and the
// window taking the HUD's map over while it is open.
#include "hud_fixture.h"

#include "hud/map_button.h"
#include "hud/map_window.h"
#include "hud/trade_map.h"
#include "items/item_tables.h"
#include "mission/sellers_table.h"
#include "mission/services_table.h"
#include "platform/input_action_table.h"
#include "ui/map_mouse.h"
#include "writers/demo_items.h"

#include <string>
#include <vector>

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

// ---- the map window's buttons and its mission marks ----

namespace {

struct Calls {
    std::string log;
    static void Note(CMapButton*, void* user, bool pressed) {
        static_cast<Calls*>(user)->log += pressed ? "1" : "0";
    }
};

// Three places and an employer from the mission list.
void Fixture_Marks(Map_Window_Marks& out) {
    out.items = {{5, 6, 0, 0x10, 0}};
    out.places = {{Vector3D(100, 0, 0), 1}, {Vector3D(0, 100, 0), 2}, {Vector3D(-100, 0, 0), 3}};
    out.employers = {Vector3D(30, 30, 0)};
}

class Map_Buttons : public Hud_Test {
  protected:
    void SetUp() override {
        Hud_Test::SetUp();
        hud->Set_Current_Map(-500, -500, 500, 500, 1000, 1000);
        Map_Window_Services().get_map_marks = Fixture_Marks;
    }
    void TearDown() override {
        Map_Window_Services().get_map_marks = nullptr;
        Hud_Test::TearDown();
    }
    static void Click(CMapDialogWindow& w, int button) {
        CMapButton* b = w.buttons[button];
        w.pointer->Move_To((b->hit.left + b->hit.right) / 2, (b->hit.top + b->hit.bottom) / 2);
        Send_Input(*b, INPUT_KIND_DIGITAL_ACTION, input_action::INTERFACE_1, false);
        Send_Input(*b, INPUT_KIND_DIGITAL_ACTION, input_action::INTERFACE_1, true);
    }
};

} // namespace

TEST_F(Map_Buttons, PushToggleAndShortcut) {
    CMapMouse pointer("mouse.mt", nullptr);
    Calls calls;
    const float r[4] = {100, 100, 200, 150};
    CMapButton push(r, "n.mt", nullptr, nullptr, input_action::MAP_ZOOM_IN, &pointer, Calls::Note,
                    &calls, 0);
    // The hit test holds the left and top edges, not the right and bottom ones.
    const struct {
        float x, y;
        const char* log;
        int state_after;
    } clicks[] = {
        {100, 100, "10", 1}, {199.9f, 149.9f, "10", 1}, {200, 120, "", 0}, {150, 150, "", 0}};
    for (const auto& c : clicks) {
        calls.log.clear();
        pointer.Move_To(c.x, c.y);
        Send_Input(push, INPUT_KIND_ANALOG_ACTION, input_action::INTERFACE_X, false, 0);
        Send_Input(push, INPUT_KIND_DIGITAL_ACTION, input_action::INTERFACE_1, false);
        Send_Input(push, INPUT_KIND_DIGITAL_ACTION, input_action::INTERFACE_1, true);
        EXPECT_EQ(calls.log, c.log) << c.x << ", " << c.y;
        EXPECT_EQ(push.state, c.state_after) << c.x << ", " << c.y;
    }
    // The shortcut presses it; it stays pressed (not highlighted by motion) until a release.
    calls.log.clear();
    pointer.Move_To(10, 10);
    Send_Input(push, INPUT_KIND_DIGITAL_ACTION, input_action::MAP_ZOOM_IN, false);
    Send_Input(push, INPUT_KIND_DIGITAL_ACTION, input_action::MAP_ZOOM_IN, true);
    Send_Input(push, INPUT_KIND_ANALOG_ACTION, input_action::INTERFACE_X, false, 0);
    EXPECT_EQ(push.state, 2);
    Send_Input(push, INPUT_KIND_DIGITAL_ACTION, input_action::INTERFACE_1, true);
    EXPECT_EQ(calls.log, "10");
    EXPECT_EQ(push.state, 0);
    // A toggle pressed twice reports 1, then 0; releases do nothing.
    Calls toggled;
    CMapButton toggle(r, "n.mt", "h.mt", "p.mt", 0, &pointer, Calls::Note, &toggled, 1);
    toggle.mode = MAP_BUTTON_TOGGLE;
    pointer.Move_To(120, 120);
    for (int i = 0; i < 2; ++i) {
        Send_Input(toggle, INPUT_KIND_DIGITAL_ACTION, input_action::INTERFACE_1, false);
        Send_Input(toggle, INPUT_KIND_DIGITAL_ACTION, input_action::INTERFACE_1, true);
    }
    EXPECT_EQ(toggled.log, "10");
    EXPECT_EQ(toggle.state, 0);
    // Other actions are ignored.
    Send_Input(toggle, INPUT_KIND_DIGITAL_ACTION, input_action::INTERFACE_2, false);
    EXPECT_EQ(toggled.log, "10");
}

TEST_F(Map_Buttons, TogglesMarksAndTargetNavigation) {
    CMapDialogWindow w;
    // The mission list's marks reach the HUD; the places are navigation targets (kind 8).
    ASSERT_EQ(hud->item_marks.size(), 1u);
    ASSERT_EQ(hud->mission_places.size(), 3u);
    std::vector<int> places;
    for (size_t i = 0; i < w.icons.size(); ++i)
        if (w.icons[i].kind == ICON_MISSION_PLACE)
            places.push_back(int(i));
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(w.icons[size_t(places[0]) - 1].kind, ICON_EMPLOYER);
    // No toggle: the HUD shows no mission marks.
    w.Draw();
    EXPECT_EQ(hud->show_item_marks, 0);
    EXPECT_EQ(w.selection, -1);
    Click(w, MAP_TARGETS);
    EXPECT_EQ(w.Toggles().targets, true);
    w.Draw();
    EXPECT_EQ(hud->show_place_marks, 1);
    EXPECT_EQ(w.selection, 0);     // index 0 whatever icon 0 is
    Click(w, MAP_PREVIOUS_TARGET); // nothing below 0
    EXPECT_EQ(w.selection, 0);
    const struct {
        int button, selection;
        float centre_x, centre_y;
    } steps[] = {{MAP_NEXT_TARGET, places[0], 100, 0},
                 {MAP_NEXT_TARGET, places[1], 0, 100},
                 {MAP_NEXT_TARGET, places[2], -100, 0},
                 {MAP_NEXT_TARGET, places[2], -100, 0}, // the last: nothing
                 {MAP_PREVIOUS_TARGET, places[1], 0, 100}};
    for (const auto& s : steps) {
        Click(w, s.button);
        EXPECT_EQ(w.selection, s.selection) << s.button;
        EXPECT_FLOAT_EQ(hud->view_centre[0], s.centre_x);
        EXPECT_FLOAT_EQ(hud->view_centre[1], s.centre_y);
    }
    hud->view_centre[0] = hud->view_centre[1] = 0;
    Click(w, MAP_CENTRE_TARGET);
    EXPECT_FLOAT_EQ(hud->view_centre[1], 100);
    // Targets off: no selection.
    Click(w, MAP_TARGETS);
    w.Draw();
    EXPECT_EQ(w.selection, -1);
    // The all toggle shows the employer and never a mission place.
    Click(w, MAP_ALL);
    const Map_Toggles t = w.Toggles();
    EXPECT_TRUE(Map_Icon_Shown(ICON_EMPLOYER, t));
    EXPECT_FALSE(Map_Icon_Shown(ICON_MISSION_PLACE, t));
}

TEST_F(Map_Buttons, MarkerDragScrollAndClose) {
    auto* w = new CMapDialogWindow;
    CMapMouse* p = w->pointer;
    // The marker toggle: a right click only switches it off.
    Click(*w, MAP_MARKER);
    EXPECT_EQ(w->buttons[MAP_MARKER]->state, 2);
    p->Move_To(300, 200);
    Send_Input(*w, INPUT_KIND_DIGITAL_ACTION, input_action::INTERFACE_2, false);
    EXPECT_EQ(w->buttons[MAP_MARKER]->state, 0);
    EXPECT_EQ(hud->scrolling, 0);
    // On again: a left click in the map places the marker and starts no drag.
    Click(*w, MAP_MARKER);
    p->Move_To(370, 214);
    Send_Input(*w, INPUT_KIND_DIGITAL_ACTION, input_action::INTERFACE_1, false);
    EXPECT_FALSE(w->dragging);
    EXPECT_EQ(hud->map_marker_shown, 1);
    EXPECT_EQ(w->buttons[MAP_MARKER]->state, 0);
    Send_Input(*w, INPUT_KIND_DIGITAL_ACTION, input_action::INTERFACE_1, true);
    // Outside the map a left click starts no drag; inside it does, five times the motion.
    p->Move_To(20, 200);
    Send_Input(*w, INPUT_KIND_DIGITAL_ACTION, input_action::INTERFACE_1, false);
    EXPECT_FALSE(w->dragging);
    Send_Input(*w, INPUT_KIND_DIGITAL_ACTION, input_action::INTERFACE_1, true);
    p->Move_To(300, 200);
    Send_Input(*w, INPUT_KIND_DIGITAL_ACTION, input_action::INTERFACE_1, false);
    EXPECT_TRUE(w->dragging);
    const float sensitivity = Settings().MousePointerSensitivity;
    Settings().MousePointerSensitivity = 1;
    hud->view_centre[1] = 0;
    EXPECT_TRUE(Send_Input(*w, INPUT_KIND_ANALOG_ACTION, input_action::INTERFACE_X, false,
                           0.01f)); // 10 pixels
    EXPECT_FLOAT_EQ(hud->view_centre[1], 50);
    Settings().MousePointerSensitivity = sensitivity;
    Send_Input(*w, INPUT_KIND_DIGITAL_ACTION, input_action::INTERFACE_1, true);
    // A scroll arm held scrolls every frame; the centre-view button's middle is not the arm's.
    CMapButton* arm = w->buttons[MAP_SCROLL_UP];
    EXPECT_LT(arm->hit.bottom, arm->rect.bottom);
    Click(*w, MAP_SCROLL_UP);
    EXPECT_EQ(hud->scrolling, 0);
    p->Move_To((arm->hit.left + arm->hit.right) / 2, arm->hit.top + 1);
    Send_Input(*arm, INPUT_KIND_DIGITAL_ACTION, input_action::INTERFACE_1, false);
    w->Execute(0.02f);
    EXPECT_EQ(hud->scrolling, 1);
    Send_Input(*arm, INPUT_KIND_DIGITAL_ACTION, input_action::INTERFACE_1, true);
    // Close: deleted at the next step, the map given back.
    Click(*w, MAP_CLOSE);
    EXPECT_TRUE(w->Has_Flags(EXEC_DELETED));
    kernel.Execute(0.01f);
    EXPECT_EQ(hud->map_mode, MAP_MODE_RADAR);
}

// ---- the trade map's service points and sellers with their tables' pictures ----

namespace {

// A clinic service whose picture is the medical cell and a "Pistol" seller type whose picture
// is the shop cell of "mapicons.mt" (the pictures are the items' inventory pictures); a talk
// service and a "Shotgun" seller without one. The trade map holds one point or seller of each.
class Map_Trade_Pictures : public Map_Buttons {
  protected:
    void SetUp() override {
        Map_Buttons::SetUp();
        std::string error;
        ASSERT_TRUE(writers::Write_Demo_Items(error)) << error;
        ASSERT_TRUE(Items_Table().Load("Data\\Items.dat"));
        root.Write_File("Data/Textures/mapicons.mt",
                        writers::Mt_File_Bytes(writers::Make_Mt_Texture(128, 64, 1, 0, Grey)));
        const struct {
            const char* item;
            int x0, x1, y0, y1;
        } pictures[] = {{"Pistol", 64, 95, 0, 31}, {"Glauncher", 0, 31, 0, 31}};
        for (const auto& p : pictures) {
            CItemInfo* item = Items_Table().Find(p.item);
            ASSERT_NE(item, nullptr);
            if (!item->picture)
                item->picture = new Picture();
            Picture_Source cell;
            cell.left = p.x0, cell.right = p.x1, cell.top = p.y0, cell.bottom = p.y1;
            item->picture->Set(textures.get(), MAP_ICONS_TEXTURE, cell);
        }
        root.Write_File("Data/services.inf", "SERVICES\n"
                                             "ServiceType = clinic\nSpriteName = Glauncher\n"
                                             "ServiceType = talk\n");
        root.Write_File("Data/sellers.inf", "SELLERSINFO\n"
                                            "SellerType = Pistol\n"
                                            "SellerType = Shotgun\n");
        ASSERT_TRUE(Services_Table().Load(SERVICES_TABLE_FILE));
        ASSERT_TRUE(Sellers_Table().Load(SELLERS_TABLE_FILE));
        TradeMapCache trade;
        trade.points = {{10, 20, 7, "clinic"}, {30, 40, 8, "talk"}};
        trade.sellers = {{-50, 60, "Pistol"}, {-70, 80, "Shotgun"}};
        ASSERT_TRUE(trade.Save(TRADE_MAP_FILE));
        Map_Window_Services().get_map_marks = nullptr;
    }
    void TearDown() override {
        Services_Table().Clear();
        Sellers_Table().Clear();
        Items_Table().Clear();
        Map_Buttons::TearDown();
    }
    static int Icons_Drawn(const std::string& log) {
        int n = 0;
        for (size_t at = log.find("poly mapicons.mt"); at != std::string::npos;
             at = log.find("poly mapicons.mt", at + 1))
            ++n;
        return n;
    }
};

} // namespace

TEST_F(Map_Trade_Pictures, TheTogglesShowTheServiceAndTheSellerByTheirPictures) {
    CMapDialogWindow w;
    // Only the pictured service and seller get icons, each of its picture's kind.
    ASSERT_EQ(w.icons.size(), 2u);
    EXPECT_EQ(w.icons[0].kind, ICON_MEDICAL);
    EXPECT_FLOAT_EQ(w.icons[0].position.x, 10);
    EXPECT_FLOAT_EQ(w.icons[0].position.y, 20);
    EXPECT_EQ(w.icons[1].kind, ICON_SHOP);
    EXPECT_FLOAT_EQ(w.icons[1].position.x, -50);
    EXPECT_FLOAT_EQ(w.icons[1].position.y, 60);
    const struct {
        int button; // toggled on before the draw and off after it
        int drawn;
    } rows[] = {{MAP_PETROL, 0}, {MAP_MEDICAL, 1}, {MAP_SHOP, 1},
                {MAP_PEOPLE, 0}, {MAP_ALL, 2},     {MAP_CAR_DEALER, 0}};
    device.log.clear();
    w.Draw();
    EXPECT_EQ(Icons_Drawn(device.log), 0);
    for (const auto& row : rows) {
        Click(w, row.button);
        device.log.clear();
        w.Draw();
        EXPECT_EQ(Icons_Drawn(device.log), row.drawn) << row.button;
        Click(w, row.button);
    }
}
