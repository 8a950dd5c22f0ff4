// The map window (see map_window.h).
#include "hud/map_window.h"

#include "core/settings.h"
#include "hud/overhead.h"
#include "hud/trade_map.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "platform/input_action_table.h"
#include "ui/ui_services.h"

#include <strings.h>

namespace {

// The map area of the 640 x 480 layout.
constexpr float MAP_AREA[4] = {126, 26, 614, 402};

void Hud_Command(uint8_t command) {
    if (COverhead* hud = Overhead()) {
        uint8_t payload[8];
        const Message_Arg args[] = {Message_Arg(int32_t(command))};
        Pack_Message_Into(payload, sizeof payload, "b", args, 1);
        hud->Message(MESSAGE_CHANNEL_GAME, 0, MESSAGE_TO_FIRST, payload);
    }
}

} // namespace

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

bool Map_Icon_Shown(int kind, const Map_Toggles& t) {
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
    default:
        return false;
    }
}

CMapDialogWindow::CMapDialogWindow() : ExecuteObject(MAP_WINDOW_PRIORITY, MAP_DIALOG_WINDOW_NAME) {
    Set_Draw_Order(MAP_WINDOW_DRAW_ORDER);
    UI_Subscribe(this);
    TradeMapCache& trade = Trade_Map();
    trade.Load(TRADE_MAP_FILE);
    // The cache's points carry no pictures until the service and seller tables give them; a
    // point without a picture is kind 0 and stays hidden.
    for (const TradePoint& p : trade.points)
        icons.push_back({nullptr, Vector3D(p.x, p.y, 0), 0, 255, 255, 255, ICON_DOOR_KEY});
    for (const TradeSeller& s : trade.sellers)
        icons.push_back({nullptr, Vector3D(s.x, s.y, 0), 0, 255, 255, 255, ICON_DOOR_KEY});
    if (COverhead* hud = Overhead()) {
        hud->show_item_marks = hud->show_place_marks = 0;
        Hud_Command(20);
        const float sx = float(Settings().ScreenWidth) / 640.0f;
        const float sy = float(Settings().ScreenHeight) / 480.0f;
        hud->external_viewport[0] = int(MAP_AREA[0] * sx);
        hud->external_viewport[1] = int(MAP_AREA[1] * sy);
        hud->external_viewport[2] = int(MAP_AREA[2] * sx);
        hud->external_viewport[3] = int(MAP_AREA[3] * sy);
        Vector3D at;
        hud->GetPlayerWorldPosition(at);
        hud->view_centre[0] = at.x, hud->view_centre[1] = at.y;
        hud->zoom = 1.0f;
    }
    Set_Flags(EXEC_SLEEP_ALL_EXEMPT | EXEC_MODAL_INPUT);
    if (Base_server* kernel = Kernel())
        kernel->Sleep_All();
    UI_Begin_Modal(this);
}

CMapDialogWindow::~CMapDialogWindow() {
    Hud_Command(21);
    UI_Unsubscribe(this);
    UI_End_Modal();
    if (Base_server* kernel = Kernel())
        kernel->Wake_All();
}

void CMapDialogWindow::Execute(float dt) {
    if (Has_Flags(EXEC_DELETED))
        return;
    if (COverhead* hud = Overhead()) {
        hud->blink_clock += dt;
        if (hud->blink_clock > 2.4f)
            hud->blink_clock = 0;
    }
    UI_Add_To_Draw_List(this);
}

void CMapDialogWindow::Draw() {
    COverhead* hud = Overhead();
    if (!hud || Has_Flags(EXEC_DELETED) || !UI_Device())
        return;
    hud->DrawMap();
    hud->show_item_marks = hud->show_place_marks = (toggles.targets || toggles.all) ? 1 : 0;
    for (const MapIcon& icon : icons)
        if (icon.picture && Map_Icon_Shown(icon.kind, toggles))
            hud->DrawMapIcon(icon.position, icon.heading, *icon.picture, false, icon.red,
                             icon.green, icon.blue);
}

bool CMapDialogWindow::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    int32_t action = 0;
    bool release = false;
    if (Has_Flags(EXEC_DELETED) || !Hud_Digital_Action(code, sender, payload, action, release) ||
        release)
        return false;
    if (action == input_action::INTERFACE_ESC) {
        Delete_Execute(this);
        return true;
    }
    if (action == input_action::MAP_ZOOM_IN || action == input_action::MAP_ZOOM_OUT) {
        Hud_Command(action == input_action::MAP_ZOOM_IN ? 23 : 22);
        return true;
    }
    return false;
}
