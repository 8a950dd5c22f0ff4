// The HUD's drawing: the picture, text and gauge primitives and the panels of a frame (see
// overhead.h).
#include "hud/damage_diagram.h"
#include "hud/hud_world.h"
#include "hud/map_window.h"
#include "hud/overhead.h"

#include "core/settings.h"
#include "entity/model_entity.h"
#include "hud/takt_display.h"
#include "kernel/base_server.h"
#include "kernel/shell.h"
#include "kernel/takt_meter.h"
#include "render/render_device.h"
#include "render/texture_manager.h"
#include "ui/ui_services.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// A gear's lower speed lights 1/19 of the tachometer (TACHO_BASE) and its upper speed all of it,
// since the two constants add up to 1; some of the bar therefore stays lit even at the bottom of a
// gear.
constexpr float TACHO_SPAN = 0.94736844f;
constexpr float TACHO_BASE = 0.05263158f;
constexpr int TACHO_STEP = 6;
constexpr float FUEL_BAR_WIDTH = 71.0f;

// Real side of a texture in texels, needed because the texture coordinates are relative to the
// whole texture. Without a texture, a manager or a record for the texture it gives the fallback,
// so the callers' arithmetic still has a usable size.
int Texture_Side(Texture_class* texture, bool height, int fallback) {
    TextureManager* manager = Current_Texture_Manager;
    if (!texture || !manager)
        return fallback;
    const Texture_Info* info = manager->Get_Texture_Info(texture);
    if (!info)
        return fallback;
    return height ? Texture_Shape_Height(info->shape, info->used_log2_size)
                  : Texture_Shape_Width(info->shape, info->used_log2_size);
}

} // namespace

// The parts are truncated toward zero and the sign is taken from t itself, so -0.5 still reads
// "-0:00:00". For 3725 the parts are 1, 62 % 60 = 2 and 3725 % 60 = 5, giving " 1:02:05". A
// negative t leaves negative remainders, hence the abs: -75.5 gives "-0:01:15".
std::string COverhead::Countdown_Text(float t) {
    const int hours = int(t * 0.00027777778f);
    const int minutes = std::abs(int(t * 0.016666668f) % 60);
    const int seconds = std::abs(int(t) % 60);
    char text[32];
    std::snprintf(text, sizeof text, "%c%d:%02d:%02d", t < 0 ? '-' : ' ', std::abs(hours), minutes,
                  seconds);
    return text;
}

// In a gear from 20 to 60 km/h, a drive speed of 40 gives 0.5, shown as about 0.526. A gear with
// equal bounds counts as level 0 instead of dividing by zero. The result is not limited here and
// can leave 0..1; Bar_Split clamps it when the bar is drawn.
float COverhead::Tachometer_Level(const Hud_Car_Values& car) {
    const float span = car.gear_high - car.gear_low;
    const float level = span != 0 ? (car.drive_speed - car.gear_low) / span : 0.0f;
    return level * TACHO_SPAN + TACHO_BASE;
}

// Coordinates run from 0 to 256 across the whole texture whatever its size, with half a unit
// added. With extra the far edge moves one more unit, for source rectangles whose last texel is
// included. Texels 0 to 63 of a 128 wide texture give u0 = 0.5 and u1 = 126 + 0.5 + 1 = 127.5.
void COverhead::Set_Texture_Coords(int x0, int y0, int x1, int y1, int width, int height,
                                   bool extra) {
    const float w = float(width > 0 ? width : 1), h = float(height > 0 ? height : 1);
    const float more = extra ? 1.0f : 0.0f;
    hud_state.u0 = float(x0) * 256.0f / w + 0.5f;
    hud_state.v0 = float(y0) * 256.0f / h + 0.5f;
    hud_state.u1 = float(x1) * 256.0f / w + 0.5f + more;
    hud_state.v1 = float(y1) * 256.0f / h + 0.5f + more;
}

