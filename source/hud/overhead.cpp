// The HUD object: construction, the frame step, overlays, target and countdown, HUD keys and
// commands, saved state (see overhead.h).
#include "hud/overhead.h"

#include "ai/ai_search.h"

#include "hud/damage_diagram.h"
#include "hud/hud_world.h"
#include "items/inventory.h"

#include "core/error.h"
#include "core/file.h"
#include "core/settings.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "platform/input_action_table.h"
#include "render/texture_manager.h"
#include "ui/main_menu.h"
#include "ui/ui_item.h"
#include "ui/ui_services.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The HUD constructed last; null when there is none.
COverhead* The_Overhead = nullptr;

// The source rectangle is given as left, right, top, bottom, so both x values come before the y
// values. The offsets are in 640 x 480 units.
struct Picture_Row {
    const char* texture;
    int x0, x1, y0, y1;
    int offset_x, offset_y;
};
// In the order of COverhead::Picture_Id.
constexpr Picture_Row PICTURE_TABLE[COverhead::PIC_COUNT] = {
    {"Speed-taho.mt", 133, 143, 0, 38, 3, 2},     // tachometer cap
    {"Speed-taho.mt", 143, 254, 0, 38, 12, 2},    // tachometer lit
    {"Speed-taho.mt", 143, 254, 41, 79, 12, 2},   // tachometer dark
    {"Speed-taho.mt", 149, 254, 84, 111, 19, 13}, // speed box
    {"Speed-taho.mt", 0, 77, 77, 97, 128, 2},     // fuel box
    {"Speed-taho.mt", 3, 74, 102, 109, 131, 14},  // fuel bar full
    {"Speed-taho.mt", 3, 74, 112, 119, 131, 14},  // fuel bar empty
    {"speed-taho.mt", 0, 78, 52, 73, 500, 20},    // clock box
    {"Status.mt", 0, 55, 8, 43, 404, 433},        // weapon frame
    {"Status.mt", 1, 52, 55, 56, 406, 466},       // clip bar full
    {"Status.mt", 1, 52, 59, 60, 406, 466},       // clip bar empty
    {"Status.mt", 0, 30, 45, 53, 404, 471},       // weapon footer
    {"Status.mt", 59, 114, 8, 43, 463, 433},      // helmet frame
    {"Status.mt", 59, 90, 45, 53, 465, 469},      // helmet footer
    {"Status.mt", 59, 114, 8, 43, 522, 433},      // armour frame
    {"Status.mt", 59, 90, 55, 63, 524, 469},      // armour footer
    {"Status.mt", 59, 114, 8, 43, 581, 433},      // item frame
    {"Status.mt", 91, 122, 55, 63, 583, 469},     // item footer
    {"Helmet1.mt", 0, 31, 0, 31, 476, 436},       // helmet icon 0
    {"Helmet1.mt", 32, 63, 0, 31, 476, 436},      // helmet icon 1
    {"Helmet1.mt", 64, 95, 0, 31, 476, 436},      // helmet icon 2
    {"Helmet1.mt", 64, 95, 0, 31, 581, 300},      // side helmet icon
    {"Armor1.mt", 0, 31, 0, 31, 535, 436},        // armour icon 0
    {"Armor1.mt", 32, 63, 0, 31, 535, 436},       // armour icon 1
    {"Armor1.mt", 64, 95, 0, 31, 535, 436},       // armour icon 2
    {"map.mt", 0, 128, 0, 128, 0, 352},           // radar frame
    {"curs.mt", 16, 20, 30, 35, 0, 0},            // person dot
    {"curs.mt", 11, 15, 30, 35, 0, 0},            // person dot, second style
    {"curs.mt", 38, 40, 30, 34, 0, 0},            // car dot
    {"curs.mt", 35, 37, 30, 34, 0, 0},            // car dot, second style
    {"curs.mt", 29, 32, 29, 36, 0, 0},            // shown-car icon
    {"curs.mt", 55, 62, 13, 24, 0, 0},            // player icon
    {"curs.mt", 52, 63, 0, 10, 0, -5},            // target arrow
    {"curs.mt", 0, 26, 0, 26, 0, 0},              // target ring A
    {"curs.mt", 27, 53, 0, 26, 0, 0},             // target ring B
    {"curs.mt", 52, 63, 34, 44, 0, 0},            // marker
    {"MapCirc.mt", 0, 15, 0, 15, 0, 0},           // numbered circle
    {"under_water.mt", 0, 128, 0, 64, 0, 0},      // under-water overlay
    {"damage.mt", 0, 64, 0, 64, 0, 0},            // damage-flash overlay
};

