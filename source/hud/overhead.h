// COverhead: the overhead display (HUD) of the running game. One kernel object ("Overhead",
// priority 10000, draw order 5) that draws, over the rendered world, the car panel (tachometer,
// speed, gear, fuel), the countdown clock, the player's hit points, the weapon, helmet, armour
// and item panels, the full-screen overlays and the radar; missions set its target and
// countdown, the player and the cars tell it through HUD commands (code 2 messages) when the
// player gets into or out of a car, and the map window takes its map drawer over with
// commands 20 to 36.
//
// Positions of the panels are given for a 640 x 480 layout and moved, unscaled, to a corner of
// the real screen by an anchor (Hud_Anchor); pictures are never scaled. Every picture is one
// screen rectangle drawn through the HUD's render-state record.
//
// What the panels show is gathered once per frame from the player character and the shown car
// into plain values (Hud_Player_Values, Hud_Car_Values); the drawing reads only those, so that
// tests draw fixture states without a world.
//
// HUD commands carry values or kernel ids, never addresses. Commands that the game sends
// within this machine only (2, 24, 25, 31, 32, 34, 35) are refused when the network transport
// delivers them from another player.
//
// Saved-game record (17 bytes, little-endian; the HUD record of game/saved_game.h):
//   u8           target shown (0 or 1)
//   3 x f32      target position x, y, z (written also when no target is shown)
//   i32          target location id
// The shown car is not saved: after a load the HUD shows the car the loaded player sits in.
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "hud/item_line.h"
#include "kernel/execute_object.h"
#include "render/image_file.h"
#include "render/picture.h"
#include "render/render_state.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

uint32_t UI_Delivering_Player(); // ui/ui_services.h

// The radar's map inside a location: the location id, whether its space has an AI world (none:
// no radar), the square about the location's box in its own coordinates (x0, y0, x1, y1 with
// x0 = y0 = min(box minimum x, y) and x1 = y1 = max(box maximum x, y)), and the shown entity's
// own position and heading (radians) there.
struct Hud_Map_Location {
    int32_t location = 0;
    bool has_ai_world = false;
    float square[4] = {0, 0, 0, 0};
    Vector3D position;
    float heading = 0;
};

class Base_server;
class CDamageDiagram;
class CModel;
class FileClass;
class Model_Entity_class;
class RenderDevice;
class TextureManager;

inline constexpr char OVERHEAD_NAME[] = "Overhead";
inline constexpr char MAP_DIALOG_WINDOW_NAME[] = "MapDialogWindow";
constexpr int32_t OVERHEAD_PRIORITY = 10000;
constexpr int32_t OVERHEAD_DRAW_ORDER = 5;
constexpr int OVERHEAD_SAVED_BYTES = 17;
// The map image is cut into 256-pixel tile textures that step 240 pixels.
constexpr int MAP_TILE_STEP = 240;
constexpr int MAP_TILE_SIZE = 256;
constexpr float MAP_ZOOM_MIN = 0.3f, MAP_ZOOM_MAX = 3.0f;
// Tick meter counters: the HUD's drawing, and the one its table stops while it is drawn.
constexpr int TAKT_HUD_DRAW = 16, TAKT_HUD_TABLE = 19;

// Anchors of the 640 x 480 layout (SW, SH: the screen size).
enum Hud_Anchor : int {
    ANCHOR_TOP_LEFT = 1,     // (x, y)
    ANCHOR_TOP_RIGHT = 2,    // (x + SW - 640, y)
    ANCHOR_BOTTOM_RIGHT = 3, // (x + SW - 640, y + SH - 480)
    ANCHOR_BOTTOM_LEFT = 4,  // (x, y + SH - 480)
    ANCHOR_RIGHT_MIDDLE = 5, // (x0 + SW - x1 - 10, (y0 + SH - y1) / 2): the position is ignored
};
// The screen position of a layout position (for anchor 5, x0..x1 and y0..y1 are the picture's
// source rectangle).
void Hud_Anchor_Position(int anchor, int x, int y, int x0, int x1, int y0, int y1, int screen_w,
                         int screen_h, int& out_x, int& out_y);