// Hands over the whole record, so alpha and the texture coordinates must already be set in
// hud_state when this is called.
void COverhead::Apply(Texture_class* texture) {
    hud_state.texture0 = texture;
    if (RenderDevice* device = UI_Device())
        device->Set_Render_State(hud_state);
}

// Draws at one texel per pixel with the texture and alpha already in hud_state. The anchor uses
// screen_w and screen_h, which Draw_Panels refreshes at the start of each drawing.
void COverhead::DrawSprite(int x, int y, int x0, int x1, int y0, int y1, int anchor) {
    RenderDevice* device = UI_Device();
    if (!device)
        return;
    int sx = 0, sy = 0;
    Hud_Anchor_Position(anchor, x, y, x0, x1, y0, y1, screen_w, screen_h, sx, sy);
    const int w = Texture_Side(hud_state.texture0, false, 256);
    const int h = Texture_Side(hud_state.texture0, true, 256);
    Set_Texture_Coords(x0, y0, x1, y1, w, h, true);
    device->Set_Render_State(hud_state);
    // Both ends of the source rectangle are included, hence the + 1: texels 0 to 63 cover 64
    // pixels.
    const float rect[4] = {float(sx), float(sy), float(sx + x1 - x0 + 1), float(sy + y1 - y0 + 1)};
    device->Draw_Rect_2D(rect, 0.0f, nullptr);
}

// Replaces the record's texture but leaves its alpha alone, so a panel sets the alpha once for a
// whole run of pictures and must put it back to 1 afterwards if it faded.
void COverhead::DrawPictureAt(const Picture& picture, int x, int y, int anchor) {
    hud_state.texture0 = picture.texture;
    const Picture_Source& s = picture.source;
    DrawSprite(x, y, s.left, s.right, s.top, s.bottom, anchor);
}

// Unlike the pictures, text is not anchored: x and y are real screen pixels, so callers that want
// a right or bottom corner subtract from screen_w and screen_h themselves.
void COverhead::DrawString(const char* text, int x, int y, const CStripFont& font) {
    RenderDevice* device = UI_Device();
    if (!device || !text || font.glyph_width <= 0 || font.glyph_height <= 0)
        return;
    // With 8 pixel glyphs in a 128 pixel texture there are 16 columns, so character index 18 lies
    // in column 2 of the second row. The lower limit of 1 keeps the modulo and division below
    // valid for a texture narrower than a glyph.
    const int columns = std::max(1, font.texture_width / font.glyph_width);
    const int texture_w = Texture_Side(font.texture, false, font.texture_width);
    const int texture_h = Texture_Side(font.texture, true, font.texture_width);
    hud_state.texture0 = font.texture;
    const int start_x = x;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n') {
            y += font.glyph_height;
            x = start_x;
            continue;
        }
        const int next_x = x + font.glyph_width;
        const size_t found = font.characters.find(*c);
        // A space that the font lacks only moves the pen on. Any other character it lacks is drawn
        // as glyph 0, so what stands first in the font's character list is also the substitute.
        if (found == std::string::npos && *c == ' ') {
            x = next_x;
            continue;
        }
        const int i = found == std::string::npos ? 0 : int(found);
        const int gx = font.glyph_width * (i % columns);
        const int gy = font.first_row + font.glyph_height * (i / columns);
        // The far edges are given one past the last texel here, so the extra unit that DrawSprite
        // asks for is left out.
        Set_Texture_Coords(gx, gy, gx + font.glyph_width, gy + font.glyph_height, texture_w,
                           texture_h, false);
        device->Set_Render_State(hud_state);
        const float rect[4] = {float(x), float(y), float(x + font.glyph_width),
                               float(y + font.glyph_height)};
        device->Draw_Rect_2D(rect, 0.0f, nullptr);
        x = next_x;
    }
}

