// The map window (see map_window.h).
#include "hud/map_window.h"

#include "core/settings.h"
#include "hud/hud_command.h"
#include "hud/hud_world.h"
#include "hud/map_button.h"
#include "hud/message_window.h"
#include "hud/overhead.h"
#include "hud/trade_map.h"
#include "items/item_tables.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "mission/sellers_table.h"
#include "mission/services_table.h"
#include "people/player.h"
#include "platform/input_action_table.h"
#include "render/render_device.h"
#include "ui/map_mouse.h"
#include "ui/ui_item.h"
#include "ui/ui_message_box.h"
#include "ui/ui_services.h"
#include "ui/widgets.h"

#include <algorithm>

#include <strings.h>

namespace {

// The map area of the 640 x 480 layout.
constexpr float MAP_AREA[4] = {126, 26, 614, 402};
constexpr float DRAG_FACTOR = 5.0f; // the map moves five times as far as the pointer
// Pixels per unit of axis amount at sensitivity 1: an amount of 0.01 moves the pointer 10 pixels.
constexpr float POINTER_STEP = 1000.0f;
constexpr float NEAR_RADIUS = 250.0f; // world units around the player of the live dots

// One row of the button table. The constructor walks the rows by index, so their order must match
// Map_Window_Button. The normal texture is also passed as the highlighted one, so hovering changes
// the state but not the picture. The turns let one arrow or scroll texture serve several
// directions.
struct Button_Row {
    const char* normal; // normal and highlighted
    const char* pressed;
    float rect[4];
    int turns;
    bool toggle;
};
// By Map_Window_Button.
const Button_Row BUTTONS[MAP_BUTTON_COUNT] = {
    {"quitW.mt", "quit.mt", {536.25f, 4.6875f, 618.125f, 18.75f}, 0, false},
    {"GAs_zW.mt", "GAs_z.mt", {12.5f, 30.46875f, 112.5f, 60.9375f}, 0, true},
    {"aidW.mt", "aid.mt", {12.5f, 80.15625f, 112.5f, 110.625f}, 0, true},
    {"BUYW.mt", "BUY4map.mt", {12.5f, 129.84375f, 112.5f, 160.3125f}, 0, true},
    {"BUY mashinW.mt", "BUY mashin.mt", {12.5f, 179.53125f, 112.5f, 210.0f}, 0, true},
    {"piapleW.mt", "piaple.mt", {12.5f, 229.21875f, 112.5f, 259.6875f}, 0, true},
    {"GO mashinW.mt", "GO mashin.mt", {12.5f, 278.90625f, 112.5f, 309.375f}, 0, true},
    {"CLIENTW.mt", "CLIENT.mt", {12.5f, 328.59375f, 112.5f, 359.0625f}, 0, true},
    {"PLASE KILLW.mt", "PLASE KILL.mt", {12.5f, 378.28125f, 112.5f, 408.75f}, 0, true},
    {"all-tugleW.mt", "all-tugle.mt", {59.375f, 425.625f, 112.5f, 470.15625f}, 0, true},
    {"crosshair_buttonW.mt",
     "crosshair_button.mt",
     {109.375f, 425.625f, 162.5f, 470.15625f},
     0,
     true},
    {"arrowW.mt", "arrow.mt", {185.0f, 411.5625f, 210.0f, 432.65625f}, 0, false},
    {"arrowW.mt", "arrow.mt", {256.875f, 411.5625f, 281.875f, 432.65625f}, 2, false},
    {"arrow_centerW.mt", "arrow_center.mt", {210.0f, 411.5625f, 256.875f, 442.03125f}, 0, false},
    {"center_veww.mt", "center_vew.mt", {545.625f, 385.78125f, 595.625f, 437.34375f}, 0, false},
    {"skroll_barW.mt", "skroll_bar.mt", {520.625f, 385.78125f, 570.625f, 437.34375f}, 3, false},
    {"skroll_barW.mt", "skroll_bar.mt", {570.625f, 385.78125f, 620.625f, 437.34375f}, 1, false},
    {"skroll_barW.mt", "skroll_bar.mt", {545.625f, 360.0f, 595.625f, 411.5625f}, 0, false},
    {"skroll_barW.mt", "skroll_bar.mt", {545.625f, 411.5625f, 595.625f, 463.125f}, 2, false},
    {"zoom_inW.mt", "zoom_in.mt", {366.875f, 453.75f, 407.5f, 480.0f}, 0, false},
    {"zoom_outW.mt", "zoom_out.mt", {420.0f, 453.75f, 460.625f, 480.0f}, 0, false},
};

// The frame: a 4 x 4 grid of 160 x 120 pieces without the middle four.
const struct {
    const char* texture;
    float x, y;
} FRAME[12] = {{"bek_11.mt", 0, 0},     {"bek_12.mt", 0, 120},   {"bek_13.mt", 0, 240},
               {"bek_14.mt", 0, 360},   {"bek_21.mt", 160, 0},   {"bek_24.mt", 160, 360},
               {"bek_31.mt", 320, 0},   {"bek_34.mt", 320, 360}, {"bek_41.mt", 480, 0},
               {"bek_42.mt", 480, 120}, {"bek_43.mt", 480, 240}, {"bek_44.mt", 480, 360}};

// The arguments go left, right, top, bottom, not corner by corner; Cell(4, 24, 40, 60) spans x 4
// to 24 and y 40 to 60.
Picture_Source Cell(int x0, int x1, int y0, int y1) {
    Picture_Source s;
    s.left = x0, s.right = x1, s.top = y0, s.bottom = y1;
    return s;
}

// Without a HUD the result is simply a default-constructed Vector3D.
Vector3D Player_Position() {
    Vector3D at;
    if (COverhead* hud = Overhead())
        hud->GetPlayerWorldPosition(at);
    return at;
}

// Takes a world position and sends just x and y; the height plays no part in the map.
void Centre_On(const Vector3D& at) {
    Send_Hud_Command("bff", {24, at.x, at.y});
}

} // namespace

