// The demo district's AI universe (demo_ai_world.h).
#include "writers/demo_ai_world.h"

#include "writers/demo_city.h"
#include "writers/demo_tables.h"
#include "writers/mission_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>

namespace writers {

namespace {

constexpr float LANE_WIDTH = 4, WALK_LANE_WIDTH = 2;
// A walkway's middle from its kerb.
constexpr float WALK_MIDDLE = 2;

std::vector<const District_Junction*> Junctions_Of(const District_Street& street) {
    std::vector<const District_Junction*> out;
    for (const District_Junction& j : District_Junctions())
        if (street.name == std::string(j.streets[0]) || street.name == std::string(j.streets[1]))
            out.push_back(&j);
    std::sort(out.begin(), out.end(), [&](const District_Junction* a, const District_Junction* b) {
        return street.east_west ? a->x0 < b->x0 : a->y0 < b->y0;
    });
    return out;
}

int Junction_Index(const std::string& name) {
    const std::vector<District_Junction>& table = District_Junctions();
    for (size_t i = 0; i < table.size(); ++i)
        if (name == table[i].name)
            return int(i);
    return -1;
}

// Lane i of a way into lane i of the next, the lanes beyond the next way's into its last lane,
// the next way's further lanes from the last lane (pairs counted from 1).
std::vector<std::pair<int, int>> Joined_Lanes(int rows, int columns) {
    std::vector<std::pair<int, int>> lanes;
    for (int r = 1; r <= rows; ++r)
        lanes.push_back({r, std::min(r, columns)});
    for (int c = rows + 1; c <= columns; ++c)
        lanes.push_back({rows, c});
    return lanes;
}

// The section of an arm of a junction: its road and whether the junction lies at its end.
struct Arm {
    int road = -1;
    bool at_end = false;
};
using Junction_Arms = std::array<Arm, 4>; // by District_Side

// A walkway to be: a straight segment between two points, split later where others meet it.
struct Walk_Segment {
    Ai_Point3 a, b;
    int level = 0;
    bool crossing = false;
    Ai_Object_Ref object;    // a crossing's marker
    int front_portal = -1;   // the portal its end (b) lies at
    int front_elevator = -1; // the elevator (of the world's list) its end (b) lies at
    // Objects along it (kept by the piece that ends at b).
    std::vector<Ai_Object_Desc> objects;
};

Walk_Segment Segment(const Ai_Point3& a, const Ai_Point3& b, int level = 0) {
    Walk_Segment s;
    s.a = a, s.b = b, s.level = level;
    return s;
}

bool Same_Point(const Ai_Point3& p, const Ai_Point3& q) {
    return std::fabs(p.x - q.x) < 0.01f && std::fabs(p.y - q.y) < 0.01f &&
           std::fabs(p.z - q.z) < 0.01f;
}

// Where two axis-aligned segments of one height meet (an end of one on the other, or a
// crossing of the two), written to `at`.
bool Meeting(const Walk_Segment& s, const Walk_Segment& t, Ai_Point3& at) {
    if (s.level != t.level || std::fabs(s.a.z - t.a.z) > 0.01f)
        return false;
    const bool s_along_x = s.a.y == s.b.y, t_along_x = t.a.y == t.b.y;
    if (s_along_x == t_along_x)
        return false; // parallel: they meet only end to end, which needs no split
    const Walk_Segment& h = s_along_x ? s : t;
    const Walk_Segment& v = s_along_x ? t : s;
    const float x = v.a.x, y = h.a.y;
    if (x < std::min(h.a.x, h.b.x) || x > std::max(h.a.x, h.b.x) || y < std::min(v.a.y, v.b.y) ||
        y > std::max(v.a.y, v.b.y))
        return false;
    at = {x, y, h.a.z};
    return true;
}

// The segments split at every point where another meets them (crossings are left whole: they
// run from corner to corner), stubs shorter than a walkway lane pair that lead nowhere
// dropped, each piece a walkway whose ends share a node with every walkway ending there.
std::vector<Ai_WalkWay_Desc> Walkways_Of(const std::vector<Walk_Segment>& segments) {
    std::vector<Walk_Segment> pieces;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Walk_Segment& s = segments[i];
        if (s.crossing) {
            pieces.push_back(s);
            continue;
        }
        std::vector<float> cuts; // fractions along s
        for (size_t k = 0; k < segments.size(); ++k) {
            Ai_Point3 at;
            if (k == i || !Meeting(s, segments[k], at))
                continue;
            const float length = std::hypot(s.b.x - s.a.x, s.b.y - s.a.y);
            const float f = std::hypot(at.x - s.a.x, at.y - s.a.y) / length;
            if (f > 0.0001f && f < 0.9999f)
                cuts.push_back(f);
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end(),
                               [](float a, float b) { return std::fabs(a - b) < 0.0001f; }),
                   cuts.end());
        cuts.push_back(1);
        Ai_Point3 from = s.a;
        for (float f : cuts) {
            Walk_Segment piece = s;
            piece.a = from;
            piece.b = {s.a.x + (s.b.x - s.a.x) * f, s.a.y + (s.b.y - s.a.y) * f, s.a.z};
            piece.front_portal = f == 1 ? s.front_portal : -1;
            piece.front_elevator = f == 1 ? s.front_elevator : -1;
            if (f != 1)
                piece.objects.clear();
            pieces.push_back(piece);
            from = piece.b;
        }
    }
    // Node labels by point; a stub is a short piece with an end no other piece shares.
    std::vector<Ai_Point3> points;
    const auto label = [&points](const Ai_Point3& p) {
        for (size_t i = 0; i < points.size(); ++i)
            if (Same_Point(points[i], p))
                return int(i);
        points.push_back(p);
        return int(points.size() - 1);
    };
    std::map<int, int> uses;
    for (const Walk_Segment& p : pieces)
        ++uses[label(p.a)], ++uses[label(p.b)];
    std::vector<Ai_WalkWay_Desc> out;
    for (const Walk_Segment& p : pieces) {
        const int a = label(p.a), b = label(p.b);
        const bool stub = std::hypot(p.b.x - p.a.x, p.b.y - p.a.y) < 2 * WALK_LANE_WIDTH &&
                          p.front_portal < 0 && p.front_elevator < 0 &&
                          (uses[a] == 1 || uses[b] == 1);
        if (stub)
            continue;
        Ai_WalkWay_Desc w;
        w.start = p.a, w.end = p.b, w.level = p.level;
        w.start_node = a, w.end_node = b;
        w.crossing = p.crossing;
        w.crossing_object = p.object;
        if (p.front_portal >= 0)
            w.front = {'o', p.front_portal};
        if (p.front_elevator >= 0)
            w.front = {'e', p.front_elevator};
        w.objects = p.objects;
        out.push_back(w);
    }
    return out;
}