namespace {

int Bar_Split(float level, int start, int end, int step) {
    level = std::clamp(level, 0.0f, 1.0f);
    const float e = level * float(end - start) + float(start) + 0.5f;
    int split = int(e);
    if (step != 0)
        split = start + step * int(std::ceil(float(int(e) - start) / float(step)));
    // Rounding up to a step can pass the end: in a bar from 10 to 110 with step 6, level 1 gives
    // 17 steps, 112, which is cut back to 110.
    return std::clamp(split, start, end);
}

} // namespace

// Shows a up to the split and b from there on, each cut at the same distance from its left edge,
// so the two pictures behave like one image in two states. Either may be null: the other then
// supplies the geometry and the missing part stays undrawn.
void COverhead::DrawBar(const Picture* a, const Picture* b, float level, int step, int anchor) {
    const Picture* pa = a ? a : b;
    const Picture* pb = b ? b : a;
    if (!pa)
        return;
    const int start = std::max(pa->offset_x, pb->offset_x);
    const int end = pa->offset_x + (pa->source.right - pa->source.left);
    const int split = Bar_Split(level, start, end, step);
    // At split == start nothing of a is drawn, and at split == end nothing of b. Without these
    // tests an empty or full bar would still show a one pixel column of the wrong picture, because
    // source ends are included.
    if (a && split != start) {
        hud_state.texture0 = a->texture;
        DrawSprite(a->offset_x, a->offset_y, a->source.left, a->source.left + (split - start),
                   a->source.top, a->source.bottom, anchor);
    }
    if (b && split != end) {
        hud_state.texture0 = b->texture;
        DrawSprite(split, b->offset_y, b->source.left + (split - start), b->source.right,
                   b->source.top, b->source.bottom, anchor);
    }
}

// Differs from DrawBar in the second picture: b always begins with its own left edge at the split,
// instead of being uncovered in place. The geometry comes from a alone, so a null a draws nothing,
// even when b is given.
void COverhead::DrawSplitBar(const Picture* a, const Picture* b, float level, int step,
                             int anchor) {
    if (!a)
        return;
    const int start = a->offset_x;
    const int end = start + a->source.right - a->source.left;
    const int split = Bar_Split(level, start, end, step);
    if (split != start) {
        hud_state.texture0 = a->texture;
        DrawSprite(a->offset_x, a->offset_y, a->source.left, a->source.left + (split - start),
                   a->source.top, a->source.bottom, anchor);
    }
    if (b && split != end) {
        // Limits b to the space left in the bar. In a bar from 100 to 150 split at 120, at most 30
        // further pixels of b follow its first column.
        const int width = std::min(end - split, b->source.right - b->source.left);
        hud_state.texture0 = b->texture;
        DrawSprite(split, b->offset_y, b->source.left, b->source.left + width, b->source.top,
                   b->source.bottom, anchor);
    }
}

void COverhead::Draw_Number(const char* format, int value, int x, int y, Font_Id font) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    DrawString(text, x, y, fonts[font]);
}

// The full panels show in mode 0, and in modes 1 and 2 while the mode-switch timer runs (at
// alpha = the timer).
bool COverhead::Full_Form_Alpha(float& alpha) const {
    if (overhead_mode == OVERHEAD_FULL) {
        alpha = 1.0f;
        return true;
    }
    // The timer is the alpha as well, so the full form fades out as the timer nears 0. Alpha is
    // written even when the result is false; callers use it only on true.
    alpha = mode_switch_timer;
    return mode_switch_timer > 0;
}

