// The AI network overlay (car_ai_overlay.h).
#include "vehicles/car_ai_overlay.h"

#include "ai/ai_geometry.h"
#include "ai/ai_graph.h"
#include "ai/ai_queries.h"
#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "core/settings.h"
#include "render/render_device.h"
#include "render/scene_view.h"
#include "scene/render_all.h"
#include "vehicles/car_ai.h"

#include <algorithm>
#include <unordered_set>

namespace {

constexpr float ROAD_COLOR[4] = {150, 150, 150, 255};
constexpr float WALKWAY_COLOR[4] = {250, 180, 100, 255};
constexpr float CELL_COLOR[4] = {100, 200, 250, 255};
// RAISE lifts section lines just clear of the surface they trace. CELL_HEIGHT is an absolute z, so
// the cell grid is one flat sheet that ignores the height of the ground.
constexpr float RAISE = 0.03f, CELL_HEIGHT = 8.5f;
// Both are reaches on each side of the player's square: 5 gives at most 11 x 11 squares of
// sections and obstacles, 10 gives at most 21 x 21 outlined cells.
constexpr int WINDOW = 5, CELL_REACH = 10;

void Add_Line(std::vector<AI_Overlay_Line>& out, const Vector3D& a, const Vector3D& b,
              const float* color) {
    AI_Overlay_Line line{a, b, {color[0], color[1], color[2], color[3]}};
    out.push_back(line);
}

// Turns section coordinates into a world point. Positive across lies on the side of the positive
// lanes, negative across on the other. Height depends on along alone, so a section is level across
// its width.
Vector3D At(const DSection& s, float across, float along) {
    const DPoint2 p = s.World_Of(across, along);
    return Vector3D(p.x, p.y, s.Height_At(along) + RAISE);
}

// The outline from the left to the right lane border, then the inner lane borders.
void Add_Section(std::vector<AI_Overlay_Line>& out, const DSection& s, const float* color) {
    const float w = s.lane_width, length = s.GetLength();
    // Across 0 is the border between the two lane groups. With two negative lanes, one positive
    // lane and a width of 3, right is -6 and left is 3.
    const float right = -float(s.Negative_Lanes()) * w, left = float(s.Positive_Lanes()) * w;
    const Vector3D a = At(s, right, 0), b = At(s, left, 0), c = At(s, left, length),
                   d = At(s, right, length);
    Add_Line(out, a, b, color);
    Add_Line(out, b, c, color);
    Add_Line(out, c, d, color);
    Add_Line(out, d, a, color);
    const int lanes = s.Negative_Lanes() + s.Positive_Lanes();
    // Borders 0 and lanes are already part of the outline, so only those between them are added.
    // In the example of three lanes from -6 to 3 they fall at -3 and 0; a single lane adds none.
    for (int i = 1; i < lanes; ++i) {
        const float across = right + float(i) * w;
        Add_Line(out, At(s, across, 0), At(s, across, length), color);
    }
}

struct Window {
    int32_t c0, c1, r0, r1; // columns c0 .. c1 - 1, rows r0 .. r1 - 1
};
// Clips the square of cells around (c, r) to the grid. Column 3 with reach 5 in a grid of 20 gives
// columns 0 to 8, that is c0 = 0 and c1 = 9. A centre far outside the grid gives c0 >= c1, which
// the callers' loops treat as empty.
Window Window_Around(int32_t c, int32_t r, int32_t columns, int32_t rows, int reach) {
    return {std::max(c - reach, 0), std::min(c + reach + 1, columns), std::max(r - reach, 0),
            std::min(r + reach + 1, rows)};
}

// Calls f(level, cell) for every cell with content of the overlay's window on each level (the
// whole grid of a small world, else the player's square and WINDOW on each side).
template <class F>
void For_Window_Cells(const AIWorldSmall& world, int32_t player_column, int32_t player_row, F f) {
    const AIWorldData* data = world.container;
    // A negative player position is moved to the first column or row, so the window then starts at
    // the grid's corner instead of shrinking away.
    const int32_t pc = std::max(player_column, 0), pr = std::max(player_row, 0);
    // A world without the square grid of the streets (world type bit 0) is a small one.
    const bool small = !(world.world_type & 1);
    // The data test sits in the loop condition, so a world without a container visits nothing.
    // Each level is clipped to its own cols and rows, since l is read afresh for each one.
    for (size_t level = 0; data && level < data->levels.size(); ++level) {
        const AIWorldLevel& l = data->levels[level];
        const Window win =
            small ? Window{0, l.cols, 0, l.rows} : Window_Around(pc, pr, l.cols, l.rows, WINDOW);
        for (int32_t r = win.r0; r < win.r1; ++r)
            for (int32_t c = win.c0; c < win.c1; ++c)
                if (const DGraphContainer* cell = world.GetCell(int(level), c, r))
                    f(int(level), *cell);
    }
}

} // namespace