// One set of hooks is shared by all callers and created at the first call, with get_map_marks null
// until someone fills it in.
Map_Window_Hooks& Map_Window_Services() {
    static Map_Window_Hooks hooks;
    return hooks;
}

// A cell must match on all four edges. For example (64, 95, 0, 31) of the icon texture gives
// ICON_SHOP, while the same cell of another texture, or a cell one pixel off, falls back to
// ICON_DOOR_KEY, which Map_Icon_Shown lets through only under the all toggle.
int Map_Icon_Kind_Of(const std::string& texture, int x0, int x1, int y0, int y1) {
    if (strcasecmp(texture.c_str(), MAP_ICONS_TEXTURE) != 0)
        return ICON_DOOR_KEY;
    const struct {
        int x0, x1, y0, y1, kind;
    } cells[] = {{0, 31, 32, 63, ICON_PETROL},
                 {0, 31, 0, 31, ICON_MEDICAL},
                 {64, 95, 0, 31, ICON_SHOP},
                 {32, 63, 0, 31, ICON_CAR_DEALER}};
    for (const auto& c : cells)
        if (c.x0 == x0 && c.x1 == x1 && c.y0 == y0 && c.y1 == y1)
            return c.kind;
    return ICON_DOOR_KEY;
}

void Map_Trade_Icons(const TradeMapCache& trade, const CServices& services,
                     const CSellersInfo& sellers, std::vector<MapIcon>& out) {
    // Keeps the picture's address, not a copy, so the service and seller tables must keep their
    // pictures in place for as long as the icons are used.
    auto add = [&out](const Picture* picture, float x, float y) {
        if (!picture)
            return;
        const Picture_Source& s = picture->source;
        out.push_back({picture, Vector3D(x, y, 0), 0, 255, 255, 255,
                       Map_Icon_Kind_Of(picture->name, s.left, s.right, s.top, s.bottom)});
    };
    for (const TradePoint& p : trade.points)
        if (const CServiceRecord* service = services.Find(p.service_name.c_str()))
            add(service->picture, p.x, p.y);
    for (const TradeSeller& s : trade.sellers)
        if (const CSellerInfo* seller = sellers.FindSeller(s.seller_type.c_str()))
            add(seller->picture, s.x, s.y);
}