// A font whose glyphs share one width and height; characters names the ones it offers.
struct Font_Row {
    const char* texture;
    int first_row, glyph_width, glyph_height, texture_width;
    const char* characters;
};
constexpr Font_Row FONT_TABLE[COverhead::FONT_COUNT] = {
    {"speed-taho.mt", 29, 9, 14, 256, "0123456789:-"},
    {"Speed-taho.mt", 0, 13, 16, 256, "0123456789"},
    {"Speed-taho.mt", 19, 6, 7, 256, "12345NR"},
    {"Status.mt", 0, 7, 8, 128, "0123456789.-"},
};

constexpr float BLINK_PERIOD = 2.4f;
constexpr float MODE_SWITCH_SECONDS = 1.0f;
// The inverse of ZOOM_IN_STEP (1 / 1.4), so one step out and one step in return to the same zoom
// unless a limit cuts in.
constexpr float ZOOM_OUT_STEP = 0.7142857142857143f;
constexpr float ZOOM_IN_STEP = 1.4f;
// In screen units; dividing by the zoom turns it into map units, so at zoom 2 a step moves the
// centre by 25.
constexpr float SCROLL_STEP = 50.0f;

} // namespace

COverhead* Overhead() {
    return The_Overhead;
}

// Moves a position laid out for 640 x 480 to the real screen size. At 1024 x 768 the bottom-right
// anchor turns (404, 433) into (788, 721). ANCHOR_RIGHT_MIDDLE ignores x and y: it leaves 10 units
// to the right edge and centres vertically, so a source of 0 to 31 both ways lands at (983, 368).
void Hud_Anchor_Position(int anchor, int x, int y, int x0, int x1, int y0, int y1, int sw, int sh,
                         int& out_x, int& out_y) {
    // Set first, so that each case changes only the axis it moves and an unlisted anchor keeps the
    // position as it is.
    out_x = x, out_y = y;
    switch (anchor) {
    case ANCHOR_TOP_RIGHT:
        out_x = x + sw - 640;
        break;
    case ANCHOR_BOTTOM_RIGHT:
        out_x = x + sw - 640;
        out_y = y + sh - 480;
        break;
    case ANCHOR_BOTTOM_LEFT:
        out_y = y + sh - 480;
        break;
    case ANCHOR_RIGHT_MIDDLE:
        out_x = x0 + sw - x1 - 10;
        out_y = (y0 + sh - y1) / 2;
        break;
    default:
        break;
    }
}

COverhead::COverhead(TextureManager* textures_)
    : ExecuteObject(OVERHEAD_PRIORITY, OVERHEAD_NAME), textures(textures_) {
    Set_Draw_Order(OVERHEAD_DRAW_ORDER);
    The_Overhead = this;
    // The default path search, held in a member so that it can be replaced. On failure it returns
    // false and leaves x and y untouched; the port found is dropped.
    find_way = [](int32_t from, int32_t to, float& x, float& y) {
        DPoint2 point;
        int32_t port = 0;
        if (!FindWayBetweenLocations(from, to, &point, &port))
            return false;
        x = point.x, y = point.y;
        return true;
    };
    const GameSettings& settings = Settings();
    screen_w = settings.ScreenWidth;
    screen_h = settings.ScreenHeight;
    hud_state.depth_mode = DEPTH_MODE_NONE;
    hud_state.fog_mode = FOG_MODE_OFF;
    hud_state.texture_blend = 4;
    hud_state.alpha_blend = 4;
    hud_state.alpha = 1.0f;
    hud_state.u0 = hud_state.v0 = 0;
    hud_state.u1 = hud_state.v1 = 255.9375f;
    // Copied once hud_state is complete, so the scope shares its settings except for the texture
    // limits and the clamping set below.
    scope_state = hud_state;
    scope_state.u1 = scope_state.v1 = 255.0f;
    scope_state.address0 = ADDRESS_CLAMP_U | ADDRESS_CLAMP_V;
    overhead_mode = settings.DrawOverhead ? OVERHEAD_FULL : OVERHEAD_HIDDEN;
    // Without a texture manager the HUD is still built: Load_Pictures then fills in only the
    // layout.
    if (textures) {
        binoculars = textures->Get_Texture("Binoculars.mt", 0);
        telescopic_sight = textures->Get_Texture("Telescopic-sight.mt", 0);
    }
    Load_Pictures();
    LoadMapImage();
    map_world[0] = settings.MapWorldX1;
    map_world[1] = settings.MapWorldY1;
    map_world[2] = settings.MapWorldX2;
    map_world[3] = settings.MapWorldY2;
    UI_Subscribe(this);
    // Makes OnObjectDestroyed run for dying objects, which keeps player_id and shown_car_id from
    // naming an entity that is gone.
    Add_Destroy_Listener(this);
}