// The frame, clip bar and clip count belong to the full form and take its alpha; the footer is
// drawn in every visible mode at full strength. The compact and large-digit modes add the round
// count in their own place and size.
void COverhead::Draw_Weapon_Panel(const Hud_Player_Values& p) {
    const int sw = screen_w, sh = screen_h;
    float alpha = 1;
    if (Full_Form_Alpha(alpha)) {
        hud_state.alpha = alpha;
        DrawPicture(pictures[PIC_WEAPON_FRAME], ANCHOR_BOTTOM_RIGHT);
        if (p.uses_ammo) {
            // 12 cartridges in a clip for 30 give level 0.4. A capacity of 0 counts as an empty
            // clip, which avoids the division.
            const float level = p.capacity > 0 ? float(p.cartridges) / float(p.capacity) : 0.0f;
            DrawSplitBar(&pictures[PIC_CLIP_FULL], &pictures[PIC_CLIP_EMPTY], level, 0,
                         ANCHOR_BOTTOM_RIGHT);
            Draw_Number("%d", p.clips, sw - 234, sh - 45, FONT_SMALL);
            // The round count stands at the height of the footer, so it is drawn at full strength
            // even while the frame around it fades.
            hud_state.alpha = 1;
            Draw_Number("%3d", p.rounds, sw - 200, sh - 9, FONT_SMALL);
        }
    }
    hud_state.alpha = 1;
    DrawPicture(pictures[PIC_WEAPON_FOOTER], ANCHOR_BOTTOM_RIGHT);
    if (overhead_mode == OVERHEAD_COMPACT && p.uses_ammo)
        Draw_Number("%3d", p.rounds, sw - 200, sh - 9, FONT_SMALL);
    else if (overhead_mode == OVERHEAD_LARGE_DIGITS && p.uses_ammo)
        Draw_Number("%d", p.rounds, sw - 234, sh - 30, FONT_LARGE);
    if (Settings().DebugInfo) {
        if (RenderDevice* device = UI_Device())
            device->Draw_Text(400, 420, p.weapon_name.c_str(), false, nullptr);
    }
}

// One routine for both panels: the helmet flag picks the values, pictures and text columns. A
// player without the piece still gets the frame and footer, but no icon or number.
void COverhead::Draw_Protection_Panel(const Hud_Player_Values& p, bool helmet) {
    const int sw = screen_w, sh = screen_h;
    const bool worn = helmet ? p.has_helmet : p.has_armour;
    const int hp = helmet ? p.helmet_hp : p.armour_hp;
    const int max = helmet ? p.helmet_max : p.armour_max;
    const int column = helmet ? 175 : 116; // right-edge distance of the full-form and mode-2 text
    const int compact = helmet ? 141 : 82;
    float alpha = 1;
    if (Full_Form_Alpha(alpha)) {
        hud_state.alpha = alpha;
        DrawPicture(pictures[helmet ? PIC_HELMET_FRAME : PIC_ARMOUR_FRAME], ANCHOR_BOTTOM_RIGHT);
        if (worn) {
            int icon = 0;
            // The lower limit is tested first because a value under 33% is also under 66%. With a
            // maximum of 100, 80 points give icon 0, 50 give icon 1 and 20 give icon 2.
            if (float(hp) < 0.33f * float(max))
                icon = 2;
            else if (float(hp) < 0.66f * float(max))
                icon = 1;
            // Adds the icon number to the first picture id, so the three helmet icons and the
            // three armour icons must each stay consecutive, and in this order, in Picture_Id.
            DrawPicture(pictures[(helmet ? PIC_HELMET_ICON_0 : PIC_ARMOUR_ICON_0) + icon],
                        ANCHOR_BOTTOM_RIGHT);
            Draw_Number("%d", hp, sw - column, sh - 45, FONT_SMALL);
        }
    }
    hud_state.alpha = 1;
    DrawPicture(pictures[helmet ? PIC_HELMET_FOOTER : PIC_ARMOUR_FOOTER], ANCHOR_BOTTOM_RIGHT);
    if (!worn)
        return;
    if (overhead_mode == OVERHEAD_COMPACT)
        Draw_Number("%3d", hp, sw - compact, sh - 9, FONT_SMALL);
    else if (overhead_mode == OVERHEAD_LARGE_DIGITS)
        Draw_Number("%d", hp, sw - column, sh - 30, FONT_LARGE);
}