// Collects the lines in two independent passes: sections found through the cells near the player,
// then the outlines of the cells themselves. Nothing is drawn here; the caller passes the result
// to the device.
std::vector<AI_Overlay_Line> AI_Overlay_Lines(const AIWorldSmall& world, int32_t player_column,
                                              int32_t player_row, bool roads, bool walkways,
                                              bool cells) {
    std::vector<AI_Overlay_Line> out;
    const int32_t pc = std::max(player_column, 0), pr = std::max(player_row, 0);
    const AIWorldData* data = world.container;
    // A section can be listed in more than one cell, so the set lets only its first appearance
    // through. Roads and walkways share it as pointers to their common base, DSection.
    std::unordered_set<const DSection*> drawn;
    if (roads || walkways)
        For_Window_Cells(world, pc, pr, [&](int, const DGraphContainer& cell) {
            if (roads)
                for (const RoadSection* s : cell.roads)
                    if (drawn.insert(s).second)
                        Add_Section(out, *s, ROAD_COLOR);
            if (walkways)
                for (const WalkWay* s : cell.walkways)
                    if (drawn.insert(s).second)
                        Add_Section(out, *s, WALKWAY_COLOR);
        });
    // The cell pass reads levels[0], hence the test for an empty list. It outlines squares whether
    // or not they have content, and does so once, not once per level.
    if (cells && data && !world.levels.empty()) {
        const int32_t columns = world.levels[0].columns, rows = world.levels[0].rows;
        const Window win = Window_Around(pc, pr, columns, rows, CELL_REACH);
        const float side = data->square_size, x0 = data->min_x, y0 = data->min_y;
        for (int32_t r = win.r0; r < win.r1; ++r)
            for (int32_t c = win.c0; c < win.c1; ++c) {
                // Cell (c, r) has its low corner at the world's minimum plus whole squares. With
                // min_x = -100 and a side of 50, column 3 runs from x = 50 to x = 100.
                const float x = x0 + float(c) * side, y = y0 + float(r) * side;
                const Vector3D a(x, y, CELL_HEIGHT), b(x + side, y, CELL_HEIGHT),
                    d(x + side, y + side, CELL_HEIGHT), e(x, y + side, CELL_HEIGHT);
                Add_Line(out, a, b, CELL_COLOR);
                Add_Line(out, b, d, CELL_COLOR);
                Add_Line(out, d, e, CELL_COLOR);
                Add_Line(out, e, a, CELL_COLOR);
            }
    }
    return out;
}

// Draws each obstacle outline as a fence: a lower line, an upper line and a post at the start of
// each edge. A negative camera_level accepts every level; otherwise cells of other levels are
// skipped before their obstacles are recorded as drawn.
std::vector<AI_Overlay_Line> AI_Obstacle_Lines(const AIWorldSmall& world, int32_t player_column,
                                               int32_t player_row, int camera_level) {
    static constexpr float OBSTACLE_COLOR[4] = {180, 250, 100, 255};
    constexpr float BELOW = 20.0f, ABOVE = 25.0f;
    std::vector<AI_Overlay_Line> out;
    std::unordered_set<const Gazoon*> drawn;
    For_Window_Cells(world, player_column, player_row, [&](int level, const DGraphContainer& cell) {
        if (camera_level >= 0 && level != camera_level)
            return;
        for (const Gazoon* g : cell.lawns) {
            // The order matters: the pointer is tested before it is used, and insert comes last
            // because it also marks the obstacle as drawn. Fewer than two knots cannot form an
            // edge.
            if (!g || g->Knot_Count() < 2 || !drawn.insert(g).second)
                continue;
            const DPoint2& first = g->Knot(0);
            // Kind 0: a walkway.
            const DSection* under = FindSectionAt(first.x, first.y, level, 0, world);
            const float h = under ? under->Height_At(under->Frame_Of(first.x, first.y).y) : 0.0f;
            // A two-knot blocker is one edge; a closed outline has as many edges as knots.
            const int n = g->Knot_Count() == 2 ? 1 : g->Knot_Count();
            for (int k = 0; k < n; ++k) {
                const DPoint2& a = g->Knot(k);
                const DPoint2& b = g->Knot((k + 1) % g->Knot_Count());
                Add_Line(out, Vector3D(a.x, a.y, h - BELOW), Vector3D(b.x, b.y, h - BELOW),
                         OBSTACLE_COLOR);
                Add_Line(out, Vector3D(a.x, a.y, h + ABOVE), Vector3D(b.x, b.y, h + ABOVE),
                         OBSTACLE_COLOR);
                Add_Line(out, Vector3D(a.x, a.y, h - BELOW), Vector3D(a.x, a.y, h + ABOVE),
                         OBSTACLE_COLOR);
            }
        }
    });
    return out;
}