Ai_Lawn_Desc Clockwise_Box(int level, float x0, float y0, float x1, float y1) {
    return {level, {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}};
}

// The park's lawns: the grid of its areas' edges, each run of lawn cells along x one lawn.
std::vector<Ai_Lawn_Desc> Park_Lawns() {
    const District_Area* park = nullptr;
    for (const District_Area& a : District_Areas())
        if (a.surface == SURFACE_LAWN)
            park = &a;
    std::vector<float> xs, ys;
    for (const District_Area& a : District_Areas())
        if (a.x0 < park->x1 && a.x1 > park->x0 && a.y0 < park->y1 && a.y1 > park->y0) {
            xs.insert(xs.end(), {std::max(a.x0, park->x0), std::min(a.x1, park->x1)});
            ys.insert(ys.end(), {std::max(a.y0, park->y0), std::min(a.y1, park->y1)});
        }
    for (std::vector<float>* cuts : {&xs, &ys}) {
        std::sort(cuts->begin(), cuts->end());
        cuts->erase(std::unique(cuts->begin(), cuts->end()), cuts->end());
    }
    std::vector<Ai_Lawn_Desc> lawns;
    for (size_t r = 0; r + 1 < ys.size(); ++r) {
        const float y = (ys[r] + ys[r + 1]) / 2;
        for (size_t c = 0; c + 1 < xs.size();) {
            size_t end = c;
            while (end + 1 < xs.size() &&
                   District_Surface_At((xs[end] + xs[end + 1]) / 2, y) == SURFACE_LAWN)
                ++end;
            if (end > c) {
                lawns.push_back(Clockwise_Box(0, xs[c], ys[r], xs[end], ys[r + 1]));
                c = end;
            } else {
                ++c;
            }
        }
    }
    return lawns;
}