// Unlike the other panels, the frame stays at full strength in the compact and large-digit modes
// while the item line has entries. With an empty line it shows only while the mode-switch timer
// runs, and only the compact mode fades it: at timer 0.4 its alpha is 0.4.
void COverhead::Draw_Item_Panel(const Hud_Player_Values& p) {
    const bool empty = p.item_count == 0;
    bool full = true;
    float alpha = 1;
    if (overhead_mode == OVERHEAD_COMPACT || overhead_mode == OVERHEAD_LARGE_DIGITS) {
        full = !empty || mode_switch_timer > 0;
        if (overhead_mode == OVERHEAD_COMPACT && empty)
            alpha = mode_switch_timer;
    }
    if (full) {
        hud_state.alpha = alpha;
        if (const Picture* icon = p.selected_icon)
            DrawPictureAt(*icon, 587 + icon->offset_x, 435 + icon->offset_y, ANCHOR_BOTTOM_RIGHT);
        DrawPicture(pictures[PIC_ITEM_FRAME], ANCHOR_BOTTOM_RIGHT);
        hud_state.alpha = 1;
    }
    // When the frame was skipped nothing here has set the alpha; the footer then relies on the 1
    // that Draw_Protection_Panel left just before.
    DrawPicture(pictures[PIC_ITEM_FOOTER], ANCHOR_BOTTOM_RIGHT);
    if (!empty && p.selected_count > 1)
        Draw_Number("%d", p.selected_count, screen_w - 57, screen_h - 45, FONT_SMALL);
}

// Zone offsets are relative to the base picture, so moving the base moves the whole diagram. A
// zone judged by hit points may draw several states, a lost zone draws its last state, and any
// other look, or a lost zone without states, draws nothing. Alpha is the caller's.
void COverhead::Draw_Diagram(const CDamageDiagram& diagram, const CModel* model, int anchor) {
    const Picture& base = diagram.base;
    for (const auto& zone : diagram.zones) {
        int32_t hp = 0;
        const Damage_Zone_Look look = zone->Look(model, hp);
        std::vector<int> drawn;
        if (look == ZONE_HIT_POINTS)
            drawn = zone->States_At(hp);
        else if (look == ZONE_LOST && !zone->states.empty())
            drawn.push_back(int(zone->states.size()) - 1);
        for (int i : drawn) {
            const Picture& p = zone->states[size_t(i)].picture;
            DrawPictureAt(p, base.offset_x + p.offset_x, base.offset_y + p.offset_y, anchor);
        }
    }
    DrawPicture(base, anchor);
}

