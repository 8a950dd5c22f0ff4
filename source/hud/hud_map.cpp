// The HUD's map drawer: the map transform, the tiles cut from the map image, the radar with
// its people and cars, the target and the player (see overhead.h).
//
// Map pixel of a world point (x, y) for bounds X0, Y0, X1, Y1 and a W x H map:
//   column = W (1 - (y - Y0) / (Y1 - Y0)), row = H (1 - (x - X0) / (X1 - X0)),
// so world +x runs up the screen and +y to the left.
#include "hud/hud_world.h"
#include "hud/overhead.h"

#include "console/console_text.h"
#include "core/settings.h"
#include "entity/model_entity.h"
#include "render/render_device.h"
#include "render/texture_manager.h"
#include "ui/ui_kinds.h"
#include "ui/ui_services.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Projects the world onto the screen and draws the map in the viewport that map_mode selects.
// DrawMap first settles the view centre and the map bounds, then draws the ground, the dots or
// marks, the target, the player and the radar frame in that order, so later pictures cover earlier
// ones. The projections share current_map, view_centre, zoom and the viewport, so these must be
// settled before an icon is placed or a screen point converted. Map tiles are cut from the image
// when first needed and kept.
constexpr float TILE_ALPHA_RADAR = 0.75f;
constexpr float CLAMP_MARGIN = 50.0f;
constexpr float TARGET_ARROW_RADIUS = 60.0f;
// The 3D pointer's screen rectangle: 80 x 80 pixels, 10 below the top, about the middle.
constexpr float POINTER_HALF_WIDTH = 40.0f, POINTER_TOP = 10.0f, POINTER_BOTTOM = 90.0f;

// An orientation whose first column is the unit vector `toward`, its second horizontal (left of
// it) and its third completing a right-handed frame.
Matrix3D Frame_Toward(const Vector3D& toward) {
    Vector3D flat = Vector3D(toward.x, toward.y, 0).Normalized();
    if (flat.Length2() == 0)
        flat = Vector3D(1, 0, 0); // straight up or down: any horizontal side will do
    // Up crossed with the flat direction points left: for toward = (1, 0, 0) the side is (0, 1, 0)
    // and the third column (0, 0, 1), the identity. toward must already have unit length, as it is
    // used unchanged.
    const Vector3D side = Vector3D(0, 0, 1).Cross(flat).Normalized();
    return Matrix3D::From_Columns(toward, side, toward.Cross(side));
}

} // namespace

// The projections divide by the differences of these bounds, so x0 and x1, and y0 and y1, must
// differ. DrawMap sets them again on each drawn frame, to the outdoor map or to a location's
// square.
void COverhead::Set_Current_Map(float x0, float y0, float x1, float y1, int width, int height) {
    current_map[0] = x0, current_map[1] = y0, current_map[2] = x1, current_map[3] = y1;
    current_map_width = width, current_map_height = height;
}

// The radar is a square of 123 pixels in the lower left corner: for a screen height of 480 it runs
// from 355 to 478. Modes without a case of their own get an empty rectangle at the origin.
void COverhead::GetMapViewport(int& left, int& top, int& right, int& bottom) const {
    left = top = right = bottom = 0;
    switch (map_mode) {
    case MAP_MODE_RADAR:
        left = 3, top = screen_h - 125, right = 126, bottom = screen_h - 2;
        break;
    case MAP_MODE_FULL_REQUEST:
        right = screen_w, bottom = screen_h;
        break;
    case MAP_MODE_EXTERNAL:
        left = external_viewport[0], top = external_viewport[1];
        right = external_viewport[2], bottom = external_viewport[3];
        break;
    default:
        break;
    }
}

bool COverhead::Map_Viewport_Contains(float x, float y) const {
    int l = 0, t = 0, r = 0, b = 0;
    GetMapViewport(l, t, r, b);
    return float(l) <= x && x <= float(r) && float(t) <= y && y <= float(b);
}

