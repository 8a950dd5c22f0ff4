// CMapDialogWindow ("MapDialogWindow", priority 0, draw order 2): the full-screen city map. The
// HUD opens it when it draws with the full-screen map request (the map-mode key). It pauses the
// game (Sleep_All, itself exempt), takes all input (modal), takes the HUD's map drawer over
// (HUD command 20, its viewport, the player's position as the centre, zoom 1, the mission's
// item marks and places) and draws it into the map area (126, 26)-(614, 402) of the 640 x 480
// layout over a repeating background, inside a frame of 12 pieces, with 21 buttons: eight
// category toggles, all, marker, three mission-target buttons, centre on the player, four
// scroll arms, zoom in / out and close. INTERFACE_ESC closes it and gives the map back
// (command 21). The left button drags the map (five times the pointer's motion), or places the
// marker while the marker toggle is on; the right button centres the map on the point.
//
// The icons come from the trade map cache ("Data\TradeMap.dat", loaded at opening), the
// mission list (Map_Window_Services().get_map_marks; none without it) and the player's door
// keys. Only the zoom buttons have shortcuts (the input actions MAP_ZOOM_IN, MAP_ZOOM_OUT).
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "hud/overhead.h"
#include "kernel/execute_object.h"
#include "render/picture.h"
#include "ui/ui_services.h"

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

// What the mission list gives the map window: the marks of its items, its numbered places and
// the positions of the employers the player can reach (the way into the outdoor world).
struct Map_Window_Marks {
    std::vector<MapItemMark> items;
    std::vector<Hud_Mission_Place> places;
    std::vector<Vector3D> employers;
};
struct Map_Window_Hooks {
    // Fills the marks of the running missions; null: no mission marks.
    void (*get_map_marks)(Map_Window_Marks& out) = nullptr;
};
Map_Window_Hooks& Map_Window_Services();

// The buttons of the window, in the order of CMapDialogWindow::buttons.
enum Map_Window_Button : int {
    MAP_CLOSE,
    MAP_PETROL,
    MAP_MEDICAL,
    MAP_SHOP,
    MAP_CAR_DEALER,
    MAP_PEOPLE,
    MAP_CARS,
    MAP_EMPLOYERS,
    MAP_TARGETS,
    MAP_ALL,
    MAP_MARKER,
    MAP_PREVIOUS_TARGET,
    MAP_NEXT_TARGET,
    MAP_CENTRE_TARGET,
    MAP_CENTRE_VIEW,
    MAP_SCROLL_LEFT,
    MAP_SCROLL_RIGHT,
    MAP_SCROLL_UP,
    MAP_SCROLL_DOWN,
    MAP_ZOOM_IN_BUTTON,
    MAP_ZOOM_OUT_BUTTON,
    MAP_BUTTON_COUNT
};

class CMapButton;
class CMapMouse;

struct MapIcon {
    const Picture* picture = nullptr; // none: not drawn
    Vector3D position;
    float heading = 0;
    float red = 255, green = 255, blue = 255;
    int kind = ICON_DOOR_KEY;
};

class TradeMapCache;
class CServices;
class CSellersInfo;
// The icons of the trade map's service points and sellers, appended in that order: each point
// whose service (CServices::Find of its name) and each seller whose type (FindSeller) has a
// picture gets that picture at its position, heading 0, white, the kind of the picture; the
// others get none.
void Map_Trade_Icons(const TradeMapCache& trade, const CServices& services,
                     const CSellersInfo& sellers, std::vector<MapIcon>& out);

class CMapDialogWindow : public ExecuteObject {
  public:
    CMapDialogWindow();
    ~CMapDialogWindow() override;
    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    // The toggles as the buttons stand.
    Map_Toggles Toggles() const;

    CMapMouse* pointer = nullptr;
    CMapButton* buttons[MAP_BUTTON_COUNT] = {};
    bool dragging = false;
    int selection = -1; // index into icons of the selected mission place
    std::vector<MapIcon> icons;
    std::vector<MapItemMark> item_marks;
    std::vector<Hud_Mission_Place> places;
    // Pictures: marker, employer, door-key place, car, person.
    Picture marker_picture, employer_picture, door_key_picture, car_picture, person_picture;
    // The cars and people near the player at opening (kernel ids; drawn where they are now).
    std::vector<uint32_t> near_cars, near_people;

  private:
    static void On_Button(CMapButton* button, void* user, bool pressed);
    void Press(int button);
    // The nearest mission place from `from` in the direction step (+1 / -1); it becomes the
    // selection and the map's centre.
    void Select_Place(int from, int step);
    bool Pointer_In_Map() const;
    UI_Texture_Ref frame[12], background, cursor;
};