void COverhead::Draw_Panels(const Hud_Car_Values* car, const Hud_Player_Values* player,
                            const CModel* car_model, const CModel* player_model) {
    // Read before the hidden mode returns, because DrawOverlays and DrawTaktCounters use these
    // sizes later in the frame in that mode too.
    screen_w = Settings().ScreenWidth;
    screen_h = Settings().ScreenHeight;
    if (overhead_mode == OVERHEAD_HIDDEN)
        return;
    // While a fade runs the panel is drawn even if show_car is already 0, so that it can fade out;
    // this needs the car's values to be still available.
    if (car && (show_car || car_fade_running)) {
        const float fade = car_fade_running ? car_fade_level : 1.0f;
        hud_state.alpha = fade;
        DrawPicture(pictures[PIC_TACHO_CAP], ANCHOR_TOP_LEFT);
        DrawBar(&pictures[PIC_TACHO_LIT], &pictures[PIC_TACHO_DARK], Tachometer_Level(*car),
                TACHO_STEP, ANCHOR_TOP_LEFT);
        DrawPicture(pictures[PIC_SPEED_BOX], ANCHOR_TOP_LEFT);
        // Converts m/s to km/h and rounds, dropping the sign so that reversing shows no minus:
        // 13.9 m/s becomes 50.04, then 50.
        Draw_Number("%3d", std::abs(int(car->forward_speed * 3.6f + 0.5f)), 79, 19, FONT_LARGE);
        DrawString(car->gear_letter, 66, 20, fonts[FONT_GEAR]);
        DrawPicture(pictures[PIC_FUEL_BOX], ANCHOR_TOP_LEFT);
        // The first pass draws only the fill, at half the panel's alpha and 1/71 of the bar
        // further than the fuel reaches (0.5 becomes about 0.514). The second pass draws the fill
        // and the empty part over it, so the order matters.
        hud_state.alpha = fade * 0.5f;
        DrawBar(&pictures[PIC_FUEL_FULL], nullptr, car->fuel_fraction + 1.0f / FUEL_BAR_WIDTH, 0,
                ANCHOR_TOP_LEFT);
        hud_state.alpha = fade;
        DrawBar(&pictures[PIC_FUEL_FULL], &pictures[PIC_FUEL_EMPTY], car->fuel_fraction, 0,
                ANCHOR_TOP_LEFT);
        if (car_diagram && car_model)
            Draw_Diagram(*car_diagram, car_model, ANCHOR_TOP_RIGHT);
        // The human diagram and the clock box set no alpha of their own; without this they would
        // fade together with the car panel.
        hud_state.alpha = 1;
    }
    if (human_diagram && player_model)
        Draw_Diagram(*human_diagram, player_model, ANCHOR_BOTTOM_LEFT);
    if (player && player->has_hit_points) {
        hud_state.alpha = 1;
        Draw_Number("%d", player->hit_points, 180, screen_h - 9, FONT_SMALL);
    }
    if (countdown_shown) {
        DrawPicture(pictures[PIC_CLOCK_BOX], ANCHOR_TOP_LEFT);
        DrawString(Countdown_Text(countdown).c_str(), pictures[PIC_CLOCK_BOX].offset_x + 2,
                   pictures[PIC_CLOCK_BOX].offset_y + 5, fonts[FONT_CLOCK]);
    }
    // The countdown stands above this return because it must show without a player too; everything
    // below reads the player's values.
    if (!player)
        return;
    if (player->attachments)
        DrawPicture(pictures[PIC_SIDE_HELMET], ANCHOR_RIGHT_MIDDLE);
    if (player->has_weapon)
        Draw_Weapon_Panel(*player);
    Draw_Protection_Panel(*player, true);
    Draw_Protection_Panel(*player, false);
    if (player->has_item_line)
        Draw_Item_Panel(*player);
    hud_state.alpha = 1;
}

// Covers the screen with each overlay in list order, later ones on top, using the picture's scale
// field as its alpha. Draw calls it even when the panels are hidden.
void COverhead::DrawOverlays() {
    RenderDevice* device = UI_Device();
    if (!device)
        return;
    const float sw = float(screen_w), sh = float(screen_h);
    for (Picture* overlay : overlays) {
        hud_state.u0 = hud_state.v0 = 0;
        hud_state.u1 = hud_state.v1 = 256;
        hud_state.alpha = overlay->scale;
        Apply(overlay->texture);
        // The two reserved values are the size in pixels that one copy of the texture covers. On a
        // 1024 wide screen a value of 512 gives u = 512, two texture widths; a value below 1 gives
        // 256, one copy stretched over the screen.
        const float u = overlay->reserved[0] >= 1 ? sw * 256.0f / float(overlay->reserved[0]) : 256;
        const float v = overlay->reserved[1] >= 1 ? sh * 256.0f / float(overlay->reserved[1]) : 256;
        Screen_Vertex_2D quad[4];
        quad[0].x = 0, quad[0].y = 0, quad[0].u = 0, quad[0].v = 0;
        quad[1].x = sw, quad[1].y = 0, quad[1].u = u, quad[1].v = 0;
        quad[2].x = sw, quad[2].y = sh, quad[2].u = u, quad[2].v = v;
        quad[3].x = 0, quad[3].y = sh, quad[3].u = 0, quad[3].v = v;
        device->Draw_Polygon_2D(quad, 4);
    }
    hud_state.alpha = 1;
}