// Works from the offset to the view centre, which sits at the viewport's middle. With y bounds 0
// to 1000, a map 500 wide, zoom 2 and the centre at y = 400, a point at y = 300 lands 2 x 500 x
// 100 / 1000 = 100 pixels right of the middle. The middle is rounded in whole pixels as in the
// other projections, so that they agree.
void COverhead::WorldToMapScreen(float x, float y, float& sx, float& sy) const {
    int l, t, r, b;
    GetMapViewport(l, t, r, b);
    const int midx = l + (r - l) / 2, midy = t + (b - t) / 2;
    sx = float(midx) +
         zoom * float(current_map_width) * (view_centre[1] - y) / (current_map[3] - current_map[1]);
    sy = float(midy) + zoom * float(current_map_height) * (view_centre[0] - x) /
                           (current_map[2] - current_map[0]);
}

// The inverse of WorldToMapScreen: it finds where the map's first pixel lies on the screen, takes
// the distance from there as a share of the map, and flips it. In the example given there the map
// starts 600 left of the middle, so a point 100 right of it is 700 / 2 / 500 = 0.7 across, which
// is y = 300. Zoom and both map sizes must not be 0.
void COverhead::MapScreenToWorld(float sx, float sy, float& x, float& y) const {
    int l, t, r, b;
    GetMapViewport(l, t, r, b);
    const float midx = float(l + (r - l) / 2), midy = float(t + (b - t) / 2);
    const float X0 = current_map[0], Y0 = current_map[1], X1 = current_map[2], Y1 = current_map[3];
    const float W = float(current_map_width), H = float(current_map_height);
    x = X0 + (X1 - X0) * (1 - (sy - (midy - H * (1 - (view_centre[0] - X0) / (X1 - X0)) * zoom)) /
                                  zoom / H);
    y = Y0 + (Y1 - Y0) * (1 - (sx - (midx - W * (1 - (view_centre[1] - Y0) / (Y1 - Y0)) * zoom)) /
                                  zoom / W);
}

// The margin is in world units and shrinks as the zoom grows: 50 at zoom 1, 25 at zoom 2. The
// upper limit is applied last, so on a map narrower than two margins it wins: bounds 0 to 60 at
// zoom 1 give 10. A running scroll has its goal clamped as well, so it does not pull towards a
// point outside the limits.
void COverhead::ClampMapCentre() {
    const float h = CLAMP_MARGIN / zoom;
    auto clamp = [&](float& v, float low, float high) {
        v = std::max(v, low);
        v = std::min(v, high);
    };
    clamp(view_centre[0], current_map[0] + h, current_map[2] - h);
    clamp(view_centre[1], current_map[1] + h, current_map[3] - h);
    if (scrolling) {
        clamp(scroll_target[0], current_map[0] + h, current_map[2] - h);
        clamp(scroll_target[1], current_map[1] + h, current_map[3] - h);
    }
}

// Null means either outside the grid or not built yet. Slots run down a column first: with 3 rows,
// column 2 and row 1 is slot 7. BuildMapTile and tile_sizes use the same order.
Texture_class* COverhead::Tile_Texture(int column, int row) const {
    if (column < 0 || row < 0 || column >= tile_columns || row >= tile_rows)
        return nullptr;
    return tile_textures[size_t(column) * size_t(tile_rows) + size_t(row)];
}

void COverhead::BuildMapTile(int column, int row) {
    if (column < 0 || row < 0 || column >= tile_columns || row >= tile_rows || !textures)
        return;
    const size_t slot = size_t(column) * size_t(tile_rows) + size_t(row);
    if (tile_textures[slot])
        return;
    // If no texture can be made the slot stays empty, and DrawMap asks again the next time the
    // tile is in range.
    Texture_class* tile = textures->Create_Texture(0, TEXTURE_FORMAT_RGB565, 0, 8, 1);
    if (!tile)
        return;
    const int x0 = MAP_TILE_STEP * column, y0 = MAP_TILE_STEP * row;
    // Tiles at the right and lower edge of the image are cut short. The copied size is kept in
    // tile_sizes, so that DrawMap covers only the filled part.
    const int cw = std::min(MAP_TILE_SIZE, map_image_width - x0);
    const int ch = std::min(MAP_TILE_SIZE, map_image_height - y0);
    if (void** levels = textures->Lock_Texture(tile, 0)) {
        if (auto* texels = static_cast<uint16_t*>(levels[8])) {
            // Copied row by row because the two strides differ: MAP_TILE_SIZE in the texture, the
            // full image width in the source.
            for (int y = 0; y < ch; ++y)
                std::memcpy(texels + size_t(y) * MAP_TILE_SIZE,
                            map_image.pixels16 + size_t(y0 + y) * size_t(map_image_width) +
                                size_t(x0),
                            size_t(cw) * sizeof(uint16_t));
        }
        textures->Unlock_Texture(tile, false, true);
    }
    tile_textures[slot] = tile;
    tile_sizes[slot] = {cw, ch};
}