// The program of a junction with e east-west and n north-south arms; its number in `programs`
// (added when new).
int Program_Of(int e, int n, std::vector<Ai_Program_Desc>& programs,
               std::vector<std::pair<int, int>>& patterns) {
    for (size_t i = 0; i < patterns.size(); ++i)
        if (patterns[i] == std::make_pair(e, n))
            return int(i);
    const auto words = [e, n](const char* ew, const char* ns) {
        std::vector<std::string> w(size_t(e), ew);
        w.insert(w.end(), size_t(n), ns);
        return w;
    };
    programs.push_back({e + n,
                        {{DEMO_SIGNAL_GREEN_SECONDS, words("g", "r")},
                         {DEMO_SIGNAL_YELLOW_SECONDS, words("y", "r")},
                         {DEMO_SIGNAL_GREEN_SECONDS, words("r", "g")},
                         {DEMO_SIGNAL_YELLOW_SECONDS, words("r", "y")}}});
    patterns.push_back({e, n});
    return int(programs.size() - 1);
}

bool Along_X(District_Side side) {
    return side == SIDE_WEST || side == SIDE_EAST;
}

// The corners' walkway nodes of a junction, 2 m out from its box: south-west, south-east,
// north-east, north-west.
std::array<Ai_Point3, 4> Corner_Nodes(const District_Junction& j) {
    const float z = DISTRICT_WALKWAY_Z, d = WALK_MIDDLE;
    return {{{j.x0 - d, j.y0 - d, z},
             {j.x1 + d, j.y0 - d, z},
             {j.x1 + d, j.y1 + d, z},
             {j.x0 - d, j.y1 + d, z}}};
}
// The two corner nodes on a side of a junction.
std::pair<Ai_Point3, Ai_Point3> Side_Nodes(const District_Junction& j, District_Side side) {
    const std::array<Ai_Point3, 4> c = Corner_Nodes(j);
    switch (side) {
    case SIDE_SOUTH:
        return {c[0], c[1]};
    case SIDE_EAST:
        return {c[1], c[2]};
    case SIDE_NORTH:
        return {c[3], c[2]};
    default:
        return {c[0], c[3]};
    }
}

// The point of a door in its facade (world coordinates, on the walkway) and the ends of its
// opening.
struct Door_Line {
    Ai_Point3 centre;
    float x0, y0, x1, y1;
};
Door_Line Door_Line_Of(const District_Door& d, const Vector3D& shift = {0, 0, 0}) {
    const District_Building& b = *Find_District_Building(d.building);
    const bool along_x = d.side == SIDE_SOUTH || d.side == SIDE_NORTH;
    const float x = along_x ? d.centre : (d.side == SIDE_WEST ? b.x0 : b.x1);
    const float y = along_x ? (d.side == SIDE_SOUTH ? b.y0 : b.y1) : d.centre;
    const float half = d.width / 2;
    Door_Line l;
    l.centre = {x + shift.x, y + shift.y, DISTRICT_WALKWAY_Z + shift.z};
    l.x0 = l.centre.x - (along_x ? half : 0), l.x1 = l.centre.x + (along_x ? half : 0);
    l.y0 = l.centre.y - (along_x ? 0 : half), l.y1 = l.centre.y + (along_x ? 0 : half);
    return l;
}

// The walkway's middle line in front of a door: the nearest street walkway's.
Ai_Point3 Walkway_Before(const District_Door& d) {
    const Door_Line l = Door_Line_Of(d);
    const bool along_x = d.side == SIDE_SOUTH || d.side == SIDE_NORTH;
    const float out = d.side == SIDE_SOUTH || d.side == SIDE_WEST ? -1.0f : 1.0f;
    // The first street carriageway met going out of the door; its walkway's middle.
    for (float step = 0; step < 200; step += 0.5f) {
        const float x = along_x ? l.centre.x : l.centre.x + out * step;
        const float y = along_x ? l.centre.y + out * step : l.centre.y;
        if (const District_Street* s = District_Street_At(x, y)) {
            const float kerb = s->centre - out * s->Width() / 2;
            const float middle = kerb - out * WALK_MIDDLE;
            return along_x ? Ai_Point3{x, middle, DISTRICT_WALKWAY_Z}
                           : Ai_Point3{middle, y, DISTRICT_WALKWAY_Z};
        }
    }
    return l.centre;
}

} // namespace