COverhead::~COverhead() {
    delete own_arrow;
    map_image.Free();
    overlays.clear();
    // Cleared only when it still points here, so destroying an older HUD does not unregister a
    // newer one.
    if (The_Overhead == this)
        The_Overhead = nullptr;
    UI_Unsubscribe(this);
    // Textures are given back only if the manager used at construction is still the current one.
    // Comparing the pointers does not touch the manager, which may no longer exist.
    if (textures && Current_Texture_Manager == textures) {
        for (Texture_class* tile : tile_textures)
            textures->Release_Texture(tile);
        textures->Release_Texture(binoculars);
        textures->Release_Texture(telescopic_sight);
    }
    Release_Diagram(car_diagram);
    Release_Diagram(human_diagram);
    Release_Pictures();
}

// Gives back the base texture and those of each zone state before the diagram that holds the
// pointers is destroyed. An empty diagram is accepted, so callers need not test for one.
void COverhead::Release_Diagram(std::unique_ptr<CDamageDiagram>& diagram) {
    if (diagram && textures && Current_Texture_Manager == textures) {
        textures->Release_Texture(diagram->base.texture);
        for (const auto& zone : diagram->zones)
            for (const CDamageZone::State& state : zone->states)
                textures->Release_Texture(state.picture.texture);
    }
    diagram.reset();
}

void COverhead::Load_Pictures() {
    for (int i = 0; i < PIC_COUNT; ++i) {
        const Picture_Row& row = PICTURE_TABLE[i];
        Picture_Source source;
        source.left = row.x0, source.right = row.x1, source.top = row.y0, source.bottom = row.y1;
        if (textures) {
            pictures[i].Set_With_Offset(textures, row.texture, source, row.offset_x, row.offset_y);
        } else {
            // No texture can report its size here, so the picture gets its name, source and
            // offsets and is taken to be 256 x 256.
            std::strncpy(pictures[i].name, row.texture, PICTURE_NAME_SIZE - 1);
            pictures[i].source = source;
            pictures[i].offset_x = row.offset_x, pictures[i].offset_y = row.offset_y;
            pictures[i].width = pictures[i].height = 256;
        }
    }
    for (int i = 0; i < FONT_COUNT; ++i) {
        const Font_Row& row = FONT_TABLE[i];
        CStripFont& font = fonts[i];
        font.texture_name = row.texture;
        // One Get_Texture per font, matched by one Release_Texture in Release_Pictures, even where
        // several rows name the same texture.
        font.texture = textures ? textures->Get_Texture(row.texture, 0) : nullptr;
        font.first_row = row.first_row;
        font.glyph_width = row.glyph_width, font.glyph_height = row.glyph_height;
        font.texture_width = row.texture_width;
        font.characters = row.characters;
    }
}

void COverhead::Release_Pictures() {
    if (!textures || Current_Texture_Manager != textures)
        return;
    for (Picture& picture : pictures)
        textures->Release_Texture(picture.texture);
    for (CStripFont& font : fonts)
        textures->Release_Texture(font.texture);
}

void COverhead::LoadMapImage() {
    Image image;
    try {
        Load_Image(image, Settings().MapFile.Text());
    } catch (const Engine_Error&) {
        // A map that cannot be loaded is not fatal: whatever was read is freed and the HUD goes on
        // with the map state it had.
        image.Free();
        return;
    }
    Set_Map_Image(std::move(image));
}

