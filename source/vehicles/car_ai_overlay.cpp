// The AI network overlay (car_ai_overlay.h).
#include "vehicles/car_ai_overlay.h"

#include "ai/ai_graph.h"
#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "core/settings.h"
#include "render/render_device.h"
#include "scene/render_all.h"
#include "vehicles/car_ai.h"

#include <algorithm>
#include <unordered_set>

namespace {

constexpr float ROAD_COLOR[4] = {150, 150, 150, 255};
constexpr float WALKWAY_COLOR[4] = {250, 180, 100, 255};
constexpr float CELL_COLOR[4] = {100, 200, 250, 255};
constexpr float RAISE = 0.03f, CELL_HEIGHT = 8.5f;
constexpr int WINDOW = 5, CELL_REACH = 10;

void Add_Line(std::vector<AI_Overlay_Line>& out, const Vector3D& a, const Vector3D& b,
              const float* color) {
    AI_Overlay_Line line{a, b, {color[0], color[1], color[2], color[3]}};
    out.push_back(line);
}

Vector3D At(const DSection& s, float across, float along) {
    const DPoint2 p = s.World_Of(across, along);
    return Vector3D(p.x, p.y, s.Height_At(along) + RAISE);
}

// The outline from the left to the right lane border, then the inner lane borders.
void Add_Section(std::vector<AI_Overlay_Line>& out, const DSection& s, const float* color) {
    const float w = s.lane_width, length = s.GetLength();
    const float right = -float(s.Negative_Lanes()) * w, left = float(s.Positive_Lanes()) * w;
    const Vector3D a = At(s, right, 0), b = At(s, left, 0), c = At(s, left, length),
                   d = At(s, right, length);
    Add_Line(out, a, b, color);
    Add_Line(out, b, c, color);
    Add_Line(out, c, d, color);
    Add_Line(out, d, a, color);
    const int lanes = s.Negative_Lanes() + s.Positive_Lanes();
    for (int i = 1; i < lanes; ++i) {
        const float across = right + float(i) * w;
        Add_Line(out, At(s, across, 0), At(s, across, length), color);
    }
}

struct Window {
    int32_t c0, c1, r0, r1; // columns c0 .. c1 - 1, rows r0 .. r1 - 1
};
Window Window_Around(int32_t c, int32_t r, int32_t columns, int32_t rows, int reach) {
    return {std::max(c - reach, 0), std::min(c + reach + 1, columns), std::max(r - reach, 0),
            std::min(r + reach + 1, rows)};
}

} // namespace