Ai_World_Desc Demo_Ai_World() {
    Ai_World_Desc d;
    d.x0 = -120, d.y0 = -190, d.x1 = 240, d.y1 = 190;
    d.square_size = 20;
    d.world_type = 1;
    d.road_width = LANE_WIDTH, d.walkway_width = WALK_LANE_WIDTH;
    d.districts = {DEMO_AI_DISTRICT};
    d.columns = 18, d.rows = 19;
    d.squares.resize(size_t(d.columns * d.rows));
    Ai_Square_Desc& avenue =
        d.squares[size_t(DEMO_AI_DISTRICT_COLUMN * d.rows + DEMO_AI_DISTRICT_ROW)];
    avenue.district = 0;
    avenue.people = DEMO_AI_PEOPLE_DISTRICT;
    d.programs_file = DEMO_AI_PROGRAMS_FILE;
    const std::vector<District_Junction>& junctions = District_Junctions();
    d.crossroads = {int(junctions.size())};

    // Roads: street by street, section by section.
    std::vector<Junction_Arms> arms(junctions.size());
    for (const District_Street& street : District_Streets()) {
        const std::vector<const District_Junction*> along = Junctions_Of(street);
        for (size_t k = 0; k + 1 < along.size(); ++k) {
            const District_Junction& a = *along[k];
            const District_Junction& b = *along[k + 1];
            Ai_Road_Desc r;
            r.forward = r.backward = street.lanes / 2;
            // The avenue's middle stretch: three lanes east, one west.
            if (std::string(street.name) == "Lantern Avenue" &&
                std::string(a.name) == "Chapel Cross")
                r.forward = 3, r.backward = 1;
            // The line between the two directions: the forward lanes lie on its right (the
            // south of an east-west street, the east of a north-south one).
            const float half = street.Width() / 2;
            const float line = street.east_west
                                   ? street.centre - half + float(r.forward) * LANE_WIDTH
                                   : street.centre + half - float(r.forward) * LANE_WIDTH;
            if (street.east_west)
                r.start = {a.x1, line, DISTRICT_ROAD_Z}, r.end = {b.x0, line, DISTRICT_ROAD_Z};
            else
                r.start = {line, a.y1, DISTRICT_ROAD_Z}, r.end = {line, b.y0, DISTRICT_ROAD_Z};
            const int ia = Junction_Index(a.name), ib = Junction_Index(b.name);
            r.back_cross = ia, r.forward_cross = ib;
            const int road = int(d.roads.size());
            arms[size_t(ia)][street.east_west ? SIDE_EAST : SIDE_NORTH] = {road, false};
            arms[size_t(ib)][street.east_west ? SIDE_WEST : SIDE_SOUTH] = {road, true};
            d.roads.push_back(r);
        }
    }
    // Each way coming into a crossroad turns into every other arm.
    for (const Junction_Arms& junction : arms)
        for (const Arm& in : junction) {
            if (in.road < 0)
                continue;
            Ai_Road_Desc& road = d.roads[size_t(in.road)];
            const Ai_Way_Ref from{in.road, in.at_end};
            for (const Arm& out : junction) {
                if (out.road < 0 || out.road == in.road)
                    continue;
                const Ai_Way_Ref to{out.road, !out.at_end};
                Ai_Connection_Desc c;
                c.to = to;
                c.lanes = Joined_Lanes(Ai_Way_Lanes(d, from), Ai_Way_Lanes(d, to));
                (in.at_end ? road.forward_to : road.backward_to).push_back(c);
            }
        }
    const auto along_road = [&d](int road, float x, float y) {
        const Ai_Road_Desc& r = d.roads[size_t(road)];
        return std::fabs(r.end.x - r.start.x) > 0 ? std::fabs(x - r.start.x)
                                                  : std::fabs(y - r.start.y);
    };
    const auto length = [&d](int road) {
        const Ai_Road_Desc& r = d.roads[size_t(road)];
        return std::hypot(r.end.x - r.start.x, r.end.y - r.start.y);
    };

    // Traffic lights: a group per lit junction, a lamp per arm.
    std::vector<Ai_Program_Desc> programs;
    std::vector<std::pair<int, int>> patterns;
    const std::vector<District_Signal>& signals = District_Signals();
    for (size_t j = 0; j < junctions.size(); ++j) {
        int e = 0, n = 0;
        for (const District_Signal& s : signals)
            if (s.junction == std::string(junctions[j].name))
                ++(Along_X(s.arm) ? e : n);
        if (e + n == 0)
            continue;
        const int group = int(d.groups.size());
        const int program = Program_Of(e, n, programs, patterns);
        d.groups.push_back({0, int(j), program});
        int order = 0;
        for (const District_Signal& s : signals) {
            if (s.junction != std::string(junctions[j].name))
                continue;
            const Arm arm = arms[j][s.arm];
            Ai_Object_Desc lamp;
            lamp.type = 'r';
            lamp.h = arm.at_end ? length(arm.road) - DEMO_SIGNAL_STOP_DISTANCE
                                : DEMO_SIGNAL_STOP_DISTANCE;
            lamp.forward = arm.at_end, lamp.backward = !arm.at_end;
            lamp.group = group, lamp.program = program, lamp.order = order++;
            lamp.models = {{s.x, s.y, DISTRICT_WALKWAY_Z, DEMO_SIGNAL_PREFIX}};
            d.roads[size_t(arm.road)].objects.push_back(lamp);
        }
    }
    // A crossing marker where each zebra lies on its road.
    struct Marker {
        int road;
        float h;
        const District_Crossing* crossing;
    };
    std::vector<Marker> markers;
    for (const District_Crossing& c : District_Crossings()) {
        const District_Junction& j = junctions[size_t(Junction_Index(c.junction))];
        const float cx = (c.x0 + c.x1) / 2, cy = (c.y0 + c.y1) / 2;
        const bool east_west = Find_District_Street(c.street)->east_west;
        const District_Side side =
            east_west ? (cx < j.x0 ? SIDE_WEST : SIDE_EAST) : (cy < j.y0 ? SIDE_SOUTH : SIDE_NORTH);
        const int road = arms[size_t(Junction_Index(c.junction))][side].road;
        Ai_Object_Desc marker;
        marker.type = 'q';
        marker.h = along_road(road, cx, cy);
        d.roads[size_t(road)].objects.push_back(marker);
        markers.push_back({road, marker.h, &c});
    }
    for (Ai_Road_Desc& r : d.roads)
        std::stable_sort(
            r.objects.begin(), r.objects.end(),
            [](const Ai_Object_Desc& a, const Ai_Object_Desc& b) { return a.h < b.h; });

    // Walkways.
    std::vector<Walk_Segment> segments;
    const float z = DISTRICT_WALKWAY_Z;
    for (const Ai_Road_Desc& r : d.roads) {
        const District_Junction& a = junctions[size_t(r.back_cross)];
        const District_Junction& b = junctions[size_t(r.forward_cross)];
        const std::array<Ai_Point3, 4> ca = Corner_Nodes(a), cb = Corner_Nodes(b);
        if (r.start.y == r.end.y) { // along x: south kerb, then north
            segments.push_back(Segment(ca[1], cb[0]));
            segments.push_back(Segment(ca[2], cb[3]));
        } else {
            segments.push_back(Segment(ca[3], cb[0]));
            segments.push_back(Segment(ca[2], cb[1]));
        }
    }
    for (const District_Junction& j : junctions)
        for (District_Side side : DISTRICT_ARM_ORDER)
            if (!District_Junction_Arm(j, side)) {
                const auto [p, q] = Side_Nodes(j, side);
                segments.push_back(Segment(p, q));
            }
    for (const Marker& m : markers) {
        const District_Crossing& c = *m.crossing;
        const District_Junction& j = junctions[size_t(Junction_Index(c.junction))];
        const float cx = (c.x0 + c.x1) / 2, cy = (c.y0 + c.y1) / 2;
        const bool east_west = Find_District_Street(c.street)->east_west;
        const District_Side side =
            east_west ? (cx < j.x0 ? SIDE_WEST : SIDE_EAST) : (cy < j.y0 ? SIDE_SOUTH : SIDE_NORTH);
        const auto [p, q] = Side_Nodes(j, side);
        Walk_Segment s = Segment(p, q);
        s.crossing = true;
        const std::vector<Ai_Object_Desc>& objects = d.roads[size_t(m.road)].objects;
        for (size_t k = 0; k < objects.size(); ++k)
            if (objects[k].type == 'q' && objects[k].h == m.h)
                s.object = {false, m.road, int(k)};
        segments.push_back(s);
    }
    // The park's paths, their middle lines; a path reaching the park's edge goes on to the
    // street walkway's middle beyond it.
    for (const District_Area& a : District_Areas()) {
        if (a.surface != SURFACE_PATH)
            continue;
        const bool along_x = a.x1 - a.x0 > a.y1 - a.y0;
        const auto beyond = [](float x, float y, float dx, float dy) {
            return District_Surface_At(x + dx, y + dy) == SURFACE_WALKWAY;
        };
        if (along_x) {
            const float y = (a.y0 + a.y1) / 2;
            const float x0 = a.x0 - (beyond(a.x0, y, -1, 0) ? WALK_MIDDLE : 0);
            const float x1 = a.x1 + (beyond(a.x1, y, 1, 0) ? WALK_MIDDLE : 0);
            segments.push_back(Segment({x0, y, z}, {x1, y, z}));
        } else {
            const float x = (a.x0 + a.x1) / 2;
            const float y0 = a.y0 - (beyond(x, a.y0, 0, -1) ? WALK_MIDDLE : 0);
            const float y1 = a.y1 + (beyond(x, a.y1, 0, 1) ? WALK_MIDDLE : 0);
            segments.push_back(Segment({x, y0, z}, {x, y1, z}));
        }
    }
    // From the walkway before each door to the door's portal.
    const std::vector<District_Door>& doors = District_Doors();
    d.portals.resize(1);
    for (size_t k = 0; k < doors.size(); ++k) {
        const Door_Line l = Door_Line_Of(doors[k]);
        Walk_Segment s = Segment(Walkway_Before(doors[k]), l.centre);
        s.front_portal = int(k);
        segments.push_back(s);
        Ai_Portal_Desc p;
        p.x0 = l.x0, p.y0 = l.y0, p.x1 = l.x1, p.y1 = l.y1;
        p.centre = l.centre;
        p.entries = {{0, uint32_t(k), Demo_City_Location(doors[k].location), 1}};
        d.portals[0].push_back(p);
    }
    d.walkways = Walkways_Of(segments);

    // Obstacles: the buildings, then the park's lawns.
    for (const District_Building& b : District_Buildings())
        d.lawns.push_back(Clockwise_Box(0, b.x0, b.y0, b.x1, b.y1));
    for (const Ai_Lawn_Desc& lawn : Park_Lawns())
        d.lawns.push_back(lawn);

    // The lot: a parking section along the aisle beside each row of bays, west to east, its
    // boxes on the row's side.
    for (const District_Area& a : District_Areas()) {
        if (a.surface != SURFACE_BAYS)
            continue;
        // The row's aisle lies on the side where the lot continues at road level.
        const bool aisle_north = District_Surface_At((a.x0 + a.x1) / 2, a.y1 + 0.5f) == SURFACE_LOT;
        const float y = aisle_north ? a.y1 + LANE_WIDTH / 2 : a.y0 - LANE_WIDTH / 2;
        Ai_Road_Desc p;
        p.type = 'p';
        p.start = {a.x0, y, DISTRICT_ROAD_Z}, p.end = {a.x1, y, DISTRICT_ROAD_Z};
        p.forward = 1, p.backward = 0;
        // Heading east, the right side is the south.
        p.right_boxes = aisle_north, p.left_boxes = !aisle_north;
        p.box_length = a.y1 - a.y0, p.box_width = 2.5f;
        p.box_count = int((a.x1 - a.x0) / p.box_width);
        d.roads.push_back(p);
    }
    return d;
}