bool Map_Icon_Shown(int kind, const Map_Toggles& t) {
    // Tested before the all toggle, because mission places carry no picture and serve only as
    // stops for the target buttons.
    if (kind == ICON_MISSION_PLACE)
        return false;
    if (t.all)
        return true;
    switch (kind) {
    case ICON_EMPLOYER:
        return t.employers;
    case ICON_PETROL:
        return t.petrol;
    case ICON_MEDICAL:
        return t.medical;
    case ICON_SHOP:
        return t.shop;
    case ICON_CAR_DEALER:
        return t.car_dealer;
    case ICON_CAR:
        return t.cars;
    case ICON_PERSON:
        return t.people;
    // Door-key places have no toggle of their own; they and unknown kinds appear only when all is
    // on.
    default:
        return false;
    }
}

// Builds everything the window shows before it pauses the game. Icons for employers and door keys
// point at the picture members of this object, so the window must stay at one address while icons
// is in use.
CMapDialogWindow::CMapDialogWindow() : ExecuteObject(MAP_WINDOW_PRIORITY, MAP_DIALOG_WINDOW_NAME) {
    Set_Draw_Order(MAP_WINDOW_DRAW_ORDER);
    CloseMessageWindows();
    CloseUIMessageBoxes();
    UI_Subscribe(this);
    // Must exist before the buttons are made, since each button stores this address.
    pointer = new CMapMouse("mouse.mt", "mouse1.mt");
    COverhead* hud = Overhead();
    if (hud)
        hud->show_item_marks = hud->show_place_marks = 0;
    marker_picture.Set(Current_Texture_Manager, "curs.mt", Cell(4, 24, 40, 60));
    employer_picture.Set(Current_Texture_Manager, "clientq.mt", Cell(0, 31, 0, 31));
    door_key_picture.Set(Current_Texture_Manager, MAP_ICONS_TEXTURE, Cell(32, 63, 32, 63));
    car_picture.Set(Current_Texture_Manager, "curs.mt", Cell(38, 40, 30, 34));
    person_picture.Set(Current_Texture_Manager, "curs.mt", Cell(16, 20, 30, 35));
    const Vector3D at = Player_Position();
    if (Base_server* kernel = Kernel())
        Hud_Collect_Near(*kernel, at.x, at.y, NEAR_RADIUS, near_cars, near_people);
    TradeMapCache& trade = Trade_Map();
    trade.Load(TRADE_MAP_FILE);
    Map_Trade_Icons(trade, Services_Table(), Sellers_Table(), icons);
    Map_Window_Marks marks;
    // The hook is optional; without it marks stays empty and the loops below add nothing.
    if (Map_Window_Services().get_map_marks)
        Map_Window_Services().get_map_marks(marks);
    item_marks = marks.items;
    places = marks.places;
    for (const Vector3D& e : marks.employers)
        icons.push_back({&employer_picture, e, 0, 255, 255, 255, ICON_EMPLOYER});
    for (const Hud_Mission_Place& p : places)
        icons.push_back({nullptr, p.position, 0, 255, 255, 255, ICON_MISSION_PLACE});
    if (const CHand* player = CHand::Local()) {
        // The key of the best reputation multiplier (the first of equals) in white.
        const CDoorKeyRecord* best = nullptr;
        for (const CDoorKeyRecord* key : player->door_keys)
            if (key && (!best || key->reputation_multiplier > best->reputation_multiplier))
                best = key;
        for (const CDoorKeyRecord* key : player->door_keys)
            if (key) {
                const float grey = key == best ? 255.0f : 128.0f;
                icons.push_back(
                    {&door_key_picture, key->position, 0, grey, grey, grey, ICON_DOOR_KEY});
            }
    }
    for (int i = 0; i < 12; ++i)
        frame[i].Get(FRAME[i].texture);
    background.Get("maptextuta.mt");
    cursor.Get("mapcursor.mt");
    for (int i = 0; i < MAP_BUTTON_COUNT; ++i) {
        const Button_Row& row = BUTTONS[i];
        // A shortcut of 0 means none, so the other buttons answer to the pointer alone.
        const int32_t shortcut = i == MAP_ZOOM_IN_BUTTON    ? input_action::MAP_ZOOM_IN
                                 : i == MAP_ZOOM_OUT_BUTTON ? input_action::MAP_ZOOM_OUT
                                                            : 0;
        // This window travels as the user value, and On_Button casts it back.
        buttons[i] = new CMapButton(row.rect, row.normal, row.normal, row.pressed, shortcut,
                                    pointer, On_Button, this, row.turns);
        // Buttons start in push mode, so only the toggle rows need a change.
        if (row.toggle)
            buttons[i]->mode = MAP_BUTTON_TOGGLE;
    }
    // The scroll arms' hit areas are cut back to the arm outside the centre-view button.
    const UI_Rect centre = buttons[MAP_CENTRE_VIEW]->rect;
    buttons[MAP_SCROLL_LEFT]->hit.right = centre.left;
    buttons[MAP_SCROLL_RIGHT]->hit.left = centre.right;
    buttons[MAP_SCROLL_UP]->hit.bottom = centre.top;
    buttons[MAP_SCROLL_DOWN]->hit.top = centre.bottom;
    if (hud) {
        const float sx = UI_Screen_Width() / 640.0f, sy = UI_Screen_Height() / 480.0f;
        Send_Hud_Command(20);
        // The viewport goes out in whole screen pixels, with fractions cut off: at 1280 x 960 it
        // is 252, 52, 1228, 804.
        Send_Hud_Command("bdddd", {32, int32_t(MAP_AREA[0] * sx), int32_t(MAP_AREA[1] * sy),
                                   int32_t(MAP_AREA[2] * sx), int32_t(MAP_AREA[3] * sy)});
        Centre_On(Player_Position());
        Send_Hud_Command("bf", {33, 1.0f});
        Send_Hud_Marks(item_marks, places);
    }
    // The exemption has to be set before Sleep_All, or the window would be put to sleep with the
    // rest; the buttons set theirs in their own constructors above.
    Set_Flags(EXEC_SLEEP_ALL_EXEMPT | EXEC_MODAL_INPUT);
    if (Base_server* kernel = Kernel())
        kernel->Sleep_All();
    UI_Begin_Modal(this);
}