// Turns the picture about its pivot, the middle plus the picture's offset, and places it on the
// map point. A scaled icon grows with the zoom and has its pivot on the point; an unscaled one
// keeps its pixel size and has its pivot the offset away from the point.
void COverhead::DrawMapIcon(const Vector3D& position, float angle, const Picture& picture,
                            bool scaled, float red, float green, float blue) {
    RenderDevice* device = UI_Device();
    if (!device)
        return;
    const Picture_Source& s = picture.source;
    // The source rectangle includes its right and bottom pixels, hence the + 1.
    const float w = float(s.right - s.left + 1), h = float(s.bottom - s.top + 1);
    const float px = float((s.right - s.left) / 2 + picture.offset_x);
    const float py = float((s.bottom - s.top) / 2 + picture.offset_y);
    const float W = float(current_map_width), H = float(current_map_height);
    const float X0 = current_map[0], Y0 = current_map[1], X1 = current_map[2], Y1 = current_map[3];
    const float mx = W * (1 - (position.y - Y0) / (Y1 - Y0));
    const float my = H * (1 - (position.x - X0) / (X1 - X0));
    int l, t, r, b;
    GetMapViewport(l, t, r, b);
    const float midx = float(l + (r - l) / 2), midy = float(t + (b - t) / 2);
    const float cmx = W * (1 - (view_centre[1] - Y0) / (Y1 - Y0));
    const float cmy = H * (1 - (view_centre[0] - X0) / (X1 - X0));
    const float ox = midx - cmx * zoom, oy = midy - cmy * zoom;
    const float c = std::cos(angle), sn = std::sin(angle);
    const float tw = float(picture.width > 0 ? picture.width : 1);
    const float th = float(picture.height > 0 ? picture.height : 1);
    const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    Screen_Vertex_2D quad[4];
    for (int k = 0; k < 4; ++k) {
        const float dx = corners[k][0] - px, dy = corners[k][1] - py;
        // Screen y runs down, so a positive angle turns counter-clockwise. At angle 0 the
        // picture's top faces world +x, up the screen; a quarter turn brings it to the left, which
        // is +y. Headings from atan2(dy, dx) therefore fit without conversion.
        const float rx = px + dx * c + dy * sn, ry = py - dx * sn + dy * c;
        const float half_w = float((s.right - s.left) / 2), half_h = float((s.bottom - s.top) / 2);
        Screen_Vertex_2D& v = quad[k];
        if (scaled) {
            v.x = ox + zoom * (rx - float(picture.offset_x) + mx - half_w);
            v.y = oy + zoom * (ry - float(picture.offset_y) + my - half_h);
        } else {
            v.x = ox + rx + zoom * mx - half_w;
            v.y = oy + ry + zoom * my - half_h;
        }
        v.x += 0.5f, v.y += 0.5f;
        v.u = (float(s.left) + corners[k][0]) * 256.0f / tw;
        v.v = (float(s.top) + corners[k][1]) * 256.0f / th;
        v.red = red, v.green = green, v.blue = blue;
    }
    // The viewport stands for the device's 2D clip rectangle: an icon wholly outside it is not
    // drawn.
    float low_x = quad[0].x, high_x = quad[0].x, low_y = quad[0].y, high_y = quad[0].y;
    for (const Screen_Vertex_2D& v : quad) {
        low_x = std::min(low_x, v.x), high_x = std::max(high_x, v.x);
        low_y = std::min(low_y, v.y), high_y = std::max(high_y, v.y);
    }
    if (high_x < float(l) || low_x > float(r) || high_y < float(t) || low_y > float(b))
        return;
    hud_state.u0 = hud_state.v0 = 0;
    hud_state.u1 = hud_state.v1 = 256;
    Apply(picture.texture);
    device->Draw_Polygon_2D(quad, 4);
}