std::string Demo_Ai_Interior_File(const District_Interior& interior) {
    return std::string("Data\\AI\\") + interior.location + ".aiw";
}

Ai_World_Desc Demo_Ai_Interior_World(const District_Interior& in) {
    const District_Building& b = *Find_District_Building(in.building);
    const District_Door& door = *Find_District_Door(in.location);
    const float w = b.x1 - b.x0, h = b.y1 - b.y0;
    Ai_World_Desc d;
    d.world_type = 0;
    d.levels = in.floor_count;
    d.x0 = -4, d.y0 = -4, d.x1 = w + 4, d.y1 = h + 4;
    d.square_size = 8;
    d.road_width = LANE_WIDTH, d.walkway_width = WALK_LANE_WIDTH;
    const Door_Line l = Door_Line_Of(door, in.shift);
    Ai_Portal_Desc p;
    p.x0 = l.x0, p.y0 = l.y0, p.x1 = l.x1, p.y1 = l.y1;
    p.centre = l.centre;
    const std::vector<District_Door>& doors = District_Doors();
    const uint32_t port =
        uint32_t(std::find_if(doors.begin(), doors.end(),
                              [&](const District_Door& e) { return &e == &door; }) -
                 doors.begin());
    p.entries = {{Demo_City_Location(in.location), 0, 0, port + 1}};
    d.portals = {{p}};
    std::vector<Walk_Segment> segments;
    const bool along_x = door.side == SIDE_SOUTH || door.side == SIDE_NORTH;
    const Ai_Point3 middle = along_x ? Ai_Point3{l.centre.x, h / 2, l.centre.z}
                                     : Ai_Point3{w / 2, l.centre.y, l.centre.z};
    Walk_Segment in_door = Segment(middle, l.centre);
    in_door.front_portal = 0;
    segments.push_back(in_door);
    for (int f = 0; f < in.floor_count; ++f) {
        const float fz = l.centre.z + float(f) * in.floor_height;
        segments.push_back(along_x ? Segment({2, h / 2, fz}, {w - 2, h / 2, fz}, f)
                                   : Segment({w / 2, 2, fz}, {w / 2, h - 2, fz}, f));
    }
    // A shaft of the interior is an elevator through every floor: on each floor a walkway from
    // the walkway across the room to the shaft's open side ends at the cabin, its floor door
    // (an elevator door object) standing at that end.
    for (const District_Fixture& f : District_Fixtures()) {
        if (f.location != std::string(in.location) || f.kind != FIXTURE_SHAFT)
            continue;
        Ai_Shaft_Desc shaft;
        shaft.name = std::string(in.location) + " lift";
        shaft.model_id = DEMO_ELEVATOR_CABIN_ID;
        shaft.floors = in.floor_count;
        const int elevator = int(d.shafts.size());
        d.shafts.push_back(shaft);
        const float cx = (f.x0 + f.x1) / 2;
        for (int floor = 0; floor < in.floor_count; ++floor) {
            const float fz = l.centre.z + float(floor) * in.floor_height;
            Walk_Segment way = Segment({cx, h / 2, fz}, {cx, f.y0, fz}, floor);
            way.front_elevator = elevator;
            Ai_Object_Desc door;
            door.type = 'x';
            door.h = f.y0 - h / 2;
            door.id = DEMO_ELEVATOR_DOOR_ID + uint32_t(floor);
            door.elevator = shaft.name;
            door.elevator_id = shaft.model_id;
            door.floor = floor + 1;
            way.objects.push_back(door);
            segments.push_back(way);
        }
    }
    d.walkways = Walkways_Of(segments);
    for (const District_Fixture& f : District_Fixtures())
        if (f.location == std::string(in.location) && f.kind != FIXTURE_STAIR &&
            f.kind != FIXTURE_SHAFT)
            d.lawns.push_back(Clockwise_Box(0, f.x0, f.y0, f.x1, f.y1));
    return d;
}