void COverhead::Set_Map_Image(Image&& image) {
    map_image.Free();
    map_image = image;
    // The pixel buffers now belong to map_image. Clearing the source's pointers leaves a single
    // owner; otherwise freeing both images would release the same memory twice.
    image.pixels = nullptr;
    image.pixels16 = nullptr;
    // Only 16-bit pixels count as a loaded map. Without them both sizes are 0, which also makes
    // the tile grid empty.
    map_image_loaded = map_image.pixels16 != nullptr;
    map_image_width = map_image_loaded ? map_image.width : 0;
    map_image_height = map_image_loaded ? map_image.height : 0;
    // The tile grid follows the image: ceil(W / 240) x ceil(H / 240) tiles.
    tile_columns = (map_image_width + MAP_TILE_STEP - 1) / MAP_TILE_STEP;
    // Adding the step less one rounds the division up: 480 rows give 719 / 240 = 2 tiles, 481 give
    // 3, and 0 gives none.
    tile_rows = (map_image_height + MAP_TILE_STEP - 1) / MAP_TILE_STEP;
    tile_textures.assign(size_t(tile_columns) * size_t(tile_rows), nullptr);
    tile_sizes.assign(tile_textures.size(), {0, 0});
}

// ---- frame step --------------------------------------------------------------------------

void COverhead::Execute(float dt) {
    // Timers advance first, then the player and world position are looked up, then overlays, the
    // car fade, the countdown and map scrolling move on by dt.
    total_time += dt;
    last_frame_time = dt;
    blink_clock += dt;
    if (blink_clock > BLINK_PERIOD)
        blink_clock = 0;
    // Runs on below zero; Input_Action sets it again when the compact mode is chosen.
    mode_switch_timer -= dt;
    // player_id is 0 at the start and after the player's entity was destroyed, so a new local
    // player is picked up on the next frame, with its diagram and item line.
    if (!player_id)
        if (Model_Entity_class* local = Hud_Local_Player())
            UpdateDamageDiagramHuman(local);
    // The request is cleared only once an entity is found, so it is tried again each frame until
    // then.
    if (refresh_world_position) {
        if (Model_Entity_class* entity = GetPlayerEntity()) {
            refresh_world_position = 0;
            Hud_Outdoor_Position(*entity, player_world_position);
        }
    }
    UI_Add_To_Draw_List(this);
    // overlays and overlay_fades are parallel lists: an entry has the same index in both. The
    // index advances only when nothing was erased, because erasing moves the next entry into place
    // i.
    for (size_t i = 0; i < overlays.size();) {
        Overlay_Fade& fade = overlay_fades[i];
        Picture& picture = *overlays[i];
        if (fade.rate != 0) {
            picture.scale += dt * fade.rate;
            // The direction of the fade decides which side of the target counts as reached. Level
            // 0.95 at rate 2 with dt = 0.05 comes to 1.05 and is set back to a target of 1.
            if ((fade.rate > 0 && picture.scale >= fade.target) ||
                (fade.rate < 0 && picture.scale <= fade.target)) {
                picture.scale = fade.target;
                fade.rate = 0;
                // An exact comparison works because it tests the stored target, not the summed
                // level. An overlay faded to nothing leaves both lists.
                if (fade.target == 0) {
                    overlays.erase(overlays.begin() + long(i));
                    overlay_fades.erase(overlay_fades.begin() + long(i));
                    continue;
                }
            }
        }
        ++i;
    }
    if (car_fade_running) {
        // The fade lasts one second of total_time: 0.25 seconds after the start the level is 0.75.
        // At the end it goes back to 1, ready for the next car.
        car_fade_level = 1.0f - (total_time - car_fade_start);
        if (car_fade_level <= 0) {
            car_fade_running = 0;
            car_fade_level = 1.0f;
        }
    }
    // Counts on below zero, and whether or not a countdown is shown; SetTimer gives it a new start
    // value.
    countdown -= dt;
    if (scrolling) {
        // scroll_speed is in screen units per second, so dividing by the zoom gives the distance
        // in map units.
        const float step = dt * scroll_speed / zoom;
        const float dx = scroll_target[0] - view_centre[0];
        const float dy = scroll_target[1] - view_centre[1];
        const float d = std::sqrt(dx * dx + dy * dy);
        // Moves along the straight line to the target: dx = 30, dy = 40 and step 10 give d = 50
        // and a move of (6, 8). A remaining distance within one step snaps to the target, which
        // also keeps d = 0 out of the division.
        if (d > step) {
            view_centre[0] += dx * step / d;
            view_centre[1] += dy * step / d;
        } else {
            view_centre[0] = scroll_target[0];
            view_centre[1] = scroll_target[1];
            scrolling = 0;
        }
    }
}