void COverhead::DrawScopeOverlay(bool binoculars_view) {
    RenderDevice* device = UI_Device();
    if (!device)
        return;
    // scope_drawn remembers that the last frame had the picture. The first frame after the zoom
    // view clears it but still draws; later frames return at once.
    if (!device->zoom_view) {
        if (!scope_drawn)
            return;
        scope_drawn = 0; // the last frame's picture once more
    } else {
        scope_drawn = 1;
    }
    const GameSettings& settings = Settings();
    const float width = binoculars_view ? settings.BinocularsWidth : settings.TeleSightWidth;
    const float ratio = binoculars_view ? settings.BinocularsRatio : settings.TeleSightRatio;
    // The width setting is a share of the screen width and the ratio is width to height. A width
    // of 0.8 on a 1000 pixel screen gives hw = 400, and a ratio of 2 then gives hh = 200; a ratio
    // of 0 makes the picture square.
    const float hw = width * float(settings.ScreenWidth) * 0.5f;
    const float hh = ratio != 0 ? hw / ratio : hw;
    // The picture follows the camera's centre, which need not be the middle of the screen. It uses
    // scope_state, so the panels' hud_state is left untouched.
    const float cx = device->Camera().center_x, cy = device->Camera().center_y;
    device->Begin_Full_Screen_Viewport();
    scope_state.alpha = 1;
    scope_state.texture0 = binoculars_view ? binoculars : telescopic_sight;
    device->Set_Render_State(scope_state);
    Screen_Vertex_2D quad[4];
    const float xs[4] = {cx - hw, cx + hw, cx + hw, cx - hw};
    const float ys[4] = {cy - hh, cy - hh, cy + hh, cy + hh};
    const float us[4] = {0, 255, 255, 0}, vs[4] = {0, 0, 255, 255};
    for (int k = 0; k < 4; ++k)
        quad[k].x = xs[k], quad[k].y = ys[k], quad[k].u = us[k], quad[k].v = vs[k];
    device->Draw_Polygon_2D(quad, 4);
    device->End_Full_Screen_Viewport();
}

// Uses the device without a test: Draw, its caller, has already returned if there is none. The
// position lines follow the shown car or player, while the hand speed line always follows the
// player.
void COverhead::Draw_Developer_Lines(Model_Entity_class* player) {
    RenderDevice* device = UI_Device();
    const GameSettings& settings = Settings();
    Model_Entity_class* shown = GetPlayerEntity();
    const Vector3D at = shown ? shown->GetPosition() : Vector3D();
    char text[128];
    if (settings.DebugInfo && shown) {
        std::snprintf(text, sizeof text, "Player @ (%.1f, %.1f, %.2f)", at.x, at.y, at.z);
        device->Draw_Text(10, 300, text, false, nullptr);
    }
    if (settings.DebugInfo && target_shown) {
        std::snprintf(text, sizeof text, "Target @ (%.1f, %.1f, %.2f)", target.x, target.y,
                      target.z);
        device->Draw_Text(10, 345, text, false, nullptr);
    }
    if (settings.DisplayFPS) {
        std::snprintf(text, sizeof text, "%2.1f",
                      last_frame_time > 0 ? 1.0f / last_frame_time : 0.0f);
        DrawString(text, 5, 43, fonts[FONT_SMALL]);
    }
    if (settings.DisplayPlayerPosition && shown) {
        std::snprintf(text, sizeof text, "%2.1f %2.1f %2.1f", at.x, at.y, at.z);
        DrawString(text, 5, 53, fonts[FONT_SMALL]);
    }
    if (settings.DisplayHandSpeed && player) {
        const Vector3D p = player->GetPosition();
        const Vector3D d = p - previous_hand_position;
        const float speed = last_frame_time > 0 ? d.Length() / last_frame_time * 3.5714285f : 0;
        std::snprintf(text, sizeof text, "%-10.1f", speed);
        DrawString(text, 5, 63, fonts[FONT_SMALL]);
        // Stored only after the difference was taken, as the starting point for the next frame's
        // speed.
        previous_hand_position = p;
    }
}