// Gives the point to show for the target on the map of map_location: the target itself if it is
// there, otherwise the point that find_way returns. The answer is kept for the pair of locations,
// and so is a failure, so find_way runs again only when one of the two changes. out is written
// even when the result is false.
bool COverhead::Target_Map_Point(Vector3D& out, int32_t map_location) {
    if (target_location == map_location) {
        out = target;
        return true;
    }
    if (target_way_location != target_location || target_way_from != map_location) {
        target_way_location = target_location;
        target_way_from = map_location;
        float x = 0, y = 0;
        target_way_found = find_way && find_way(map_location, target_location, x, y);
        target_way_point[0] = x, target_way_point[1] = y;
    }
    out = Vector3D(target_way_point[0], target_way_point[1], 0);
    return target_way_found;
}

bool COverhead::Place_Target_Pointer(const Vector3D& from, const Matrix3D& frame,
                                     const Vector3D& point, bool in_map_location) {
    pointer_shown = false;
    Vector3D aim = point;
    if (in_map_location) {
        aim.z = target.z - 1.0f;
    } else {
        const float dx = point.x - from.x, dy = point.y - from.y;
        // The arrow dips by half the horizontal distance, so it keeps one slope at any range: 10
        // away gives a drop of 5. Closer than 1 an extra 0.5 is added, so the aim never falls on
        // the start; right above the point the arrow looks straight down.
        const float drop = 0.5f * std::sqrt(dx * dx + dy * dy);
        aim.z = from.z - drop - (drop < 0.5f ? 0.5f : 0.0f);
    }
    const Vector3D toward = (aim - from).Normalized();
    if (toward.Length2() == 0)
        return false;
    // The direction in the player's frame (its columns are the player's axes in the world).
    const Vector3D local(toward.Dot(frame.Column(0)), toward.Dot(frame.Column(1)),
                         toward.Dot(frame.Column(2)));
    // pointer_view is relative to the player and serves the screen drawing; pointer_orientation
    // combines it with the player's own frame for the model.
    pointer_view = Frame_Toward(local.Normalized());
    Matrix3D::Multiply(pointer_orientation, pointer_view, frame);
    pointer_shown = true;
    return true;
}