// The overlay's level is kept in the picture's scale field (the HUD's pictures are never
// scaled).
void COverhead::FadeOverlay(Picture* picture, float target_level, float duration) {
    // An overlay already in the list has its fade changed in place, so a picture is never listed
    // twice. The list keeps the caller's pointer, so the picture must live as long as it is shown.
    if (!picture)
        return;
    auto it = std::find(overlays.begin(), overlays.end(), picture);
    if (it != overlays.end()) {
        const size_t i = size_t(it - overlays.begin());
        Overlay_Fade& fade = overlay_fades[i];
        // A zero duration jumps to the level at once, and a target of 0 removes the overlay here
        // without waiting for Execute.
        if (duration == 0) {
            fade.rate = 0;
            fade.target = target_level;
            picture->scale = target_level;
            if (target_level == 0) {
                overlays.erase(it);
                overlay_fades.erase(overlay_fades.begin() + long(i));
            }
        } else if (target_level != fade.target) {
            // The rate starts from the present level, so a fade turned round halfway does not
            // jump: from 0.4 to 0 in 2 seconds the rate is -0.2. Asking again for the same target
            // does not get here, so repeated calls do not slow a running fade.
            fade.target = target_level;
            fade.rate = (target_level - picture->scale) / duration;
        }
        return;
    }
    // An overlay that is not shown has nothing to fade out.
    if (target_level <= 0)
        return;
    Overlay_Fade fade;
    fade.target = target_level;
    if (duration != 0) {
        // A new overlay rises from 0, whatever level the picture was left with earlier.
        picture->scale = 0;
        fade.rate = target_level / duration;
    } else {
        picture->scale = target_level;
    }
    overlays.push_back(picture);
    overlay_fades.push_back(fade);
}

void COverhead::SetTarget(const Vector3D& position, int32_t location_id) {
    target_shown = 1;
    target = position;
    target_location = location_id;
    target_way_location = -1; // the portal is searched again
}

void COverhead::SetTimer(float seconds) {
    countdown_shown = 1;
    countdown = seconds;
}

// The car shown takes precedence over the player. Entities are looked up by id on each call, so no
// pointer is kept to one that might be deleted. If the car's id finds nothing, the player is not
// used in its place.
Model_Entity_class* COverhead::GetPlayerEntity() const {
    Base_server* kernel = Kernel();
    if (!kernel)
        return nullptr;
    if (show_car && shown_car_id)
        return Hud_Entity_Of(kernel->Find_Execute_By_ID(shown_car_id), true);
    return player_id ? Hud_Entity_Of(kernel->Find_Execute_By_ID(player_id), false) : nullptr;
}

void COverhead::UpdateDamageDiagramHuman(Model_Entity_class* player) {
    // Set before RebuildInventoryLine, which finds the player through this id. A null player
    // clears the id, the diagram and the item line.
    player_id = player ? Hud_Entity_Id(player) : 0;
    Release_Diagram(human_diagram);
    if (player)
        human_diagram = Build_Human_Diagram(textures, player->Model());
    RebuildInventoryLine();
    refresh_world_position = 1;
}

void COverhead::RebuildInventoryLine() {
    Base_server* kernel = Kernel();
    Model_Entity_class* player =
        kernel && player_id ? Hud_Entity_Of(kernel->Find_Execute_By_ID(player_id), false) : nullptr;
    CInventory* inventory = player ? Hud_Carried(*player) : nullptr;
    has_item_line = inventory != nullptr;
    // Reset first, so that a player without an inventory leaves an empty line and not the previous
    // player's items.
    item_line = CInventoryLine();
    if (inventory)
        item_line.Rebuild(Item_Line_Slots(*inventory), inventory->selection);
}

// Changes the car and its diagram but not show_car; the callers set that themselves, as
// Hud_Command and LoadGame do.
void COverhead::UpdateDamageDiagramCar(Model_Entity_class* car) {
    shown_car_id = car ? Hud_Entity_Id(car) : 0;
    Release_Diagram(car_diagram);
    if (car)
        car_diagram = Build_Car_Diagram(textures, car->Model());
    refresh_world_position = 1;
}

void COverhead::OnObjectDestroyed(ExecuteObject* dying) {
    ExecuteObject::OnObjectDestroyed(dying);
    if (!dying)
        return;
    // With the id at 0, Execute looks for a local player again. The old diagram stays until
    // UpdateDamageDiagramHuman replaces it.
    if (player_id && dying->Id() == player_id)
        player_id = 0;
    if (shown_car_id && dying->Id() == shown_car_id) {
        shown_car_id = 0;
        // Sends GetPlayerEntity back to the player.
        show_car = 0;
    }
}

