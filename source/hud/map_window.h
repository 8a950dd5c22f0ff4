// CMapDialogWindow ("MapDialogWindow", priority 0, draw order 2): the full-screen city map. The
// HUD opens it when it draws with the full-screen map request (the map-mode key). It pauses the
// game (Sleep_All, itself exempt), takes all input (modal), takes the HUD's map drawer over
// (HUD command 20, its viewport, the player's position as the centre, zoom 1) and draws it into
// the map area (126, 26)-(614, 402) of the 640 x 480 layout with the icons of the trade map
// cache ("Data\TradeMap.dat", loaded at opening); INTERFACE_ESC closes it and gives the map
// back (command 21). The zoom keys zoom the map (commands 22 and 23).
//
// The category toggles choose which icon kinds are drawn (Map_Icon_Shown). The frame, the 21
// buttons and the lists that need the mission list and the seller and service tables (cars and
// people near the player, employers, mission places, door keys) are not part of this window.
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "kernel/execute_object.h"

#include <string>
#include <vector>

inline constexpr char MAP_ICONS_TEXTURE[] = "mapicons.mt";
constexpr int32_t MAP_WINDOW_PRIORITY = 0;
constexpr int32_t MAP_WINDOW_DRAW_ORDER = 2;

// Icon kinds: 0 door-key place; 1 to 4 service points and sellers by their picture's cell of
// "mapicons.mt" (1 petrol, 2 medical, 3 shop, 4 car dealer); 5 car; 6 person; 7 employer; 8
// mission place (never drawn, a navigation target only).
enum Map_Icon_Kind : int {
    ICON_DOOR_KEY,
    ICON_PETROL,
    ICON_MEDICAL,
    ICON_SHOP,
    ICON_CAR_DEALER,
    ICON_CAR,
    ICON_PERSON,
    ICON_EMPLOYER,
    ICON_MISSION_PLACE,
};
// The kind of a service point's or seller's map picture: its texture (compared without regard
// to case) and source rectangle (left, right, top, bottom).
int Map_Icon_Kind_Of(const std::string& texture, int x0, int x1, int y0, int y1);

// The category toggles of the window.
struct Map_Toggles {
    bool petrol = false, medical = false, shop = false, car_dealer = false;
    bool people = false, cars = false, employers = false, targets = false, all = false;
};
// Whether an icon of a kind is drawn under the toggles.
bool Map_Icon_Shown(int kind, const Map_Toggles& toggles);

class Picture;

struct MapIcon {
    const Picture* picture = nullptr; // none: not drawn
    Vector3D position;
    float heading = 0;
    float red = 255, green = 255, blue = 255;
    int kind = ICON_DOOR_KEY;
};

class CMapDialogWindow : public ExecuteObject {
  public:
    CMapDialogWindow();
    ~CMapDialogWindow() override;
    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    Map_Toggles toggles;
    std::vector<MapIcon> icons;
};