std::vector<Ai_Program_Desc> Demo_Ai_Programs() {
    // The programs are made as the street world numbers them.
    std::vector<Ai_Program_Desc> programs;
    std::vector<std::pair<int, int>> patterns;
    for (const District_Junction& j : District_Junctions()) {
        int e = 0, n = 0;
        for (const District_Signal& s : District_Signals())
            if (s.junction == std::string(j.name))
                ++(Along_X(s.arm) ? e : n);
        if (e + n > 0)
            Program_Of(e, n, programs, patterns);
    }
    return programs;
}

Ai_Universe_Desc Demo_Ai_Universe() {
    Ai_Universe_Desc u;
    u.declared_worlds = 1 + int(District_Interiors().size());
    u.properties_file = "Data\\AI\\properties.txt";
    u.names_file = "Data\\AI\\names.txt";
    u.geometries.push_back(
        {DEMO_AI_GEOMETRY, "Data\\AI\\demo_city.aiw", {{0, 0, DEMO_ACTORS_FILE}}});
    for (const District_Interior& in : District_Interiors())
        u.geometries.push_back({in.location,
                                Demo_Ai_Interior_File(in),
                                {{int(Demo_City_Location(in.location)), 0, ""}}});
    return u;
}

std::string Demo_Traffic_Text() {
    return "TRAFFIC\nStartCars = " + std::to_string(DEMO_START_CARS) + "\n";
}