// ---- keys and commands -------------------------------------------------------------------

bool Hud_Interface_Paused(Base_server* kernel) {
    // True while either the main menu or the map dialog exists, and false without a kernel.
    return kernel && (kernel->Find_Execute_By_Name(MAIN_MENU_NAME) ||
                      kernel->Find_Execute_By_Name(MAP_DIALOG_WINDOW_NAME));
}

bool Hud_Digital_Action(uint32_t code, uint32_t sender, const uint8_t* payload, int32_t& action,
                        bool& release) {
    float amount = 0;
    // The sender tells the kind of input and is tested first, so the payload is read as an action
    // only for digital ones. The amount is read but not passed on.
    return sender == INPUT_KIND_DIGITAL_ACTION &&
           UI_Read_Action(code, sender, payload, action, release, amount);
}

// Input messages become key actions, game messages a command byte followed by its arguments.
// Messages on other channels are left to other receivers by returning false.
bool COverhead::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    const uint32_t channel = code & MESSAGE_CHANNEL_MASK;
    if (channel == MESSAGE_CHANNEL_INPUT) {
        int32_t action = 0;
        bool release = false;
        return Hud_Digital_Action(code, sender, payload, action, release) &&
               Input_Action(action, release);
    }
    if (channel != MESSAGE_CHANNEL_GAME)
        return false;
    Message_Reader reader(payload);
    const uint8_t command = reader.Read_Byte();
    if (!reader.Ok())
        return false;
    // 0 stands for the local player. Hud_Command gets this as a flag and turns down some commands
    // when they come from another player.
    const uint32_t remote = delivering_player ? delivering_player() : UI_Delivering_Player();
    return Hud_Command(command, reader, remote == 0);
}

// Returns true for the keys it knows on press and release alike, so both halves are consumed; only
// the press has an effect.
bool COverhead::Input_Action(int32_t action, bool release) {
    Base_server* kernel = Kernel();
    switch (action) {
    case input_action::OVERHEAD_MODE:
        if (release)
            return true;
        // Steps through the modes one by one and wraps from OVERHEAD_HIDDEN back to OVERHEAD_FULL.
        overhead_mode = overhead_mode >= OVERHEAD_HIDDEN ? OVERHEAD_FULL : overhead_mode + 1;
        if (overhead_mode == OVERHEAD_COMPACT)
            mode_switch_timer = MODE_SWITCH_SECONDS;
        return true;
    case input_action::INVENTORY_NEXT:
    case input_action::INVENTORY_PREV: {
        Model_Entity_class* player =
            kernel && player_id ? Hud_Entity_Of(kernel->Find_Execute_By_ID(player_id), false)
                                : nullptr;
        CInventory* inventory = player ? Hud_Carried(*player) : nullptr;
        if (release || !has_item_line || item_line.Empty() || !inventory)
            return true;
        // The slots are read from the inventory at each press, so the step works on what the
        // player carries now and not on the state at the last rebuild.
        const std::vector<Item_Line_Slot> slots = Item_Line_Slots(*inventory);
        if (action == input_action::INVENTORY_NEXT)
            item_line.Next(slots, inventory->selection);
        else
            item_line.Previous(slots, inventory->selection);
        return true;
    }
    case input_action::MAP_ZOOM_OUT:
        // The radar knows just the two zooms 1 and 2. In other map modes the key is consumed
        // without effect.
        if (!release && map_mode == MAP_MODE_RADAR)
            zoom = 1.0f;
        return true;
    case input_action::MAP_ZOOM_IN:
        if (!release && map_mode == MAP_MODE_RADAR)
            zoom = 2.0f;
        return true;
    case input_action::MAP_MODE:
        if (release || (kernel && kernel->Find_Execute_By_Name(MAP_DIALOG_WINDOW_NAME)))
            return true;
        // The cycle is off, radar, full map, off. MAP_MODE_EXTERNAL is not part of it, so the key
        // cannot leave that mode; command 21 does. The zoom goes back to 1 on entering the radar
        // or the full map.
        if (map_mode == MAP_MODE_OFF)
            map_mode = MAP_MODE_RADAR, zoom = 1.0f;
        else if (map_mode == MAP_MODE_RADAR)
            map_mode = MAP_MODE_FULL_REQUEST, zoom = 1.0f;
        else if (map_mode == MAP_MODE_FULL_REQUEST)
            map_mode = MAP_MODE_OFF;
        return true;
    default:
        return false;
    }
}