void COverhead::DrawMap() {
    RenderDevice* device = UI_Device();
    if (map_mode == MAP_MODE_OFF || !device)
        return;
    // Refreshed before GetMapViewport, which places the radar by screen_h and the full map by
    // both.
    screen_w = Settings().ScreenWidth;
    screen_h = Settings().ScreenHeight;
    int l, t, r, b;
    GetMapViewport(l, t, r, b);
    const bool external = map_mode == MAP_MODE_EXTERNAL;
    Model_Entity_class* shown = GetPlayerEntity();
    bool outdoor = true;
    // Inside a location the radar shows the location's own square around the shown entity.
    Hud_Map_Location inside;
    // An external map keeps the view centre it was given; the other modes follow the shown entity.
    if (!external && shown) {
        Vector3D position = player_world_position;
        outdoor = Hud_Outdoor_Position(*shown, position);
        player_world_position = position;
        view_centre[0] = player_world_position.x;
        view_centre[1] = player_world_position.y;
        map_rotation = 0;
        if (!outdoor && map_mode == MAP_MODE_RADAR) {
            // map_location, when set, replaces the standard lookup. If the lookup fails or the
            // place has no AI world, nothing is drawn, not even the radar frame.
            if (!(map_location ? map_location : Hud_Map_Location_Of)(*shown, inside) ||
                !inside.has_ai_world)
                return;
            view_centre[0] = inside.position.x;
            view_centre[1] = inside.position.y;
        }
    }
    const bool indoor_radar = inside.location != 0;
    // The map size is set to the viewport's, so at zoom 1 the location's square exactly fills the
    // radar.
    if (indoor_radar)
        Set_Current_Map(inside.square[0], inside.square[1], inside.square[2], inside.square[3],
                        r - l, b - t);
    else
        Set_Current_Map(map_world[0], map_world[1], map_world[2], map_world[3], map_image_width,
                        map_image_height);
    // Without a map image the viewport's size stands in, which keeps the divisions by W and H
    // valid and lets icons still be placed.
    if (current_map_width <= 0 || current_map_height <= 0)
        Set_Current_Map(map_world[0], map_world[1], map_world[2], map_world[3], r - l, b - t);
    // The clamp keeps the outdoor map's centre 50 / zoom inside its bounds; a location's square
    // is often smaller than that margin, and its radar stays on the entity.
    if (!indoor_radar)
        ClampMapCentre();
    const float W = float(current_map_width), H = float(current_map_height);
    const float X0 = current_map[0], Y0 = current_map[1], X1 = current_map[2], Y1 = current_map[3];
    const float midx = float(l + (r - l) / 2), midy = float(t + (b - t) / 2);
    const float cmx = W * (1 - (view_centre[1] - Y0) / (Y1 - Y0));
    const float cmy = H * (1 - (view_centre[0] - X0) / (X1 - X0));
    // The screen position of map pixel (0, 0): with the middle at 64, the centre at map pixel 500
    // and zoom 0.5, ox is -186.
    const float ox = midx - cmx * zoom, oy = midy - cmy * zoom;
    if (outdoor && tile_columns > 0) {
        const int centre_column = int(cmx / float(MAP_TILE_STEP));
        const int centre_row = int(cmy / float(MAP_TILE_STEP));
        // Tiles to visit on each side of the centre one, with half as much again to spare: the
        // 123-pixel radar gives 0.72, so 1, at zoom 1 and 1.44, so 2, at zoom 0.5.
        const int radius = std::max(int(std::ceil(float(r - l) / 256.0f / zoom * 1.5f)),
                                    int(std::ceil(float(b - t) / 256.0f / zoom * 1.5f)));
        hud_state.alpha = external ? 1.0f : TILE_ALPHA_RADAR;
        for (int column = centre_column + radius; column >= centre_column - radius; --column) {
            for (int row = centre_row + radius; row >= centre_row - radius; --row) {
                if (column < 0 || row < 0 || column >= tile_columns || row >= tile_rows)
                    continue;
                if (!Tile_Texture(column, row))
                    BuildMapTile(column, row);
                Texture_class* tile = Tile_Texture(column, row);
                const auto [cw, ch] = tile_sizes[size_t(column) * size_t(tile_rows) + size_t(row)];
                // Beyond the first column and row a tile's first 16 pixels are left out. The
                // quad's start moves by the same 16, so the picture does not shift. In row 0 only
                // the texture start moves, by one texel.
                const float su = column > 0 ? 16.0f : 0.0f, sv = row > 0 ? 16.0f : 0.0f;
                const float tv = row > 0 ? 16.0f : 1.0f;
                float x0 = ox + (float(MAP_TILE_STEP * column) + su) * zoom;
                float y0 = oy + (float(MAP_TILE_STEP * row) + sv) * zoom;
                float x1 = ox + float(MAP_TILE_STEP * column + cw) * zoom;
                float y1 = oy + float(MAP_TILE_STEP * row + ch) * zoom;
                float u0 = su * 256.0f / MAP_TILE_SIZE, v0 = tv * 256.0f / MAP_TILE_SIZE;
                float u1 = float(cw - 1) * 256.0f / MAP_TILE_SIZE;
                float v1 = float(ch - 1) * 256.0f / MAP_TILE_SIZE;
                // The viewport clips the quad (the map is never turned, so the clip is a cut of
                // the rectangle and its texture coordinates).
                auto cut = [](float& a0, float& a1, float& t0, float& t1, float lo, float hi) {
                    // Returns false for an empty span, which also keeps the division below from
                    // dividing by 0. The rate k is taken before either end moves: for 0 to 100
                    // carrying 0 to 200, a low limit of 25 moves the start to 25 and its
                    // coordinate to 50. A span wholly outside ends up reversed and is dropped by
                    // the last test.
                    if (a1 <= a0)
                        return false;
                    const float k = (t1 - t0) / (a1 - a0);
                    if (a0 < lo)
                        t0 += (lo - a0) * k, a0 = lo;
                    if (a1 > hi)
                        t1 -= (a1 - hi) * k, a1 = hi;
                    return a1 > a0;
                };
                if (!cut(x0, x1, u0, u1, float(l), float(r)) ||
                    !cut(y0, y1, v0, v1, float(t), float(b)))
                    continue;
                hud_state.u0 = hud_state.v0 = 0;
                hud_state.u1 = hud_state.v1 = 256;
                Apply(tile);
                Screen_Vertex_2D quad[4];
                quad[0].x = x0, quad[0].y = y0, quad[0].u = u0, quad[0].v = v0;
                quad[1].x = x1, quad[1].y = y0, quad[1].u = u1, quad[1].v = v0;
                quad[2].x = x1, quad[2].y = y1, quad[2].u = u1, quad[2].v = v1;
                quad[3].x = x0, quad[3].y = y1, quad[3].u = u0, quad[3].v = v1;
                device->Draw_Polygon_2D(quad, 4);
            }
        }
    } else if (!outdoor) {
        // Inside a location there is no map image to show, so a black panel with the radar's
        // transparency takes the place of the tiles.
        hud_state.alpha = TILE_ALPHA_RADAR;
        Apply(nullptr);
        Screen_Vertex_2D quad[4];
        const float xs[4] = {float(l), float(r), float(r), float(l)};
        const float ys[4] = {float(t), float(t), float(b), float(b)};
        for (int k = 0; k < 4; ++k) {
            quad[k].x = xs[k], quad[k].y = ys[k];
            quad[k].red = quad[k].green = quad[k].blue = 0;
        }
        device->Draw_Polygon_2D(quad, 4);
    }
    // The ground may have left the radar's transparency in the shared state; the icons are drawn
    // opaque.
    hud_state.alpha = 1;
    if (!external) {
        if (radar_from_world && Kernel()) {
            float ax, ay, bx, by;
            // World x grows up the screen and y to the left, so the top left corner gives the
            // larger values of both. The minimum and maximum put the box in the order the
            // collection takes. When radar_from_world is off, radar_dots is drawn as it stands.
            MapScreenToWorld(float(l), float(t), ax, ay);
            MapScreenToWorld(float(r), float(b), bx, by);
            Hud_Collect_Radar_Dots(*Kernel(), std::min(ax, bx), std::min(ay, by), std::max(ax, bx),
                                   std::max(ay, by), blink_clock, radar_dots,
                                   uint32_t(inside.location));
        }
        for (const Hud_Radar_Dot& dot : radar_dots)
            DrawMapIcon(Vector3D(dot.x, dot.y, 0), dot.heading,
                        pictures[dot.car ? PIC_CAR_DOT : PIC_PERSON_DOT], true, dot.red, dot.green,
                        dot.blue);
    } else {
        if (show_item_marks)
            for (const MapItemMark& mark : item_marks) {
                const bool person = (mark.flags & 0x10) != 0;
                const Picture_Id id = person ? (mark.flag ? PIC_PERSON_DOT_2 : PIC_PERSON_DOT)
                                             : (mark.flag ? PIC_CAR_DOT_2 : PIC_CAR_DOT);
                DrawMapIcon(Vector3D(mark.x, mark.y, 0), mark.heading, pictures[id], true, 255, 255,
                            255);
            }
        if (show_place_marks)
            for (const Hud_Mission_Place& place : mission_places)
                DrawMapIcon(place.position, 0, pictures[PIC_NUMBERED_CIRCLE], false, 255, 255, 255);
    }
    pointer_shown = false;
    Vector3D target_point;
    // Outside the radar a player inside a location still sees the outdoor map's target.
    const int32_t on_map = inside.location;
    // Outdoors, on an external map and on the indoor radar, a target elsewhere can be shown by the
    // way to it. The case left is the full map with the player inside a location: there only a
    // target in location 0 is shown, at its own position, and no way is looked up.
    if (target_shown &&
        (outdoor || external || indoor_radar ? Target_Map_Point(target_point, on_map)
                                             : target_location == 0)) {
        if (!(outdoor || external || indoor_radar))
            target_point = target;
        Draw_Target_Pointer(target_point, target_location == on_map);
        const float dx = target_point.x - view_centre[0], dy = target_point.y - view_centre[1];
        // With no offset from the centre there is no direction, and the division by d further down
        // would be by 0.
        if (map_mode == MAP_MODE_RADAR && (dx != 0 || dy != 0)) {
            const float angle = std::atan2(dy, dx);
            // TARGET_ARROW_RADIUS pixels turned into world units: 1000 units over 500 map pixels
            // at zoom 2 give 60 units. That is just within the radar's half width of 61, so a
            // distant target has its arrow at the rim and a near one has it on the target.
            const float radius = (X1 - X0) * TARGET_ARROW_RADIUS / H / zoom;
            const float d = std::sqrt(dx * dx + dy * dy);
            Vector3D at = target_point;
            if (d > radius)
                at =
                    Vector3D(view_centre[0] + dx / d * radius, view_centre[1] + dy / d * radius, 0);
            DrawMapIcon(at, angle, pictures[PIC_TARGET_ARROW], true, 255, 255, 255);
        }
        // The two ring pictures change places every half second: 1.2 s gives k = 2 and ring B, 1.7
        // s gives 3 and ring A.
        const int k = int(total_time * 2);
        DrawMapIcon(target_point, 0, pictures[(k & 1) ? PIC_TARGET_RING_A : PIC_TARGET_RING_B],
                    false, 255, 255, 255);
    }
    if (shown)
        DrawMapIcon(Vector3D(view_centre[0], view_centre[1], 0), indoor_radar ? inside.heading : 0,
                    pictures[show_car ? PIC_SHOWN_CAR : PIC_PLAYER], true, 255, 255, 255);
    if (map_mode == MAP_MODE_RADAR) {
        device->Begin_Full_Screen_Viewport();
        DrawPicture(pictures[PIC_RADAR_FRAME], ANCHOR_BOTTOM_LEFT);
        device->End_Full_Screen_Viewport();
    }
}