// Gathers plain values first, then draws from back to front: scope picture, panels, overlays,
// developer lines, map or radar. The car and player are looked up by kernel id in every frame, so
// no entity pointer is kept from one frame to the next.
void COverhead::Draw() {
    RenderDevice* device = UI_Device();
    Base_server* kernel = Kernel();
    if (!device || !kernel)
        return;
    // The interface pause: nothing while the main menu or the map window is open.
    if (Hud_Interface_Paused(kernel))
        return;
    // Started only after the early returns, so that each start meets its stop further down.
    Takt_Start(TAKT_HUD_DRAW);
    Hud_Car_Values car_values;
    Hud_Player_Values player_values;
    Model_Entity_class* car =
        shown_car_id ? Hud_Entity_Of(kernel->Find_Execute_By_ID(shown_car_id), true) : nullptr;
    Model_Entity_class* player =
        player_id ? Hud_Entity_Of(kernel->Find_Execute_By_ID(player_id), false) : nullptr;
    if (car)
        Hud_Gather_Car(*car, car_values);
    if (player) {
        Hud_Gather_Player(*player, player_values);
        // The item line belongs to the HUD, not to the player entity, so its values are added
        // after the gathering. With nothing selected the count stays 0 and the icon null, which
        // Draw_Item_Panel accepts.
        player_values.has_item_line = has_item_line;
        player_values.item_count = int(item_line.entries.size());
        if (const CInventoryLineEntry* selected = item_line.Selected()) {
            player_values.selected_count = selected->count;
            player_values.selected_icon = selected->icon;
        }
    }
    DrawScopeOverlay(player_values.binoculars);
    device->Begin_Full_Screen_Viewport();
    Draw_Panels(car ? &car_values : nullptr, player ? &player_values : nullptr,
                car ? car->Model() : nullptr, player ? player->Model() : nullptr);
    device->End_Full_Screen_Viewport();
    DrawOverlays();
    Draw_Developer_Lines(player);
    // The request is used up before the window is made, so it opens once and not in every frame; a
    // window already present under that name is not doubled. In the external mode nothing is drawn
    // here.
    if (map_mode == MAP_MODE_FULL_REQUEST) {
        map_mode = MAP_MODE_OFF;
        if (!kernel->Find_Execute_By_Name(MAP_DIALOG_WINDOW_NAME))
            new CMapDialogWindow;
    } else if (map_mode == MAP_MODE_OFF || map_mode == MAP_MODE_RADAR)
        DrawMap();
    Takt_Stop(TAKT_HUD_DRAW);
    if (Settings().DisplayCounters)
        DrawTaktCounters();
}

void COverhead::DrawTaktCounters() {
    if (!Takt_Meter)
        return;
    // This counter stands still while the table is drawn and is started again at the end. A return
    // added in between would leave it stopped.
    Takt_Stop(TAKT_HUD_TABLE, 1);
    const int x = screen_w - 155;
    DrawString(Takt_Head_Line(Execute_Ticks, Draw_Ticks).c_str(), x, 20, fonts[FONT_SMALL]);
    const std::vector<std::string> lines =
        Takt_Counter_Lines(*Takt_Meter, Settings().CounterEnabled, TICK_COUNTER_COUNT);
    for (size_t i = 0; i < lines.size(); ++i)
        DrawString(lines[i].c_str(), x, 31 + 11 * int(i), fonts[FONT_SMALL]);
    Takt_Start(TAKT_HUD_TABLE);
}