std::vector<AI_Overlay_Line> AI_Overlay_Lines(const AIWorldSmall& world, int32_t player_column,
                                              int32_t player_row, bool roads, bool walkways,
                                              bool cells) {
    std::vector<AI_Overlay_Line> out;
    const int32_t pc = std::max(player_column, 0), pr = std::max(player_row, 0);
    const AIWorldData* data = world.container;
    // A world without the square grid of the streets (world type bit 0) is a small one.
    const bool small = !(world.world_type & 1);
    for (size_t level = 0; data && level < data->levels.size() && (roads || walkways); ++level) {
        const AIWorldLevel& l = data->levels[level];
        const Window win =
            small ? Window{0, l.cols, 0, l.rows} : Window_Around(pc, pr, l.cols, l.rows, WINDOW);
        std::unordered_set<const DSection*> drawn;
        for (int32_t r = win.r0; r < win.r1; ++r)
            for (int32_t c = win.c0; c < win.c1; ++c) {
                const DGraphContainer* cell = world.GetCell(int(level), c, r);
                if (!cell)
                    continue;
                if (roads)
                    for (const RoadSection* s : cell->roads)
                        if (drawn.insert(s).second)
                            Add_Section(out, *s, ROAD_COLOR);
                if (walkways)
                    for (const WalkWay* s : cell->walkways)
                        if (drawn.insert(s).second)
                            Add_Section(out, *s, WALKWAY_COLOR);
            }
    }
    if (cells && data && !world.levels.empty()) {
        const int32_t columns = world.levels[0].columns, rows = world.levels[0].rows;
        const Window win = Window_Around(pc, pr, columns, rows, CELL_REACH);
        const float side = data->square_size, x0 = data->min_x, y0 = data->min_y;
        for (int32_t r = win.r0; r < win.r1; ++r)
            for (int32_t c = win.c0; c < win.c1; ++c) {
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

std::vector<AI_Overlay_Line> Car_AI_Path_Lines(const CCarAI& ai, float z, float ground, bool paths,
                                               bool pedal) {
    static constexpr float ARROW[4] = {250, 100, 50, 255}, ROUTE[4] = {100, 103, 150, 255},
                           POINT[4] = {100, 103, 250, 255}, GO[4] = {16, 20, 200, 255},
                           STOP[4] = {200, 23, 20, 255};
    std::vector<AI_Overlay_Line> out;
    const CCarLamer& l = ai.lamer;
    const DPoint2 d = l.heading, left(-d.y, d.x);
    const DPoint2 front = l.position + d * ai.front;
    // A point of the frame at the car (along d, across to the left) at a height.
    const auto at = [&](const DPoint2& origin, float across, float along, float h) {
        const DPoint2 p = origin + d * along + left * across;
        return Vector3D(p.x, p.y, h);
    };
    const auto polyline = [&](const DPoint2& origin, std::initializer_list<DPoint2> corners,
                              float h, const float* color) {
        const DPoint2* c = corners.begin();
        for (size_t i = 0; i < corners.size(); ++i) {
            const DPoint2& a = c[i];
            const DPoint2& b = c[(i + 1) % corners.size()];
            Add_Line(out, at(origin, a.x, a.y, h), at(origin, b.x, b.y, h), color);
        }
    };
    polyline(front, {{-0.15f, 0}, {-0.15f, 3.0f}, {0.15f, 3.0f}, {0.15f, 0}}, z, ARROW);
    polyline(front, {{-0.25f, 3.0f}, {0, 3.3f}, {0.25f, 3.0f}}, z, ARROW);
    if (paths && l.has_target) {
        Vector3D previous(l.position.x, l.position.y, z);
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
    }
    if (pedal) {
        const float h = ground + 0.22f;
        if (l.pedal > 0.01f)
            polyline(l.position, {{-0.5f, 0.5f}, {0, 1}, {0.5f, 0.5f}}, h, GO);
        else if (l.pedal < -0.01f)
            polyline(l.position, {{-0.5f, -1}, {0, -1.5f}, {0.5f, -1}}, h, STOP);
    }
    return out;
}

void Draw_AI_Overlay(Space_class* space) {
    const GameSettings& s = Settings();
    if (!s.DrawAIRoads && !s.DrawAIWalkways && !s.DrawAICells)
        return;
    RenderDevice* device = Render_Device;
    const AIWorldSmall* world = GetAIWorldOfSpace(space);
    if (!device || !world)
        return;
    const int32_t c = AI_Universe ? AI_Universe->player_column : 0;
    const int32_t r = AI_Universe ? AI_Universe->player_row : 0;
    device->Reset_Object_Transform();
    for (const AI_Overlay_Line& line :
         AI_Overlay_Lines(*world, c, r, s.DrawAIRoads, s.DrawAIWalkways, s.DrawAICells))
        device->Draw_Line_3D(line.from, line.to, line.color);
}

void Install_AI_Overlay() {
    Scene_Space_AI_Overlay = Draw_AI_Overlay;
}

std::vector<AI_Overlay_Line> Car_Physics_Level_Lines(const Vector3D& position, int level,
                                                     uint32_t physics_flags) {
    static constexpr float LEVEL_COLOURS[3][3] = {{10, 250, 10}, {250, 250, 10}, {250, 10, 10}};
    static constexpr float SIMPLIFIED[3] = {10, 10, 250};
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
        const Vector3D corners[4] = {centre - a - b, centre + a - b, centre + a + b,
                                     centre - a + b};
        for (int i = 0; i < 4; ++i)
            lines.push_back({corners[i], corners[(i + 1) % 4], {rgb[0], rgb[1], rgb[2], 200}});
    }
    return lines;
}