// Draws the 3D arrow at the top of the screen, and only while the console is closed and there is a
// local player. Place_Target_Pointer must succeed first, since it fills the two orientations used
// below.
void COverhead::Draw_Target_Pointer(const Vector3D& point, bool in_map_location) {
    const ConsoleText* console = Active_Console();
    if (console && console->State() != CONSOLE_CLOSED)
        return;
    Model_Entity_class* player = Hud_Local_Player();
    if (!player)
        return;
    Vector3D from = player->GetPosition();
    // Outdoors the start is the position that DrawMap stored; inside a location it is the entity's
    // own, which shares coordinates with a target there.
    if (player->Location_Id() == 0)
        from = player_world_position;
    if (!Place_Target_Pointer(from, player->fields.orientation, point, in_map_location))
        return;
    Model_Entity_class* arrow = Hud_Mission_Arrow(player);
    if (!arrow) {
        // The mission's arrow is preferred. The HUD's own is made at most once, and a failed
        // attempt is remembered, so it is not repeated on each frame.
        if (!own_arrow_tried)
            own_arrow = Hud_Make_Pointer_Arrow();
        own_arrow_tried = true;
        arrow = own_arrow;
    }
    RenderDevice* device = UI_Device();
    if (!arrow || !arrow->Model() || !device)
        return;
    arrow->fields.orientation = pointer_orientation;
    // The view the rectangle is drawn in looks along +y with +x to the right: the player's
    // forward goes into the screen and its left to the screen's left.
    const Matrix3D into_view =
        Matrix3D::From_Columns(Vector3D(0, 1, 0), Vector3D(-1, 0, 0), Vector3D(0, 0, 1));
    Matrix3D shown;
    Matrix3D::Multiply(shown, pointer_view, into_view);
    const float middle = float(screen_w) * 0.5f;
    const float rect[4] = {middle - POINTER_HALF_WIDTH, POINTER_TOP, middle + POINTER_HALF_WIDTH,
                           POINTER_BOTTOM};
    const Sphere3D bounds = Model_Point_Sphere(*arrow->Model());
    // A model whose bounding sphere has no radius gives no size to fit into the rectangle.
    if (bounds.radius > 0)
        arrow->DrawInRect(rect, shown, bounds);
    // DrawMap goes on with 2D icons right after this, so the object transform is reset and the
    // HUD's state applied again with its current texture.
    device->Reset_Object_Transform();
    Apply(hud_state.texture0);
}