// Undoes what the constructor set up: the map goes back to the HUD, and the end of the modal state
// and Wake_All pair with UI_Begin_Modal and Sleep_All.
CMapDialogWindow::~CMapDialogWindow() {
    Send_Hud_Command(21);
    for (CMapButton*& b : buttons) {
        // The buttons go before the pointer they refer to, and each slot is cleared because other
        // methods test the slots for null.
        delete b;
        b = nullptr;
    }
    delete pointer;
    UI_Unsubscribe(this);
    UI_End_Modal();
    if (Base_server* kernel = Kernel())
        kernel->Wake_All();
}

// Reads the button states afresh at each call, so no second copy can fall out of step. A missing
// button counts as off.
Map_Toggles CMapDialogWindow::Toggles() const {
    auto on = [&](int b) { return buttons[b] && buttons[b]->state == 2; };
    Map_Toggles t;
    t.petrol = on(MAP_PETROL), t.medical = on(MAP_MEDICAL), t.shop = on(MAP_SHOP);
    t.car_dealer = on(MAP_CAR_DEALER), t.people = on(MAP_PEOPLE), t.cars = on(MAP_CARS);
    t.employers = on(MAP_EMPLOYERS), t.targets = on(MAP_TARGETS), t.all = on(MAP_ALL);
    return t;
}

void CMapDialogWindow::Execute(float dt) {
    if (Has_Flags(EXEC_DELETED))
        return;
    if (COverhead* hud = Overhead()) {
        hud->blink_clock += dt;
        // The clock restarts at zero and drops the excess: 2.39 plus a frame of 0.03 gives 0, not
        // 0.02. Draw passes it to Hud_Live_Dot.
        if (hud->blink_clock > 2.4f)
            hud->blink_clock = 0;
    }
    const struct {
        int button, command;
    } arms[] = {
        {MAP_SCROLL_LEFT, 26}, {MAP_SCROLL_RIGHT, 27}, {MAP_SCROLL_UP, 28}, {MAP_SCROLL_DOWN, 29}};
    // The arms are polled here rather than handled in Press, so a held arm sends its command again
    // on each Execute and the map keeps scrolling until the release.
    for (const auto& arm : arms)
        if (buttons[arm.button] && buttons[arm.button]->state == 2)
            Send_Hud_Command(uint8_t(arm.command));
    UI_Add_To_Draw_List(this);
}