// Map modes.
enum Hud_Map_Mode : int32_t {
    MAP_MODE_OFF = 1,
    MAP_MODE_RADAR = 2,
    MAP_MODE_FULL_REQUEST = 3,
    MAP_MODE_EXTERNAL = 4,
};

// Overhead (panel) modes.
enum Hud_Overhead_Mode : int32_t {
    OVERHEAD_FULL = 0,
    OVERHEAD_COMPACT = 1,
    OVERHEAD_LARGE_DIGITS = 2,
    OVERHEAD_HIDDEN = 3,
};

// A font whose glyphs of one size lie in rows of a texture: glyph i at column i mod (texture
// width / glyph width), row i div that count, the rows starting at first_row.
struct CStripFont {
    std::string texture_name;
    Texture_class* texture = nullptr;
    int first_row = 0;
    int glyph_width = 0, glyph_height = 0;
    int texture_width = 0;
    std::string characters;
};

// What the car panel shows.
struct Hud_Car_Values {
    float forward_speed = 0; // m/s
    float drive_speed = 0;   // km/h, the speed the gearbox drives at
    float gear_low = 0;      // km/h, lower speed of the current gear
    float gear_high = 1;     // km/h, upper speed of the current gear
    char gear_letter[2] = {'N', 0};
    float fuel_fraction = 1; // fuel / tank capacity
};

// What the player's panels show (absent parts are false).
struct Hud_Player_Values {
    bool has_hit_points = false;
    int hit_points = 0;
    bool has_weapon = false; // a weapon in use or an item in hand
    std::string weapon_name;
    bool uses_ammo = false;
    int cartridges = 0, capacity = 0; // of the loaded clip
    int clips = 0;                    // clips in the inventory that fit
    int rounds = 0;                   // cartridges loaded and in those clips
    bool has_helmet = false;
    int helmet_hp = 0, helmet_max = 0;
    bool has_armour = false;
    int armour_hp = 0, armour_max = 0;
    bool attachments = false; // the player carries attached entities (side helmet icon)
    bool has_item_line = false;
    int item_count = 0;                     // entries of the item line
    int selected_count = 0;                 // count of the selected entry
    const Picture* selected_icon = nullptr; // its inventory picture
    bool binoculars = true; // the zoom view is the binoculars' (else the telescopic sight's)
};

// One mark of the map window's item list (HUD command 31): a person or a car at (x, y).
struct MapItemMark {
    float x = 0, y = 0;
    float heading = 0;
    int32_t flags = 0; // 0x10: drawn as a person
    uint8_t flag = 0;  // the second style of dot
};
// One numbered mission place (HUD command 25).
struct Hud_Mission_Place {
    Vector3D position;
    int32_t number = 0;
};

// A person or car dot for the radar: a map position, a heading (radians) and a colour.
struct Hud_Radar_Dot {
    float x = 0, y = 0, heading = 0;
    float red = 255, green = 255, blue = 255;
    bool car = false;
};

class COverhead : public ExecuteObject {
  public:
    enum Picture_Id : int {
        PIC_TACHO_CAP,
        PIC_TACHO_LIT,
        PIC_TACHO_DARK,
        PIC_SPEED_BOX,
        PIC_FUEL_BOX,
        PIC_FUEL_FULL,
        PIC_FUEL_EMPTY,
        PIC_CLOCK_BOX,
        PIC_WEAPON_FRAME,
        PIC_CLIP_FULL,
        PIC_CLIP_EMPTY,
        PIC_WEAPON_FOOTER,
        PIC_HELMET_FRAME,
        PIC_HELMET_FOOTER,
        PIC_ARMOUR_FRAME,
        PIC_ARMOUR_FOOTER,
        PIC_ITEM_FRAME,
        PIC_ITEM_FOOTER,
        PIC_HELMET_ICON_0,
        PIC_HELMET_ICON_1,
        PIC_HELMET_ICON_2,
        PIC_SIDE_HELMET,
        PIC_ARMOUR_ICON_0,
        PIC_ARMOUR_ICON_1,
        PIC_ARMOUR_ICON_2,
        PIC_RADAR_FRAME,
        PIC_PERSON_DOT,
        PIC_PERSON_DOT_2,
        PIC_CAR_DOT,
        PIC_CAR_DOT_2,
        PIC_SHOWN_CAR,
        PIC_PLAYER,
        PIC_TARGET_ARROW,
        PIC_TARGET_RING_A,
        PIC_TARGET_RING_B,
        PIC_MARKER,
        PIC_NUMBERED_CIRCLE,
        PIC_UNDER_WATER,
        PIC_DAMAGE_FLASH,
        PIC_COUNT
    };
    enum Font_Id : int { FONT_CLOCK, FONT_LARGE, FONT_GEAR, FONT_SMALL, FONT_COUNT };