// Builds the signs for one route point. The flags are tested independently, so several signs can
// appear together; those at the point itself are stacked by height: diamond from 1 to 2, plus from
// 2 to 3, cross from 3 to 4. The arrows for lane changes stand back along the way instead. The way
// must be a unit vector, or distances and sign widths would be scaled.
std::vector<AI_Overlay_Line> Car_Step_Sign_Lines(const Vector3D& at, const DPoint2& way,
                                                 uint32_t flags, float change_by,
                                                 float change_start, float length) {
    static constexpr float PORTAL[4] = {250, 250, 100, 255}, JUNCTION[4] = {100, 250, 100, 255},
                           NO_CHANGE[4] = {250, 100, 200, 255},
                           SPONTANEOUS[4] = {100, 103, 250, 255};
    std::vector<AI_Overlay_Line> out;
    // The way turned a quarter to the right: (0, 1) gives (1, 0).
    const DPoint2 n(way.y, -way.x);
    // A point `across` metres to the right of q (q metres back from the point along the way)
    // and `up` metres above it.
    const auto p = [&](float back, float across, float up) {
        const DPoint2 q = DPoint2(at.x, at.y) - way * back + n * across;
        return Vector3D(q.x, q.y, at.z + up);
    };
    // An arrow slanting down to the left: the first line is the shaft, and the other two meet its
    // lower end as the head.
    const auto change_glyph = [&](float back, const float* color) {
        Add_Line(out, p(back, 0.5f, 2.0f), p(back, -0.5f, 1.0f), color);
        Add_Line(out, p(back, 0, 1.0f), p(back, -0.5f, 1.0f), color);
        Add_Line(out, p(back, -0.5f, 1.5f), p(back, -0.5f, 1.0f), color);
    };
    if (flags & STEP_PORTAL_AFTER) {
        const Vector3D diamond[4] = {p(0, 0, 2.0f), p(0, 0.5f, 1.5f), p(0, 0, 1.0f),
                                     p(0, -0.5f, 1.5f)};
        for (int i = 0; i < 4; ++i)
            Add_Line(out, diamond[i], diamond[(i + 1) % 4], PORTAL);
    }
    if (flags & STEP_JUNCTION_AFTER) {
        Add_Line(out, p(0, 0, 3.0f), p(0, 0, 2.0f), JUNCTION);
        Add_Line(out, p(0, 0.5f, 2.5f), p(0, -0.5f, 2.5f), JUNCTION);
    }
    if (flags & STEP_NO_CHANGE) {
        Add_Line(out, p(0, 0.5f, 4.0f), p(0, -0.5f, 3.0f), NO_CHANGE);
        Add_Line(out, p(0, 0.5f, 3.0f), p(0, -0.5f, 4.0f), NO_CHANGE);
    }
    // change_by is measured back from the point, so a larger value moves the arrow nearer to the
    // start of the section.
    if (flags & STEP_CHANGE_BY_HERE)
        change_glyph(change_by, NO_CHANGE);
    if (flags & STEP_CHANGE_ENDS)
        change_glyph(change_start, JUNCTION);
    // Stands half the section's length before the point. A length of 0 puts it at the point
    // itself.
    if (flags & STEP_SPONTANEOUS_CHANGE)
        change_glyph(0.5f * length, SPONTANEOUS);
    return out;
}