// Paints from back to front: background, map, fixed icons, live dots, marker, and the frame last,
// so that its pieces lie over what was drawn before. The buttons draw themselves as separate
// objects.
void CMapDialogWindow::Draw() {
    Player_Zoom_Off();
    COverhead* hud = Overhead();
    RenderDevice* device = UI_Device();
    if (!hud || Has_Flags(EXEC_DELETED) || !device)
        return;
    const float W = UI_Screen_Width(), H = UI_Screen_Height();
    const float sx = W / 640.0f, sy = H / 480.0f;
    const float white[4] = {255, 255, 255, 255};
    // The background repeats over the map area.
    Render_State_Record r = Window_State(1, 4, background.Get(), false);
    // With 256 units to a texture, a width of 1280 gives five repeats across the map area.
    r.u1 = W, r.v1 = H;
    device->Set_Render_State(r);
    const float area[4] = {MAP_AREA[0] * sx, MAP_AREA[1] * sy, MAP_AREA[2] * sx, MAP_AREA[3] * sy};
    device->Draw_Rect_2D(area, 0, white);
    hud->DrawMap();
    const Map_Toggles toggles = Toggles();
    hud->show_item_marks = hud->show_place_marks = (toggles.targets || toggles.all) ? 1 : 0;
    for (const MapIcon& icon : icons)
        if (icon.picture && Map_Icon_Shown(icon.kind, toggles))
            hud->DrawMapIcon(icon.position, icon.heading, *icon.picture, false, icon.red,
                             icon.green, icon.blue);
    // The cars and people near the player, where they are now.
    if (Base_server* kernel = Kernel()) {
        // The rows hold references, so neither the id lists nor the pictures are copied in each
        // frame.
        const struct {
            const std::vector<uint32_t>& ids;
            bool car, shown;
            const Picture& picture;
        } lists[] = {{near_cars, true, toggles.cars || toggles.all, car_picture},
                     {near_people, false, toggles.people || toggles.all, person_picture}};
        for (const auto& list : lists)
            for (uint32_t id : list.ids) {
                Hud_Radar_Dot dot;
                // An id for which Hud_Live_Dot returns false is left out of this frame but stays
                // in the list.
                if (list.shown && Hud_Live_Dot(*kernel, id, list.car, hud->blink_clock, dot))
                    hud->DrawMapIcon(Vector3D(dot.x, dot.y, 0), dot.heading, list.picture, false,
                                     dot.red, dot.green, dot.blue);
            }
    }
    // Turning the targets toggle off forgets the selection; turning it on starts again at index 0.
    // That entry can be a trade icon rather than a mission place, so the centre-on-target button
    // checks the kind before using it.
    if (!toggles.targets)
        selection = -1;
    else if (selection == -1)
        selection = 0;
    // The marker is drawn in red whatever the toggles say.
    if (hud->map_marker_shown)
        hud->DrawMapIcon(hud->map_marker, 0, marker_picture, false, 255, 0, 0);
    for (int i = 0; i < 12; ++i) {
        Render_State_Record f = Window_State(1, 4, frame[i].Get(), true);
        f.u1 = f.v1 = 255.9375f;
        device->Set_Render_State(f);
        const float piece[4] = {FRAME[i].x * sx, FRAME[i].y * sy, (FRAME[i].x + 160) * sx,
                                (FRAME[i].y + 120) * sy};
        device->Draw_Rect_2D(piece, 0, white);
    }
}

// Static, so that it fits the button's plain callback type. It turns the button's address into its
// index for Press. Releases are ignored here, since the scroll arms are read by state in Execute.
void CMapDialogWindow::On_Button(CMapButton* button, void* user, bool pressed) {
    auto* window = static_cast<CMapDialogWindow*>(user);
    if (!pressed)
        return;
    for (int i = 0; i < MAP_BUTTON_COUNT; ++i)
        if (window->buttons[i] == button) {
            window->Press(i);
            return;
        }
}

// Walks icons one entry at a time and skips other kinds. With places at 7 and 9 and the selection
// at 9, the previous button starts at 8 and stops at 7. Running off either end changes nothing, so
// the selection never wraps. It also does nothing while both targets and all are off.
void CMapDialogWindow::Select_Place(int from, int step) {
    const Map_Toggles t = Toggles();
    for (int i = from; (t.targets || t.all) && i >= 0 && i < int(icons.size()); i += step)
        if (icons[size_t(i)].kind == ICON_MISSION_PLACE) {
            selection = i;
            Centre_On(icons[size_t(i)].position);
            return;
        }
}