// delta is in screen units and axis is 0 for x, 1 for y. What is reported back is the movement
// left after clamping: at zoom 2 a delta of 10 asks for 5 map units, and if only 3 are possible
// last_drag_applied is 6.
void COverhead::Drag(float delta, int axis) {
    const float before = view_centre[axis];
    view_centre[axis] += delta / zoom;
    ClampMapCentre();
    last_drag_applied = (view_centre[axis] - before) * zoom;
}

// False means an unknown command, arguments that cannot be read, or a command refused because it
// is not local. Map commands that arrive outside MAP_MODE_EXTERNAL are still accepted with true
// but change nothing.
bool COverhead::Hud_Command(uint8_t command, Message_Reader& reader, bool local) {
    const bool external = map_mode == MAP_MODE_EXTERNAL;
    // Only sets the goal; Execute moves the view there over the next frames.
    auto scroll_to = [&](float x, float y) {
        if (!external)
            return;
        scroll_target[0] = x, scroll_target[1] = y;
        scrolling = 1;
    };
    switch (command) {
    case 1:
        // The car's id and diagram are kept while the fade runs, but GetPlayerEntity already
        // returns the player.
        show_car = 0;
        car_fade_start = total_time;
        car_fade_level = 1.0f;
        car_fade_running = 1;
        return true;
    case 2: {
        // "bd": the kernel id of the car the local player took.
        const uint32_t car = reader.Read_Dword();
        if (!local || !reader.Ok())
            return false;
        Base_server* kernel = Kernel();
        Model_Entity_class* entity =
            kernel ? Hud_Entity_Of(kernel->Find_Execute_By_ID(car), true) : nullptr;
        // An id that matches no car is consumed and leaves the panel as it was.
        if (!entity)
            return true;
        show_car = 1;
        // Stops a fade still running from the car left before, which would otherwise go on under
        // the new one.
        car_fade_running = 0;
        car_fade_level = 1.0f;
        UpdateDamageDiagramCar(entity);
        return true;
    }
    case 3:
    case 4:
        return true;
    case 20:
        // The test keeps a repeated command 20 from saving MAP_MODE_EXTERNAL as the mode to go
        // back to. The zoom is saved as a whole number, which is enough for the 1 and 2 that the
        // keys set.
        if (!external) {
            saved_zoom = int32_t(zoom);
            saved_map_mode = map_mode;
            map_mode = MAP_MODE_EXTERNAL;
        }
        return true;
    case 21:
        if (external) {
            map_mode = saved_map_mode;
            zoom = float(saved_zoom);
        }
        return true;
    case 22:
        if (external)
            zoom = std::max(zoom * ZOOM_OUT_STEP, MAP_ZOOM_MIN);
        return true;
    case 23:
        if (external)
            zoom = std::min(zoom * ZOOM_IN_STEP, MAP_ZOOM_MAX);
        return true;
    case 24: {
        // "bff": the centre's world x, y.
        const float x = reader.Read_Real(), y = reader.Read_Real();
        if (!local || !reader.Ok())
            return false;
        // Sets the centre directly, without the gradual movement of the scroll commands.
        if (external)
            view_centre[0] = x, view_centre[1] = y;
        return true;
    }
    case 25:
    case 31: {
        // "bS": the list by value, records of 16 bytes (x, y, z, number as f32 f32 f32 i32)
        // for 25, of 17 bytes (x, y, heading f32, flags i32, flag u8) for 31.
        const uint8_t* data = nullptr;
        uint32_t count = 0;
        if (!local || !reader.Read_Bytes(data, count) || !reader.Ok())
            return false;
        const uint32_t record = command == 25 ? 16 : 17;
        // Only whole records are accepted: for command 25, 48 bytes are 3 places and 50 bytes are
        // refused. An empty list is valid and clears the old one.
        if (count % record != 0)
            return false;
        if (!external)
            return true;
        // Copied byte by byte because the values need not be aligned: with 17-byte records the
        // second one starts at offset 17.
        auto f32 = [&](uint32_t at) {
            float v;
            std::memcpy(&v, data + at, 4);
            return v;
        };
        auto i32 = [&](uint32_t at) {
            int32_t v;
            std::memcpy(&v, data + at, 4);
            return v;
        };
        if (command == 25) {
            // The message replaces the whole list, so the sender must include each place that is
            // to stay.
            mission_places.clear();
            for (uint32_t at = 0; at < count; at += record)
                mission_places.push_back(
                    {Vector3D(f32(at), f32(at + 4), f32(at + 8)), i32(at + 12)});
        } else {
            item_marks.clear();
            for (uint32_t at = 0; at < count; at += record)
                item_marks.push_back(
                    {f32(at), f32(at + 4), f32(at + 8), i32(at + 12), data[at + 16]});
        }
        return true;
    }
    case 26:
        // Counted from the present centre and not from the last goal, so a command given during a
        // scroll aims one step from where the view is now.
        scroll_to(view_centre[0], view_centre[1] + SCROLL_STEP / zoom);
        return true;
    case 27:
        scroll_to(view_centre[0], view_centre[1] - SCROLL_STEP / zoom);
        return true;
    case 28:
        scroll_to(view_centre[0] + SCROLL_STEP / zoom, view_centre[1]);
        return true;
    case 29:
        scroll_to(view_centre[0] - SCROLL_STEP / zoom, view_centre[1]);
        return true;
    case 30:
        scroll_to(100.0f, 100.0f);
        return true;
    case 32: {
        // "bdddd": left, top, right, bottom.
        int32_t r[4];
        // Read into a local array first, so that a message cut short leaves external_viewport
        // unchanged.
        for (int32_t& v : r)
            v = reader.Read_Int();
        if (!local || !reader.Ok())
            return false;
        if (external)
            std::copy(r, r + 4, external_viewport);
        return true;
    }
    case 33: {
        const float value = reader.Read_Real();
        if (!reader.Ok())
            return false;
        // The zoom is used as a divisor for scrolling and dragging, so its lower limit must stay
        // above zero.
        if (external)
            zoom = std::clamp(value, MAP_ZOOM_MIN, MAP_ZOOM_MAX);
        return true;
    }
    case 34:
    case 35: {
        // "bf": the screen delta; the applied part is left in last_drag_applied.
        const float delta = reader.Read_Real();
        if (!local || !reader.Ok())
            return false;
        if (external)
            Drag(delta, command == 34 ? 1 : 0);
        return true;
    }
    case 36: {
        const float x = reader.Read_Real(), y = reader.Read_Real();
        if (!reader.Ok())
            return false;
        float wx = 0, wy = 0;
        // Turns the screen point into a map position, which then becomes the goal for the centre
        // of the view.
        MapScreenToWorld(x, y, wx, wy);
        scroll_to(wx, wy);
        return true;
    }
    default:
        return false;
    }
}