// Three parts of the picture use different heights: the heading arrow and route lie at z, the far
// end of the threat corridor at threat_z, and the pedal sign just above ground. The heading arrow
// is always drawn; the route needs both paths and a target, while the corridor depends only on
// there being a loose threat.
std::vector<AI_Overlay_Line> Car_AI_Path_Lines(const CCarAI& ai, float z, float ground, bool paths,
                                               bool pedal, float threat_z) {
    static constexpr float ARROW[4] = {250, 100, 50, 255}, ROUTE[4] = {100, 103, 150, 255},
                           POINT[4] = {100, 103, 250, 255}, GO[4] = {16, 20, 200, 255},
                           STOP[4] = {200, 23, 20, 255};
    std::vector<AI_Overlay_Line> out;
    const CCarLamer& l = ai.lamer;
    // Across counts positive to the left in this function, the reverse of the sign builder, which
    // counts it positive to the right.
    const DPoint2 d = l.heading, left(-d.y, d.x);
    const DPoint2 front = l.position + d * ai.front;
    // A point of the frame at the car (along d, across to the left) at a height.
    const auto at = [&](const DPoint2& origin, float across, float along, float h) {
        const DPoint2 p = origin + d * along + left * across;
        return Vector3D(p.x, p.y, h);
    };
    // Corners are given as (across, along). The last one is joined back to the first, so three
    // corners make a closed triangle, not an open chevron.
    const auto polyline = [&](const DPoint2& origin, std::initializer_list<DPoint2> corners,
                              float h, const float* color) {
        const DPoint2* c = corners.begin();
        for (size_t i = 0; i < corners.size(); ++i) {
            const DPoint2& a = c[i];
            const DPoint2& b = c[(i + 1) % corners.size()];
            Add_Line(out, at(origin, a.x, a.y, h), at(origin, b.x, b.y, h), color);
        }
    };
    // The shaft is 0.3 wide and runs 3 ahead of the car's front; the triangle after it carries the
    // tip on to 3.3.
    polyline(front, {{-0.15f, 0}, {-0.15f, 3.0f}, {0.15f, 3.0f}, {0.15f, 0}}, z, ARROW);
    polyline(front, {{-0.25f, 3.0f}, {0, 3.3f}, {0.25f, 3.0f}}, z, ARROW);
    if (paths && l.has_target) {
        Vector3D previous(l.position.x, l.position.y, z);
        // Joins the point to the one before it and puts a cross on it. Because previous is carried
        // from call to call, the order of calls is the route: car, target, then the waypoints in
        // sequence.
        const auto mark = [&](const DPoint2& p) {
            const Vector3D c(p.x, p.y, z);
            Add_Line(out, previous, c, ROUTE);
            Add_Line(out, c - Vector3D(0.5f, 0, 0), c + Vector3D(0.5f, 0, 0), POINT);
            Add_Line(out, c - Vector3D(0, 0.5f, 0), c + Vector3D(0, 0.5f, 0), POINT);
            previous = c;
        };
        mark(l.target);
        for (const Car_Waypoint& w : ai.driver.waypoints)
            mark(w.point);
        // The signs of each leaving point's route-step flags.
        DPoint2 before = l.position;
        for (const Car_Waypoint& w : ai.driver.waypoints) {
            // The direction of arrival at the waypoint. Two coinciding points have no direction to
            // normalise, so the car's heading stands in for it.
            DPoint2 way = Length_Sq(w.point - before) > 1e-12f ? Unit(w.point - before) : d;
            // Moved on before the flag test, so a waypoint without signs still serves as the start
            // of the next direction.
            before = w.point;
            if (!w.step_flags)
                continue;
            // A group's leaving point: the signs stand along its lanes.
            if (w.group && w.group->section)
                way = Travel_Direction(w.group);
            const float length = w.section ? w.section->GetLength() : 0.0f;
            for (const AI_Overlay_Line& line :
                 Car_Step_Sign_Lines(Vector3D(w.point.x, w.point.y, z), way, w.step_flags,
                                     w.change_by, ai.driver.change_start, length))
                out.push_back(line);
        }
    }
    // The corridor to a loose threat, and where the threat car's sides enter it.
    if (const CCarAI* threat = ai.driver.loose_threat) {
        static constexpr float CORRIDOR[4] = {150, 100, 250, 255}, ENTRY[4] = {200, 0, 0, 255};
        // R is used on both sides, so the corridor is centred on the car's axis. The same R,
        // origin and direction go to CorridorEntryPoint below, which keeps the marks in line with
        // the drawn corridor.
        const float R = ai.right, far = ai.driver.loose_distance;
        const Vector3D near_right = at(front, -R, 0, z), near_left = at(front, R, 0, z);
        const Vector3D far_right = at(front, -R, far, threat_z),
                       far_left = at(front, R, far, threat_z);
        Add_Line(out, near_right, far_right, CORRIDOR);
        Add_Line(out, far_right, far_left, CORRIDOR);
        Add_Line(out, far_left, near_left, CORRIDOR);
        Add_Line(out, near_left, near_right, CORRIDOR);
        const CCarLamer& o = threat->lamer;
        const DPoint2 h = o.heading, n(h.y, -h.x);
        // The threat car's four corners from its own heading and its distances to front, rear,
        // right and left. As n points right, right is added and left is subtracted.
        const DPoint2 fr = o.position + h * threat->front + n * threat->right,
                      fl = o.position + h * threat->front - n * threat->left,
                      rr = o.position - h * threat->rear + n * threat->right,
                      rl = o.position - h * threat->rear - n * threat->left;
        const DPoint2 edges[4][2] = {{fr, fl}, {fr, rr}, {fl, rl}, {rr, rl}};
        for (const auto& e : edges) {
            DPoint2 entry;
            // A side for which the query fails gets no mark, and entry is read only after success.
            if (!CorridorEntryPoint(front, d, e[0], e[1], R, &entry))
                continue;
            const Vector3D c(entry.x, entry.y, threat_z);
            Add_Line(out, c - Vector3D(0.25f, 0, 0), c + Vector3D(0.25f, 0, 0), ENTRY);
            Add_Line(out, c - Vector3D(0, 0.25f, 0), c + Vector3D(0, 0.25f, 0), ENTRY);
        }
    }
    if (pedal) {
        const float h = ground + 0.22f;
        // A pedal between -0.01 and 0.01 shows nothing. Beyond that, a triangle pointing forward
        // lies ahead of the car's position for positive values, and one pointing backward lies
        // behind it for negative values.
        if (l.pedal > 0.01f)
            polyline(l.position, {{-0.5f, 0.5f}, {0, 1}, {0.5f, 0.5f}}, h, GO);
        else if (l.pedal < -0.01f)
            polyline(l.position, {{-0.5f, -1}, {0, -1.5f}, {0.5f, -1}}, h, STOP);
    }
    return out;
}