std::vector<Actor_Place_Desc> Demo_Actor_Places() {
    std::vector<Actor_Place_Desc> places;
    // On the walkway before a door, a few steps aside so that the way in stays free.
    const auto before = [&](const char* purpose, const char* name, float angle) {
        for (const District_Interior& in : District_Interiors())
            for (const District_Door& d : District_Doors())
                if (std::string(in.purpose) == purpose && std::string(d.building) == in.building) {
                    const Ai_Point3 p = Walkway_Before(d);
                    const bool along_x = d.side == SIDE_SOUTH || d.side == SIDE_NORTH;
                    places.push_back({name, false, true, angle, p.x + (along_x ? 4.0f : 0.0f),
                                      p.y + (along_x ? 0.0f : 4.0f), p.z});
                    return;
                }
    };
    before("shop", DEMO_SELLER_ACTOR, 90);
    before("office", DEMO_EMPLOYER, 270);
    // The car trader in the Ferry Lot, on the strip between the aisles of two rows of bays,
    // facing the northern row: its square (x 80..100, y -90..-70) holds the row's bays, where
    // its cars for sale are parked off the streets' lanes.
    places.push_back({DEMO_CAR_TRADER_ACTOR, false, true, 90, DEMO_CAR_TRADER_X, DEMO_CAR_TRADER_Y,
                      DISTRICT_ROAD_Z});
    return places;
}