    // Registers with the current kernel, loads the pictures and fonts from the manager (null:
    // pictures without textures), and the map image of the MapFile setting (missing: no tiles).
    explicit COverhead(TextureManager* textures);
    ~COverhead() override;

    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    void OnObjectDestroyed(ExecuteObject* dying) override;

    // ---- missions ----
    void SetTarget(const Vector3D& position, int32_t location_id);
    void ClearTarget() { target_shown = 0; }
    void SetTimer(float seconds);
    void ClearTimer() { countdown_shown = 0; }
    // The countdown while it is shown (it runs on below 0), else 0.
    float GetTimer() const { return countdown_shown ? countdown : 0.0f; }

    // ---- the player ----
    // The shown car when the HUD shows the car, else the player.
    Model_Entity_class* GetPlayerEntity() const;
    void GetPlayerWorldPosition(Vector3D& out) const { out = player_world_position; }
    // The human diagram's player (the HUD's player).
    void UpdateDamageDiagramHuman(Model_Entity_class* player);
    void UpdateDamageDiagramCar(Model_Entity_class* car);

    // Fades an overlay picture (one of the HUD's own) toward a level over a duration (seconds);
    // duration 0 sets it at once; a level of 0 takes it off the list when reached.
    void FadeOverlay(Picture* picture, float target, float duration);
    const std::vector<Picture*>& Overlays() const { return overlays; }

    // ---- saved games ----
    void SaveGame(FileClass& file) const;
    // Reads the record (Engine_Error on a short record) and shows the car the player sits in.
    void LoadGame(FileClass& file);

    // ---- drawing primitives (anchored 640 x 480 positions) ----
    // The source rectangle (x0..x1, y0..y1 inclusive texels) of the current texture at a
    // position. The texture and alpha are those of the render state.
    void DrawSprite(int x, int y, int x0, int x1, int y0, int y1, int anchor);
    void DrawPictureAt(const Picture& picture, int x, int y, int anchor);
    void DrawPicture(const Picture& picture, int anchor) {
        DrawPictureAt(picture, picture.offset_x, picture.offset_y, anchor);
    }
    // A text in a strip font at absolute screen pixels.
    void DrawString(const char* text, int x, int y, const CStripFont& font);
    void DrawBar(const Picture* a, const Picture* b, float level, int step, int anchor);
    void DrawSplitBar(const Picture* a, const Picture* b, float level, int step, int anchor);
    // The countdown's text: a sign ('-' below 0, else a space) and "%d:%02d:%02d".
    static std::string Countdown_Text(float seconds);
    // The tachometer's level for a car state.
    static float Tachometer_Level(const Hud_Car_Values& car);

    // The panels of one frame from plain values (null: no car / no player); Draw gathers them
    // from the entities and calls this.
    // The models (null: no diagram) are those of the diagrams' entities.
    void Draw_Panels(const Hud_Car_Values* car, const Hud_Player_Values* player,
                     const CModel* car_model = nullptr, const CModel* player_model = nullptr);
    // A damage diagram: its zones at the base picture's offset, then the base over them.
    void Draw_Diagram(const CDamageDiagram& diagram, const CModel* model, int anchor);
    std::unique_ptr<CDamageDiagram> car_diagram, human_diagram;
    // The item line of the HUD's player (rebuilt with its diagram and when its inventory
    // changes).
    CInventoryLine item_line;
    bool has_item_line = false;
    void RebuildInventoryLine();

    // The tick meter's table (setting DisplayCounters; takt_display.h), drawn at the end of the
    // HUD's frame; nothing without a meter.
    void DrawTaktCounters();