void CMapDialogWindow::Press(int button) {
    const int count = int(icons.size());
    switch (button) {
    case MAP_CLOSE:
        // From here on Message, Execute and Draw return early once EXEC_DELETED is set.
        Delete_Execute(this);
        return;
    case MAP_CENTRE_VIEW:
        Centre_On(Player_Position());
        return;
    case MAP_CENTRE_TARGET:
        // The map may have been scrolled away since the place was selected; this brings it back
        // without changing the selection.
        if (selection >= 0 && selection < count &&
            icons[size_t(selection)].kind == ICON_MISSION_PLACE)
            Centre_On(icons[size_t(selection)].position);
        return;
    case MAP_PREVIOUS_TARGET:
        // Index 0 has nothing before it and -1 means no selection, so both are turned away.
        if (selection > 0 && selection < count)
            Select_Place(selection - 1, -1);
        return;
    case MAP_NEXT_TARGET:
        if (selection >= 0 && selection < count - 1)
            Select_Place(selection + 1, 1);
        return;
    case MAP_ZOOM_IN_BUTTON:
        Send_Hud_Command(23);
        return;
    case MAP_ZOOM_OUT_BUTTON:
        Send_Hud_Command(22);
        return;
    default:
        return; // the toggles are read when the window draws
    }
}

// Compares the pointer in screen pixels with the HUD's viewport; false when either the HUD or the
// pointer is missing.
bool CMapDialogWindow::Pointer_In_Map() const {
    const COverhead* hud = Overhead();
    return hud && pointer && hud->Map_Viewport_Contains(pointer->x, pointer->y);
}

// Returns true for a drag motion and for INTERFACE_ESC. The mouse buttons return false even when
// they act, because the CMapButton objects need the same presses and releases.
bool CMapDialogWindow::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    int32_t action = 0;
    bool release = false;
    float amount = 0;
    if (Has_Flags(EXEC_DELETED) || !UI_Read_Action(code, sender, payload, action, release, amount))
        return false;
    CMapButton* marker = buttons[MAP_MARKER];
    // True implies that marker is not null, so the branches below use it without another test.
    const bool marking = marker && marker->state == 2;
    if (sender == INPUT_KIND_ANALOG_ACTION) {
        // Axis motion matters to the window only during a drag; otherwise it is passed on.
        if (!dragging || !pointer ||
            (action != input_action::INTERFACE_X && action != input_action::INTERFACE_Y))
            return false;
        // The window sees the axis before the pointer does.
        const bool x_axis = action == input_action::INTERFACE_X;
        const float at = x_axis ? pointer->x : pointer->y;
        const float limit = x_axis ? UI_Screen_Width() : UI_Screen_Height();
        // Works out where the pointer would end up, limited to the screen, and drags by that
        // distance. At x 630 of 640 a motion of 20 pixels counts as 10, so the map is sent 50.
        const float moved = std::clamp(
            at + amount * Settings().MousePointerSensitivity * POINTER_STEP, 0.0f, limit);
        Send_Hud_Command("bf", {int32_t(x_axis ? 34 : 35), DRAG_FACTOR * (moved - at)});
        return true;
    }
    if (sender != INPUT_KIND_DIGITAL_ACTION)
        return false;
    switch (action) {
    case input_action::INTERFACE_ESC:
        Press(MAP_CLOSE);
        return true;
    case input_action::INTERFACE_1:
        if (release) {
            // A release ends the drag wherever the pointer is, so leaving the map area cannot
            // leave the drag on.
            dragging = false;
        } else if (Pointer_In_Map()) {
            if (!marking) {
                dragging = true;
            } else if (COverhead* hud = Overhead()) {
                float x = 0, y = 0;
                // The marker is stored as a world position, so it stays on its spot when the map
                // is scrolled or zoomed.
                hud->MapScreenToWorld(pointer->x, pointer->y, x, y);
                hud->map_marker = Vector3D(x, y, 0);
                hud->map_marker_shown = 1;
                // One click places one marker: the toggle is switched off by writing its state
                // directly, which does not call On_Button. The next press in the map drags again.
                marker->state = 0;
            }
        }
        return false;
    case input_action::INTERFACE_2:
        if (release)
            return false;
        // While the marker toggle is on, the right button just cancels it and leaves the map where
        // it is.
        if (marking)
            marker->state = 0;
        else if (Pointer_In_Map())
            Send_Hud_Command("bff", {36, pointer->x, pointer->y});
        return false;
    default:
        return false;
    }
}