bool Write_Demo_Ai_Universe(const std::string& root, std::string& error) {
    const std::filesystem::path folder = std::filesystem::path(root) / "data" / "ai";
    std::vector<Location_Name_Group_Desc> names = {
        {DEMO_AI_GEOMETRY, {{0, "City", DEMO_AI_DISTRICT}}}};
    for (const District_Interior& in : District_Interiors())
        names.push_back({in.location, {{0, in.location, DEMO_AI_DISTRICT}}});
    if (!Write_Ai_Text_File((folder / "universe.txt").string(),
                            Ai_Universe_Text(Demo_Ai_Universe()), error) ||
        !Write_Ai_Text_File((folder / "properties.txt").string(), Ai_Properties_Text({}), error) ||
        !Write_Ai_Text_File((folder / "names.txt").string(), Location_Names_Text(names), error) ||
        !Write_Ai_Text_File((folder / "demo_city_actors.txt").string(),
                            Actors_File_Text(Demo_Actor_Places()), error) ||
        !Write_Ai_Text_File((folder / "lights.txt").string(), Ai_Programs_Text(Demo_Ai_Programs()),
                            error) ||
        !Write_Ai_Text_File((folder / "demo_city.aiw").string(), Ai_World_Text(Demo_Ai_World()),
                            error) ||
        !Write_Ai_Text_File((folder / "traffic.ini").string(), Demo_Traffic_Text(), error))
        return false;
    for (const District_Interior& in : District_Interiors())
        if (!Write_Ai_Text_File((folder / (std::string(in.location) + ".aiw")).string(),
                                Ai_World_Text(Demo_Ai_Interior_World(in)), error))
            return false;
    return true;
}

} // namespace writers