// ---- saved games -------------------------------------------------------------------------

void COverhead::SaveGame(FileClass& file) const {
    // The record is 17 bytes: the shown flag, three floats and the location. LoadGame reads the
    // same fields in the same order, so both must change together. The countdown and the map mode
    // are not stored.
    if (!file.Write_Byte(target_shown) || !file.Write_Float(target.x) ||
        !file.Write_Float(target.y) || !file.Write_Float(target.z) ||
        !file.Write_Int32(target_location))
        Throw_Format("Saved game: the HUD record cannot be written: %s",
                     file.Error_Message().Text());
}

void COverhead::LoadGame(FileClass& file) {
    // Everything is read into locals first, so a record cut short throws before the present target
    // is touched.
    uint8_t shown = 0;
    float x = 0, y = 0, z = 0;
    int32_t location = 0;
    if (!file.Read_Byte(shown) || !file.Read_Float(x) || !file.Read_Float(y) ||
        !file.Read_Float(z) || !file.Read_Int32(location))
        Throw_Format("Saved game: the HUD record is cut short.");
    target_shown = shown ? 1 : 0;
    target = Vector3D(x, y, z);
    target_location = location;
    // The ids of the entities changed with the load: the player is found again, and the car
    // shown is the one that player sits in (none: the car panel goes).
    Model_Entity_class* player = Hud_Local_Player();
    // A null player is passed on as well: it clears the human diagram, and no car is looked up
    // below.
    UpdateDamageDiagramHuman(player);
    Model_Entity_class* car = player ? Hud_Car_Of(player) : nullptr;
    UpdateDamageDiagramCar(car);
    show_car = car ? 1 : 0;
    car_fade_running = 0;
}