    // ---- map and radar (hud_map.cpp) ----
    void DrawMap();
    // The map being drawn: bounds (first x, first y, second x, second y) and pixel size.
    void Set_Current_Map(float x0, float y0, float x1, float y1, int width, int height);
    void GetMapViewport(int& left, int& top, int& right, int& bottom) const;
    // Whether a screen pixel lies in the map viewport (bounds included).
    bool Map_Viewport_Contains(float x, float y) const;
    void WorldToMapScreen(float x, float y, float& sx, float& sy) const;
    void MapScreenToWorld(float sx, float sy, float& x, float& y) const;
    void ClampMapCentre();
    // Tiles across and down of the map image (ceil of its size / 240).
    int Tile_Columns() const { return tile_columns; }
    int Tile_Rows() const { return tile_rows; }
    Texture_class* Tile_Texture(int column, int row) const;
    void BuildMapTile(int column, int row);
    // The radar's dots of this frame (people and cars around the player); the running game
    // fills them from the AI world, tests give their own.
    std::vector<Hud_Radar_Dot> radar_dots;
    bool radar_from_world = true; // false: radar_dots are kept as given
    // Draws one map icon at a world point, turned by the angle, relative to the view centre.
    void DrawMapIcon(const Vector3D& position, float angle, const Picture& picture, bool scaled,
                     float red, float green, float blue);
    void Set_Map_Image(Image&& image);

    // ---- state (see the file comment and the field table of the display) ----
    float map_world[4] = {-525.27f, -224.57f, 474.73f, 282.25f};
    float view_centre[2] = {0, 0};
    float map_rotation = 0;
    std::vector<MapItemMark> item_marks;
    std::vector<Hud_Mission_Place> mission_places;
    int map_image_width = 0, map_image_height = 0;
    Render_State_Record hud_state, scope_state;
    uint8_t scope_drawn = 0;
    float countdown = 10.0f;
    uint8_t countdown_shown = 0;
    Picture pictures[PIC_COUNT];
    CStripFont fonts[FONT_COUNT];
    float blink_clock = 0;
    uint8_t map_marker_shown = 0;
    Vector3D map_marker;
    uint8_t show_item_marks = 1, show_place_marks = 1;
    int32_t overhead_mode = OVERHEAD_FULL;
    uint32_t shown_car_id = 0; // kernel id of the shown car (0: none)
    uint32_t player_id = 0;    // kernel id of the HUD's player (0: none)
    uint8_t show_car = 0;
    uint8_t refresh_world_position = 1;
    int32_t map_mode = MAP_MODE_RADAR;
    float zoom = 1.0f;
    int32_t saved_map_mode = MAP_MODE_RADAR, saved_zoom = 1;
    uint8_t scrolling = 0;
    float scroll_target[2] = {0, 0};
    float scroll_speed = 500.0f;
    float car_fade_level = 1.0f, car_fade_start = 0;
    uint8_t car_fade_running = 0;
    float mode_switch_timer = 0;
    uint8_t target_shown = 0;
    Vector3D target;
    int32_t target_location = 0;
    int32_t external_viewport[4] = {0, 0, 0, 0};
    Vector3D player_world_position;
    Texture_class* binoculars = nullptr;
    Texture_class* telescopic_sight = nullptr;
    float current_map[4] = {0, 0, 0, 0};
    int current_map_width = 0, current_map_height = 0;
    float total_time = 0;
    float last_frame_time = 0.1f;
    // The part of the last drag (commands 34, 35) that moved the centre, in screen pixels;
    // the local sender reads it after its immediate message.
    float last_drag_applied = 0;
    // The target's point on the outdoor map when the target is inside a location: the first
    // portal on the way from the outdoor world into it (x, y), found by find_way (by default
    // the AI worlds' portal search) and cached until the target's location changes; a target
    // with no way to it is not drawn.
    bool (*find_way)(int32_t from_location, int32_t to_location, float& x, float& y) = nullptr;
    int32_t target_way_location = -1, target_way_from = 0;
    bool target_way_found = false;
    float target_way_point[2] = {0, 0};
    // The target's point on the map of a location (0: the outdoor map): the target itself in
    // that location, else the first portal on the way from it to the target's location (false:
    // no way, not drawn).
    bool Target_Map_Point(Vector3D& out, int32_t map_location = 0);
    // Where the radar stands when the shown entity is inside a location (map_location; by
    // default Hud_Map_Location_Of, hud_world.h): false for the outdoor world.
    bool (*map_location)(Model_Entity_class& shown, Hud_Map_Location& out) = nullptr;
    // The 3D pointer toward the target at the top of the screen, drawn with the player's
    // mission arrow (whose model points along its +x axis). Place_Target_Pointer aims it from
    // the player at `from` (map coordinates) in orientation `frame` at the target's map point:
    // at the target's height less 1 when the target lies in the map's location, else below the
    // player by half the horizontal distance (0.5 more when that is less than 0.5). It sets
    // pointer_orientation (world) and pointer_view (the player's view: +x forward, +y left,
    // +z up) and shows the pointer; false (hidden) when the point is where the player is.
    bool Place_Target_Pointer(const Vector3D& from, const Matrix3D& frame, const Vector3D& point,
                              bool in_map_location);
    // Places the pointer from the local player and draws its arrow into the pointer's
    // rectangle (nothing while the console is open or without a player).
    void Draw_Target_Pointer(const Vector3D& point, bool in_map_location);
    // Shown by the last map drawing: a target was shown and the console closed.
    bool pointer_shown = false;
    // The pointer's arrow when the player has none (Hud_Make_Pointer_Arrow), made at the first
    // pointer drawing that needs it; owned.
    Model_Entity_class* own_arrow = nullptr;
    bool own_arrow_tried = false;
    Matrix3D pointer_orientation = Matrix3D::Identity(), pointer_view = Matrix3D::Identity();
    // The other player whose packet is being delivered (0: a message of this machine): the
    // network transport's (UI_Delivering_Player) unless a test puts its own.
    uint32_t (*delivering_player)() = UI_Delivering_Player;