// Draws the overlays enabled in the settings for one space. The settings are tested first, so with
// all four off no world is looked up and no lines are built.
void Draw_AI_Overlay(Space_class* space) {
    const GameSettings& s = Settings();
    if (!s.DrawAIRoads && !s.DrawAIWalkways && !s.DrawAICells && !s.DrawAIObstacles)
        return;
    RenderDevice* device = Render_Device;
    const AIWorldSmall* world = GetAIWorldOfSpace(space);
    if (!device || !world)
        return;
    const int32_t c = AI_Universe ? AI_Universe->player_column : 0;
    const int32_t r = AI_Universe ? AI_Universe->player_row : 0;
    // The lines are in world coordinates, so an object transform left set on the device would
    // displace them.
    device->Reset_Object_Transform();
    for (const AI_Overlay_Line& line :
         AI_Overlay_Lines(*world, c, r, s.DrawAIRoads, s.DrawAIWalkways, s.DrawAICells))
        device->Draw_Line_3D(line.from, line.to, line.color);
    if (s.DrawAIObstacles) {
        // The camera's level when the camera is over the world, else every level.
        const Vector3D eye = Render_Camera_Position;
        const AIWorldData* data = world->container;
        // Testing data first guards the bounds reads, and LocateOnRoad is asked only for a camera
        // within the world's rectangle. Outside it the level becomes -1, which AI_Obstacle_Lines
        // takes as every level.
        const bool over = data && eye.x >= data->min_x && eye.x <= data->max_x &&
                          eye.y >= data->min_y && eye.y <= data->max_y;
        const int level = over ? LocateOnRoad(eye, *world) : -1;
        for (const AI_Overlay_Line& line : AI_Obstacle_Lines(*world, c, r, level))
            device->Draw_Line_3D(line.from, line.to, line.color);
    }
}

// Hands the drawing function to the scene through a function pointer, so the scene code needs no
// direct call to this overlay.
void Install_AI_Overlay() {
    Scene_Space_AI_Overlay = Draw_AI_Overlay;
}