  private:
    struct Overlay_Fade {
        float target = 0, rate = 0;
    };
    void Load_Pictures();
    void Release_Pictures();
    // Gives the diagram's texture references back and deletes it.
    void Release_Diagram(std::unique_ptr<CDamageDiagram>& diagram);
    void LoadMapImage();
    bool Hud_Command(uint8_t command, class Message_Reader& reader, bool local);
    bool Input_Action(int32_t action, bool release);
    void Drag(float delta, int axis);
    void Draw_Weapon_Panel(const Hud_Player_Values& player);
    void Draw_Protection_Panel(const Hud_Player_Values& player, bool helmet);
    void Draw_Item_Panel(const Hud_Player_Values& player);
    void DrawOverlays();
    // The developer lines of the settings DebugInfo, DisplayFPS, DisplayPlayerPosition and
    // DisplayHandSpeed.
    void Draw_Developer_Lines(Model_Entity_class* player);
    Vector3D previous_hand_position;
    // The binoculars or sight picture while the renderer's zoom view is on, and once more in
    // the first frame after it.
    void DrawScopeOverlay(bool binoculars_view);
    void Draw_Number(const char* format, int value, int x, int y, Font_Id font);
    bool Full_Form_Alpha(float& alpha) const;
    void Set_Texture_Coords(int x0, int y0, int x1, int y1, int width, int height, bool extra);
    void Apply(Texture_class* texture);

    TextureManager* textures = nullptr;
    std::vector<Picture*> overlays;
    std::vector<Overlay_Fade> overlay_fades;
    Image map_image;
    bool map_image_loaded = false;
    int tile_columns = 0, tile_rows = 0;
    // Tile textures and content sizes, tile_columns x tile_rows, column-major (column, row).
    std::vector<Texture_class*> tile_textures;
    std::vector<std::pair<int, int>> tile_sizes;
    int screen_w = 640, screen_h = 480;
};

// The interface pause: the main menu or the map window is open (the HUD draws nothing and the
// help key is ignored).
bool Hud_Interface_Paused(Base_server* kernel);
// A press or release of a digital action (input message of kind 3); false for other messages.
bool Hud_Digital_Action(uint32_t code, uint32_t sender, const uint8_t* payload, int32_t& action,
                        bool& release);

// The HUD while it exists (set by its constructor, cleared by its destructor).
COverhead* Overhead();