// Shows a reserved stretch of road as two upright frames across the reserved lanes, one at its
// rear and one at its front. Each reaches floor_offset below and above z. No road element or no
// lanes gives no lines.
std::vector<AI_Overlay_Line> Car_Reserved_Span_Lines(const DRoadUser& reservation, float z,
                                                     float floor_offset) {
    static constexpr float GATE[4] = {100, 103, 84, 200};
    std::vector<AI_Overlay_Line> out;
    const RoadSection* s = reservation.element;
    if (!s || !reservation.lanes)
        return out;
    int i = 0;
    // Finds the lowest set bit. The loop ends because a zero mask has already returned.
    while (!(reservation.lanes & (uint32_t(1) << i)))
        ++i;
    int j = i;
    // Finds the end of the run of adjacent bits. The bound is tested first because shifting a
    // 32-bit value by 32 is undefined. A mask with bits 16 and 17 gives i = 16 and j = 18; a later
    // run, after a gap, is not included.
    while (j < 32 && (reservation.lanes & (uint32_t(1) << j)))
        ++j;
    const float w = s->lane_width;
    // Bit 16 is the first lane on the positive side of across 0. Bits 16 and 17 span 0 to 2w,
    // while bit 14 alone spans -2w to -w.
    const float lo = float(i - 16) * w, hi = float(j - 16) * w;
    for (const float along : {reservation.rear, reservation.front}) {
        const DPoint2 a = s->World_Of(lo, along), b = s->World_Of(hi, along);
        const Vector3D corners[4] = {{a.x, a.y, z - floor_offset},
                                     {b.x, b.y, z - floor_offset},
                                     {b.x, b.y, z + floor_offset},
                                     {a.x, a.y, z + floor_offset}};
        for (int k = 0; k < 4; ++k)
            Add_Line(out, corners[k], corners[(k + 1) % 4], GATE);
    }
    return out;
}

// An upright box centred on the point horizontally, with its base at the point's height. rgba must
// hold four values, since Add_Line copies all four.
std::vector<AI_Overlay_Line> Marker_Cube_Lines(const Vector3D& at, float size, float height,
                                               const float* rgba) {
    const float e = size * 0.5f;
    const DPoint2 square[4] = {{e, e}, {-e, e}, {-e, -e}, {e, -e}};
    std::vector<AI_Overlay_Line> out;
    // Each pass adds one bottom edge, the top edge above it and the post at its first corner,
    // making twelve lines without repeats.
    for (int k = 0; k < 4; ++k) {
        const DPoint2 a = square[k], b = square[(k + 1) % 4];
        const Vector3D low(at.x + a.x, at.y + a.y, at.z), next(at.x + b.x, at.y + b.y, at.z);
        const Vector3D up(0, 0, height);
        Add_Line(out, low, next, rgba);
        Add_Line(out, low + up, next + up, rgba);
        Add_Line(out, low, low + up, rgba);
    }
    return out;
}

std::vector<AI_Overlay_Line> Car_Exit_Point_Lines(const Vector3D& exit_point) {
    static constexpr float EXIT[4] = {100, 250, 100, 255};
    return Marker_Cube_Lines(exit_point, 0.6f, 0.5f, EXIT);
}

// Marks a car with three crossed squares, centred 2 above its position, whose colour tells the
// physics level.
std::vector<AI_Overlay_Line> Car_Physics_Level_Lines(const Vector3D& position, int level,
                                                     uint32_t physics_flags) {
    static constexpr float LEVEL_COLOURS[3][3] = {{10, 250, 10}, {250, 250, 10}, {250, 10, 10}};
    static constexpr float SIMPLIFIED[3] = {10, 10, 250};
    // Either bit of 0xC overrides the level's colour. Otherwise the level is clamped before
    // indexing, so 0 uses the first colour and 7 the third, and the table is never read out of
    // range.
    const float* rgb =
        (physics_flags & 0xC) ? SIMPLIFIED : LEVEL_COLOURS[std::clamp(level, 1, 3) - 1];
    const Vector3D centre = position + Vector3D(0, 0, 2.0f);
    constexpr float H = 0.3f;
    // The two axes of each square's plane.
    const Vector3D planes[3][2] = {{Vector3D(1, 0, 0), Vector3D(0, 1, 0)},
                                   {Vector3D(0, 1, 0), Vector3D(0, 0, 1)},
                                   {Vector3D(1, 0, 0), Vector3D(0, 0, 1)}};
    std::vector<AI_Overlay_Line> lines;
    for (const auto& axes : planes) {
        const Vector3D a = axes[0] * H, b = axes[1] * H;
        // The corners go round the square in order, so joining neighbours gives its sides and no
        // diagonal. H is half a side, so each square is 0.6 wide.
        const Vector3D corners[4] = {centre - a - b, centre + a - b, centre + a + b,
                                     centre - a + b};
        for (int i = 0; i < 4; ++i)
            lines.push_back({corners[i], corners[(i + 1) % 4], {rgb[0], rgb[1], rgb[2], 200}});
    }
    return lines;
}
