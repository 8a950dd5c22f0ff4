// The car AI: modes and commands, the steering controller's kinematic model and the lane
// driver with its awareness of the traffic (car_ai.h).
#include "vehicles/car_ai.h"

#include "ai/ai_queries.h"
#include "ai/ai_traffic.h"
#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "people/human.h"
#include "space/space_entity.h"
#include "sys/random.h"
#include "vehicles/car_char.h"
#include "vehicles/car_entity.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

std::vector<CCarAI*>& Living_List() {
    static std::vector<CCarAI*> list;
    return list;
}
uint32_t Next_Id() {
    static uint32_t id = 0;
    return ++id;
}

// The living cars by cells of CAR_CELL metres, so that a car looks only at the cars near it.
constexpr float CAR_CELL = 50.0f;
using Cell_Key = int64_t;
std::unordered_map<Cell_Key, std::vector<CCarAI*>>& Car_Cells() {
    static std::unordered_map<Cell_Key, std::vector<CCarAI*>> cells;
    return cells;
}
Cell_Key Key_Of(int64_t column, int64_t row) {
    return (column << 32) ^ (row & 0xffffffff);
}
Cell_Key Key_At(const DPoint2& p) {
    return Key_Of(int64_t(std::floor(p.x / CAR_CELL)), int64_t(std::floor(p.y / CAR_CELL)));
}
void Leave_Cell(CCarAI* car, Cell_Key key) {
    auto it = Car_Cells().find(key);
    if (it == Car_Cells().end())
        return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), car), list.end());
    if (list.empty())
        Car_Cells().erase(it);
}
// Calls f for every living car in the cells that meet the rectangle (x0, y0) .. (x1, y1).
template <class F> void For_Cars_In_Box(float x0, float y0, float x1, float y1, F f) {
    const int64_t c0 = int64_t(std::floor(x0 / CAR_CELL));
    const int64_t c1 = int64_t(std::floor(x1 / CAR_CELL));
    const int64_t r0 = int64_t(std::floor(y0 / CAR_CELL));
    const int64_t r1 = int64_t(std::floor(y1 / CAR_CELL));
    for (int64_t c = c0; c <= c1; ++c)
        for (int64_t r = r0; r <= r1; ++r) {
            auto it = Car_Cells().find(Key_Of(c, r));
            if (it == Car_Cells().end())
                continue;
            for (CCarAI* car : it->second)
                f(car);
        }
}
// Calls f for every living car in the cells within `reach` of the point.
template <class F> void For_Cars_Near(const DPoint2& p, float reach, F f) {
    For_Cars_In_Box(p.x - reach, p.y - reach, p.x + reach, p.y + reach, f);
}
// Calls f for every living car in the cells that meet the stretch from `back` metres behind
// the point to `ahead` metres before it along the unit direction, widened by `side` metres.
template <class F>
void For_Cars_Ahead(const DPoint2& p, const DPoint2& direction, float back, float ahead, float side,
                    F f) {
    const DPoint2 a = p - direction * back, b = p + direction * ahead;
    For_Cars_In_Box(std::min(a.x, b.x) - side, std::min(a.y, b.y) - side, std::max(a.x, b.x) + side,
                    std::max(a.y, b.y) + side, f);
}

float Distance(const DPoint2& a, const DPoint2& b) {
    return std::sqrt(Length_Sq(a - b));
}

bool Is_Forward(const DLaneGroup* g) {
    return g && g->section && g->section->forward_group.get() == g;
}

// The point of lane 0 of the group at that along.
// The point of a lane (0 the one by the centre line) of the group at that along.
DPoint2 Lane_Point(const DLaneGroup* g, float along, int lane) {
    const RoadSection* s = g->section;
    const float across = (float(lane) + 0.5f) * s->lane_width;
    return s->World_Of(Is_Forward(g) ? -across : across, along);
}
DPoint2 Entry_Point(const DLaneGroup* g, int lane) {
    return Lane_Point(g, Is_Forward(g) ? 0.0f : g->section->GetLength(), lane);
}
DPoint2 Exit_Point(const DLaneGroup* g, int lane) {
    return Lane_Point(g, Is_Forward(g) ? g->section->GetLength() : 0.0f, lane);
}
DCrossroad* Leaving_Crossroad(const DLaneGroup* g) {
    return Is_Forward(g) ? g->section->forward_cross : g->section->back_cross;
}
// Whether the door at the group's leaving end is a portal into another AI world.
bool Portal_After(const DLaneGroup* g, const AIWorldSmall& world) {
    const DDoorNode* door =
        Is_Forward(g) ? g->section->GetFrontDoor(world) : g->section->GetBackDoor(world);
    const auto* portal = dynamic_cast<const DPortal*>(door);
    return portal && portal->partner;
}

// The point of a crossroad: the mean of its roads' ends (what its roads' cars drive to); its
// farthest road end from there into `radius` when asked.
DPoint2 Crossroad_Centre(const DCrossroad& c, float* radius = nullptr) {
    const auto end_of = [&c](const RoadSection* s) {
        return s->forward_cross == &c ? s->GetEnd() : s->GetStart();
    };
    DPoint2 sum(0, 0);
    for (int r = 0; r < c.road_count; ++r)
        sum = sum + end_of(c.roads[r]);
    const DPoint2 centre = c.road_count ? sum * (1.0f / float(c.road_count)) : sum;
    if (radius) {
        *radius = 0;
        for (int r = 0; r < c.road_count; ++r)
            *radius = std::max(*radius, Distance(centre, end_of(c.roads[r])));
    }
    return centre;
}

// Braking of a car slowing down for a turn or its destination, m/s^2.
constexpr float COMFORT_BRAKING = 2.0f;

} // namespace

DPoint2 Travel_Direction(const DLaneGroup* g) {
    return Is_Forward(g) ? g->section->direction : DPoint2(0, 0) - g->section->direction;
}

// ---------------------------------------------------------------------------------------------
// Steering controller

float CCarLamer::BrakeCheck(float v, float distance, float margin, bool squared) {
    float d = (squared ? std::sqrt(std::max(distance, 0.0f)) : distance) - margin;
    if (d <= 0.5f)
        return -1.0f;
    const float needed = v * v / (2 * d);
    if (needed < 0.3f * BRAKING)
        return 1.0f;
    return -std::min(1.0f, needed / BRAKING);
}

void CCarLamer::SetPose(const DPoint2& point, const DPoint2& heading_) {
    position = point;
    if (Length_Sq(heading_) > 1e-12f)
        heading = Unit(heading_);
}

bool CCarLamer::Update(float dt, float forced_pedal) {
    if (!has_target) {
        pedal = -1;
        speed = 0;
        return false;
    }
    const float own = speed < wanted_speed          ? std::min(1.0f, (wanted_speed - speed) + 0.2f)
                      : speed > wanted_speed + 0.5f ? -0.5f
                                                    : 0.0f;
    pedal = std::min(own, forced_pedal);
    if (wheeled) {
        // The car's own brakes and engine: the pedal grows with the speed error, so that the
        // speed follows the wanted one as the kinematic model's does.
        const float error = wanted_speed - speed;
        const float wheel_own = error > 0       ? std::min(1.0f, 0.5f * error + 0.2f)
                                : error < -0.3f ? -std::min(1.0f, 0.3f - 0.5f * error)
                                                : 0.0f;
        pedal = std::min(wheel_own, forced_pedal);
        // Pure pursuit from the rear axle: the front wheels turn by the angle whose circle
        // through the rear axle meets the target; a target behind takes the full lock.
        DPoint2 aim = target;
        if (Length_Sq(line) > 0.5f)
            aim =
                target + line * (Dot(position - target, line) + std::max(LOOK_AHEAD, 0.8f * speed));
        const DPoint2 rear = position + heading * rear_axle;
        const DPoint2 to = aim - rear;
        const float d = std::sqrt(Length_Sq(to));
        if (d > 1e-3f) {
            const float alpha = std::atan2(Cross(heading, to), Dot(heading, to));
            const float turn = std::fabs(alpha) >= 0.5f * MATH_PI
                                   ? std::copysign(steer_limit, alpha)
                                   : std::atan(2 * wheelbase * std::sin(alpha) / d);
            steer_angle = std::clamp(turn, -steer_limit, steer_limit);
        }
        const DPoint2 left = target - position;
        return Length_Sq(left) < REACHED * REACHED ||
               (Dot(left, heading) < 0 && Length_Sq(left) < PASSED_REACH * PASSED_REACH);
    }
    speed += pedal * (pedal > 0 ? ACCELERATION : BRAKING) * dt;
    if (speed < 0)
        speed = 0;
    const DPoint2 to = target - position;
    if (Length_Sq(to) > 1e-6f) {
        const DPoint2 want = Unit(to);
        const float angle = std::atan2(Cross(heading, want), Dot(heading, want));
        const float most = speed * dt / MIN_TURN_RADIUS;
        const float turn = std::clamp(angle, -most, most);
        const float c = std::cos(turn), s = std::sin(turn);
        heading = Unit(DPoint2(heading.x * c - heading.y * s, heading.x * s + heading.y * c));
    }
    position = position + heading * (speed * dt);
    const DPoint2 left = target - position;
    return Length_Sq(left) < REACHED * REACHED || (Dot(left, heading) < 0 && Length_Sq(left) < 16);
}

// ---------------------------------------------------------------------------------------------
// Lane driver

float Car_Turn_Speed(const CarCharRecord* record, const DPoint2& at, const DPoint2& heading,
                     const DPoint2& to, const DPoint2& direction) {
    if (!record)
        return CCarDriver::TURN_SPEED;
    const DPoint2 d = to - at;
    const float along = Dot(d, heading);
    const float sideways = std::fabs(Cross(heading, d));
    const float angle = std::acos(std::clamp(Dot(heading, direction), -1.0f, 1.0f));
    const float speed = CarCharacteristics::Interpolate(*record, along, sideways, angle);
    if (speed <= 0 && std::none_of(std::begin(record->turnSpeed), std::end(record->turnSpeed),
                                   [](float v) { return v > 0; }))
        return CCarDriver::TURN_SPEED; // a car not measured yet
    return std::max(speed, CCarDriver::SLOWEST_TURN_SPEED);
}

const CarCharRecord* CCarAI::Characteristics() const {
    return car ? Car_Characteristics().Record(car->characteristics_index) : nullptr;
}

CCarDriver::CCarDriver(CCarAI& ai_) : ai(ai_), reservation(std::make_unique<DRoadUser>()) {}

CCarDriver::~CCarDriver() = default;

void CCarDriver::Reset() {
    reservation->Unlink();
    waypoints.clear();
    obstacle = OBSTACLE_NONE;
    light_distance = -1;
    ahead_threat = cross_threat = nullptr;
    person_ahead = false;
    loose_threat = nullptr;
    lanes_group = nullptr;
    lane_state = LANE_DRIVING;
    lane = change_lane = -1;
    change_start = spontaneous_at = -1;
    red_lamp = nullptr;
}

namespace {

// The lane of g (0 by the centre line) from which the lane graph leads into the next group's
// out-vertex: the lane kept when it does, else the nearest that does (the lower one of two as
// near); the outermost of more than two lanes is left to parking cars. The lane kept when none
// does.
int Exit_Lane(const DLaneGroup* g, const DOutGraphVertex* next, int lane) {
    const int n = g->lane_count;
    const auto allowed = [&](int r) {
        return r >= 0 && r < n && !(n > 2 && r == n - 1) && g->in_vertex->RowConnected(next, r + 1);
    };
    if (allowed(lane))
        return lane;
    for (int d = 1; d < n; ++d) {
        if (allowed(lane - d))
            return lane - d;
        if (allowed(lane + d))
            return lane + d;
    }
    return std::clamp(lane, 0, std::max(n - 1, 0));
}

// The lanes of g a car may drive in (all but the outermost of more than two) from which the
// lane graph leads into the next group's out-vertex (without a next group: all of them); the
// exit lane alone when none does.
uint32_t Allowed_Lanes(const DLaneGroup* g, const DOutGraphVertex* next, int exit_lane) {
    const int n = std::min(g->lane_count, 31);
    uint32_t mask = 0;
    for (int r = 0; r < n; ++r)
        if (!(n > 2 && r == n - 1) && (!next || g->in_vertex->RowConnected(next, r + 1)))
            mask |= 1u << r;
    return mask ? mask : 1u << std::clamp(exit_lane, 0, 30);
}

// The first lane of the next group that the lane of g leads into (its outermost of more than
// two lanes given up for the one beside it); 0 when none.
int Entry_Lane(const DLaneGroup* g, const DOutGraphVertex* next, int lane) {
    const DCoEdge* co = g->in_vertex->Find_Co_Edge(next);
    const int n = next->group ? next->group->lane_count : 1;
    for (int c = 0; co && c < n && c < 8; ++c)
        if (co->Bit(lane + 1, c + 1))
            return n > 2 && c == n - 1 ? c - 1 : c;
    return 0;
}

// A lane group of the route: whether the car drives into it (entry) and out of it (exit).
struct Leg {
    DLaneGroup* g;
    bool entry, exit;
    int entry_lane = 0, exit_lane = 0;
};

// The waypoints of route elements: crossroads at their centres; lane-graph vertices as the
// lane groups they pass, each from its entry (the first one from where the car is) to its exit,
// in the lanes from which the lane graph leads on. With first_alone clear the element at `from`
// is the in-vertex whose exit is already the last waypoint (a wandering route that grew): its
// lane is chosen again for the way on.
void Add_Elements(std::deque<Car_Waypoint>& list, const std::deque<DGraphNode*>& elements,
                  size_t from, bool first_alone, const AIWorldSmall* world) {
    std::vector<Leg> legs;
    bool placed = false;
    for (size_t i = from; i < elements.size(); ++i) {
        DGraphNode* n = elements[i];
        if (n->flags & NODE_CROSSROAD) {
            const auto* c = static_cast<DCrossroad*>(n);
            if (c->road_count)
                list.push_back(
                    {Crossroad_Centre(*c), nullptr, nullptr, false, CCarDriver::TURN_SPEED});
        } else if (n->flags & NODE_IN_VERTEX) {
            DLaneGroup* g = static_cast<DInGraphVertex*>(n)->group;
            if (i != from || !g || !g->section)
                continue;
            if (first_alone) {
                legs.push_back({g, false, true});
            } else if (!list.empty() && list.back().group == g) {
                legs.push_back({g, false, true, list.back().lane, list.back().lane});
                placed = true;
            }
        } else if (n->flags & NODE_OUT_VERTEX) {
            DLaneGroup* g = static_cast<DOutGraphVertex*>(n)->group;
            const bool exits = i + 1 < elements.size() && (elements[i + 1]->flags & NODE_IN_VERTEX);
            if (exits)
                ++i;
            if (g && g->section && g->in_vertex)
                legs.push_back({g, true, exits});
        }
    }
    for (size_t k = 0; k < legs.size(); ++k) {
        Leg& leg = legs[k];
        leg.exit_lane = leg.entry_lane;
        if (leg.exit && k + 1 < legs.size() && legs[k + 1].g->out_vertex) {
            const DOutGraphVertex* next = legs[k + 1].g->out_vertex;
            leg.exit_lane = Exit_Lane(leg.g, next, leg.entry_lane);
            legs[k + 1].entry_lane = Entry_Lane(leg.g, next, leg.exit_lane);
        }
    }
    for (size_t k = 0; k < legs.size(); ++k) {
        const Leg& leg = legs[k];
        const bool junction = Leaving_Crossroad(leg.g) != nullptr;
        const DOutGraphVertex* next =
            leg.exit && k + 1 < legs.size() ? legs[k + 1].g->out_vertex : nullptr;
        const uint32_t allowed = Allowed_Lanes(leg.g, next, leg.exit_lane);
        const uint32_t step = (junction ? STEP_JUNCTION_AFTER : 0u) |
                              (world && Portal_After(leg.g, *world) ? STEP_PORTAL_AFTER : 0u);
        if (k == 0 && placed) {
            list.back().point = Exit_Point(leg.g, leg.exit_lane);
            list.back().lane = leg.exit_lane;
            list.back().allowed = allowed;
            list.back().step_flags = step;
            continue;
        }
        if (leg.entry)
            list.push_back({Entry_Point(leg.g, leg.entry_lane), leg.g->section, leg.g, false,
                            CCarDriver::CRUISE_SPEED, leg.entry_lane});
        if (leg.exit)
            list.push_back({Exit_Point(leg.g, leg.exit_lane), leg.g->section, leg.g, junction,
                            CCarDriver::CRUISE_SPEED, leg.exit_lane, allowed, step});
    }
}

// The change zones before the junctions: the leaving point whose stretch holds the point
// CHANGE_MARGIN before a junction's stretch ends is marked ChangeByHere (how far before it in
// change_by), and every leaving point after it up to the junction's NoChange. The walk back goes
// over the leaving points of lane groups that follow each other; where it reaches the first
// such point with room to spare, that point itself holds the deadline, at its own end.
void Mark_Change_Zones(std::deque<Car_Waypoint>& list) {
    constexpr uint32_t ZONE = STEP_CHANGE_BY_HERE | STEP_NO_CHANGE;
    std::vector<size_t> exits; // the leaving points of the groups that follow each other
    for (size_t i = 0; i < list.size(); ++i) {
        Car_Waypoint& w = list[i];
        w.step_flags &= ~ZONE;
        if (!w.group) {
            exits.clear();
            continue;
        }
        if (!w.allowed)
            continue;
        exits.push_back(i);
        if (!(w.step_flags & STEP_JUNCTION_AFTER))
            continue;
        float rest = CCarDriver::CHANGE_MARGIN;
        size_t s = exits.size() - 1;
        for (size_t k = exits.size(); k-- > 0;) {
            const float length = list[exits[k]].section ? list[exits[k]].section->GetLength() : 0;
            if (rest - length < 0) {
                s = k;
                break;
            }
            if (k == 0) {
                s = exits.size() - 1;
                rest = 0;
                break;
            }
            rest -= length;
        }
        list[exits[s]].step_flags |= STEP_CHANGE_BY_HERE;
        list[exits[s]].change_by = rest;
        for (size_t k = s + 1; k < exits.size(); ++k)
            list[exits[k]].step_flags |= STEP_NO_CHANGE;
        exits.clear();
    }
}

// A point before a turn of more than 30 degrees may be passed at the turn speed only.
void Set_Speeds(std::deque<Car_Waypoint>& list, const DPoint2& from, const CarCharRecord* record) {
    for (size_t i = 0; i < list.size(); ++i) {
        const DPoint2 a = i == 0 ? from : list[i - 1].point;
        const DPoint2& b = list[i].point;
        if (i + 1 >= list.size())
            break;
        const DPoint2& c = list[i + 1].point;
        const DPoint2 u = Unit(b - a), v = Unit(c - b);
        if (Length_Sq(u) > 0 && Length_Sq(v) > 0 && Dot(u, v) < 0.866f) {
            // The way on from the point after the turn: towards the next one, else as reached.
            const DPoint2 w = i + 2 < list.size() ? Unit(list[i + 2].point - c) : v;
            list[i].speed = Car_Turn_Speed(record, b, u, c, Length_Sq(w) > 0 ? w : v);
        }
    }
}

} // namespace

void CCarDriver::LoadRoute() {
    waypoints.clear();
    DPilot& p = ai.pilot;
    while (std::optional<DPoint2> q = p.TakePoint(true))
        waypoints.push_back({*q, nullptr, nullptr, false, CRUISE_SPEED});
    std::deque<DGraphNode*>& route = *p.active_route;
    Add_Elements(waypoints, route, 0, true, p.world);
    Mark_Change_Zones(waypoints);
    // A wandering route keeps its last element for its growth.
    if (p.route_kind == ROUTE_WANDER)
        while (route.size() > 1)
            route.pop_front();
    while (std::optional<DPoint2> q = p.TakePoint(false))
        waypoints.push_back({*q, nullptr, nullptr, false, CRUISE_SPEED});
    Set_Speeds(waypoints, ai.lamer.position, ai.Characteristics());
    if (p.route_kind == ROUTE_WANDER)
        GrowWander();
}

void CCarDriver::GrowWander() {
    DPilot& p = ai.pilot;
    if (p.route_kind != ROUTE_WANDER || p.active_route->size() != 1)
        return;
    p.ExtendWander();
    std::deque<DGraphNode*>& route = *p.active_route;
    if (route.size() <= 1)
        return;
    Add_Elements(waypoints, route, 1, false, p.world);
    Mark_Change_Zones(waypoints);
    while (route.size() > 1)
        route.pop_front();
    Set_Speeds(waypoints, ai.lamer.position, ai.Characteristics());
}

int32_t CCarDriver::NextPhase(int32_t phase) {
    if (!waypoints.empty()) {
        last_section = waypoints.front().section ? waypoints.front().section : last_section;
        waypoints.pop_front();
    }
    if (waypoints.size() <= 2 && ai.mode == Wandering)
        GrowWander();
    if (waypoints.empty())
        return Finished;
    if (phase == Maneuvering || phase == Waiting)
        return phase;
    if (waypoints.front().group)
        return OnRoute;
    return phase == ToRoad && !last_section ? ToRoad : ToDestination;
}

int32_t CCarDriver::Lane() const {
    if (waypoints.empty() || !waypoints.front().group)
        return 0;
    const int32_t own =
        lanes_group == waypoints.front().group && lane >= 0 ? lane + 1 : waypoints.front().lane + 1;
    return Is_Forward(waypoints.front().group) ? -own : own;
}

// ---------------------------------------------------------------------------------------------
// Lane choice and lane change

namespace {

// Distances along a group in its direction of travel: what is left of it from a point, and
// the section's along position of what is left.
float Left_Of_Group(const DLaneGroup* g, const DPoint2& p) {
    const float along = g->section->Frame_Of(p.x, p.y).y;
    return Is_Forward(g) ? g->section->GetLength() - along : along;
}
float Along_Of_Left(const DLaneGroup* g, float left) {
    return Is_Forward(g) ? g->section->GetLength() - left : left;
}
// The lane of g (0 by the centre line) a point lies in; -1 on the other direction's side.
// How far the point lies across the road from the centre line toward the group's outer edge.
float Across_Group(const DLaneGroup* g, const DPoint2& p) {
    return g->section->Frame_Of(p.x, p.y).x * (Is_Forward(g) ? -1.0f : 1.0f);
}
int Lane_Of(const DLaneGroup* g, const DPoint2& p) {
    const float across = Across_Group(g, p), w = g->section->lane_width;
    if (across < 0 || w <= 0)
        return -1;
    return std::min(int(across / w), g->lane_count - 1);
}
// The room a change by k lanes takes along the road.
float Change_Room(int k, float lane_width) {
    return float(k) * lane_width * CCarDriver::CHANGE_SLOPE + 2.0f;
}
int Toward(int from, int to) {
    return to > from ? from + 1 : from - 1;
}
// The lane of the group (0 by the centre line) under the point, or -1 beside its lanes (a
// walkway, the other way's lanes).
int Lane_Under(const DLaneGroup* g, const DPoint2& p) {
    const float across = Across_Group(g, p);
    return across >= float(g->lane_count) * g->section->lane_width ? -1 : Lane_Of(g, p);
}
// The people on foot in the box of the stretch from `back` metres behind the point to `ahead`
// metres before it along the unit direction, widened by `side` metres (For_Cars_Ahead's box).
// One buffer, refilled by every call.
const std::vector<Car_AI_Pedestrian>& Pedestrians_Ahead(const CCarAI& ai, const DPoint2& p,
                                                        const DPoint2& direction, float back,
                                                        float ahead, float side) {
    static std::vector<Car_AI_Pedestrian> found;
    found.clear();
    if (Car_AI_Pedestrian_Source source = Car_AI_Pedestrians()) {
        const DPoint2 a = p - direction * back, b = p + direction * ahead;
        source(ai, std::min(a.x, b.x) - side, std::min(a.y, b.y) - side, std::max(a.x, b.x) + side,
               std::max(a.y, b.y) + side, found);
    }
    return found;
}
// The gap kept to a person on foot `ahead` metres (centre to centre, along the way) before the
// car's reference point; 0 when the front already touches the person.
float Pedestrian_Gap(const CCarAI& ai, float ahead, float radius) {
    return std::max(ahead - ai.front - radius - CCarDriver::GAP, 0.0f);
}

} // namespace

// The radius of a person's body for the traffic, and the room a passing car leaves beside it
// (beyond its own half width), metres.
constexpr float PEDESTRIAN_RADIUS = 0.4f;
constexpr float PEDESTRIAN_CLEARANCE = 0.3f;

void Humans_On_Foot(const CCarAI& car, float x0, float y0, float x1, float y1,
                    std::vector<Car_AI_Pedestrian>& out) {
    CarEntity* entity = car.Car();
    Space_class* space = entity ? Space_Entity_class::Get_Space(entity) : nullptr;
    for (CHuman* h : CHuman::Existing()) {
        const Vector3D& q = h->fields.position;
        if (q.x < x0 || q.x > x1 || q.y < y0 || q.y > y1 || !h->On_Foot() ||
            (entity && Space_Entity_class::Get_Space(h) != space))
            continue;
        out.push_back({DPoint2(q.x, q.y), PEDESTRIAN_RADIUS});
    }
}

Car_AI_Pedestrian_Source& Car_AI_Pedestrians() {
    static Car_AI_Pedestrian_Source source = Humans_On_Foot;
    return source;
}

const DLaneGroup* CCarDriver::Group() const {
    if (waypoints.empty() || !waypoints.front().allowed)
        return nullptr;
    const DLaneGroup* g = waypoints.front().group;
    return g && g->section && g->lane_count > 0 ? g : nullptr;
}

// A new group: the lane the car is in, where the change its junction needs must start at the
// latest, and the random place of an earlier (spontaneous) change.
void CCarDriver::Begin_Group_Lanes() {
    const DLaneGroup* g = Group();
    lanes_group = g;
    lane_state = LANE_DRIVING;
    change_lane = -1;
    change_start = spontaneous_at = -1;
    if (!g)
        return;
    lane = std::max(Lane_Of(g, ai.lamer.position), 0);
    const Car_Waypoint& w = waypoints.front();
    if (w.lane == lane)
        return;
    const float room = Change_Room(std::abs(w.lane - lane), g->section->lane_width);
    change_start = room + CHANGE_MARGIN;
    const float left = Left_Of_Group(g, ai.lamer.position) - ai.front;
    if (left > change_start + 1.0f)
        spontaneous_at = change_start + float(Random_Int()) * (left - change_start) / 32767.0f;
}

float CCarDriver::CheckAhead(float speed, int lane_, float* gap_out) const {
    const DLaneGroup* g = lanes_group;
    if (!g)
        return 1.0f;
    const CCarLamer& me = ai.lamer;
    const float mine = Left_Of_Group(g, me.position);
    const DPoint2 travel = Travel_Direction(g);
    float p = 1.0f, nearest = LOOK_AHEAD + 1;
    const float side = float(g->lane_count) * g->section->lane_width + 4.0f;
    For_Cars_Ahead(me.position, travel, 0.0f, LOOK_AHEAD, side, [&](CCarAI* other) {
        if (other == &ai || other->World() != ai.World() || (other->flags & CAR_AI_NOT_PLACED))
            return;
        const DPoint2& q = other->lamer.position;
        const float ahead = mine - Left_Of_Group(g, q);
        if (ahead <= 0 || ahead > LOOK_AHEAD || Lane_Of(g, q) != lane_ ||
            (!other->lamer.Standing() && Dot(other->lamer.heading, travel) < 0))
            return;
        const float gap = ahead - ai.front - other->rear - GAP;
        p = std::min(p, CCarLamer::BrakeCheck(speed, gap, 0, false));
        nearest = std::min(nearest, gap);
    });
    for (const Car_AI_Pedestrian& h :
         Pedestrians_Ahead(ai, me.position, travel, 0.0f, LOOK_AHEAD, side)) {
        const float ahead = mine - Left_Of_Group(g, h.position);
        if (ahead + h.radius < ai.front || ahead > LOOK_AHEAD || Lane_Under(g, h.position) != lane_)
            continue;
        const float gap = Pedestrian_Gap(ai, ahead, h.radius);
        p = std::min(p, CCarLamer::BrakeCheck(speed, gap, 0, false));
        nearest = std::min(nearest, gap);
    }
    if (gap_out && nearest <= LOOK_AHEAD)
        *gap_out = nearest;
    return p;
}

int CCarDriver::PickFreestLane(int lane_, int limit, int target, uint32_t& free_mask) const {
    const DLaneGroup* g = lanes_group;
    free_mask = 0;
    if (!g || waypoints.empty())
        return lane_;
    const float speed = ai.lamer.speed;
    const uint32_t allowed = waypoints.front().allowed;
    const int n = std::min(g->lane_count, 31);
    const int highest = n > 2 ? n - 2 : n - 1;
    float best = CheckAhead(speed, lane_);
    int best_lane = lane_;
    const auto consider = [&](int c) {
        const float p = CheckAhead(speed, c);
        if (p >= best)
            free_mask |= 1u << c;
        if (p > best && ((allowed >> c & 1) || std::abs(target - c) <= limit)) {
            best = p;
            best_lane = c;
            free_mask = 1u << c;
        }
    };
    for (int c = highest; c > lane_; --c)
        consider(c);
    for (int c = lane_ - 1; c >= std::max(0, target - limit); --c)
        consider(c);
    return best_lane;
}

bool CCarDriver::TargetLaneFree(float speed, float slope, int lane_) const {
    const DLaneGroup* g = lanes_group;
    if (!g || lane_ < 0 || lane_ >= g->lane_count)
        return false;
    const CCarLamer& me = ai.lamer;
    const float mine = Left_Of_Group(g, me.position);
    const float length = g->section->lane_width * slope;
    bool free = true;
    For_Cars_Near(me.position, LOOK_AHEAD, [&](CCarAI* other) {
        if (!free || other == &ai || other->World() != ai.World() ||
            (other->flags & CAR_AI_NOT_PLACED))
            return;
        const DPoint2& q = other->lamer.position;
        const bool in_lane = Lane_Of(g, q) == lane_ ||
                             (other->driver.lanes_group == g && other->driver.lane == lane_);
        if (!in_lane)
            return;
        // Ahead: room for the diagonal; behind: room for the other's faster approach.
        const float ahead = mine - Left_Of_Group(g, q);
        const float closing = std::max(other->lamer.speed - speed, 0.0f);
        if (ahead < ai.front + other->rear + GAP + length &&
            ahead > -(ai.rear + other->front + GAP + closing * 3.0f))
            free = false;
    });
    return free;
}

void CCarDriver::Start_Lane_Change() {
    const DLaneGroup* g = lanes_group;
    const float left = Left_Of_Group(g, ai.lamer.position) - ai.front;
    const float length = std::abs(float(change_lane - lane)) * g->section->lane_width;
    change_start = std::max(left - std::max(length * change_slope, 2.0f), 0.0f);
    std::swap(lane, change_lane);
    lane_state = LANE_CHANGING;
}

void CCarDriver::Mark_Change_Steps() {
    if (waypoints.empty())
        return;
    Car_Waypoint& w = waypoints.front();
    w.step_flags &= ~(STEP_CHANGE_ENDS | STEP_SPONTANEOUS_CHANGE);
    if (!w.group || w.group != lanes_group || lane_state == LANE_CHANGING || w.lane == lane)
        return;
    if (change_start >= 0)
        w.step_flags |= STEP_CHANGE_ENDS;
    if (spontaneous_at >= 0)
        w.step_flags |= STEP_SPONTANEOUS_CHANGE;
}

void CCarDriver::ChooseLane() {
    const DLaneGroup* g = Group();
    if (g != lanes_group)
        Begin_Group_Lanes();
    if (!g || g->lane_count < 2)
        return;
    const float left = Left_Of_Group(g, ai.lamer.position) - ai.front;
    const float speed = ai.lamer.speed;
    const auto start = [&](int to, float slope) {
        change_lane = to;
        change_slope = slope;
        lane_state = LANE_TRIES_CHANGE;
        if (TargetLaneFree(speed, slope, to))
            Start_Lane_Change();
    };
    switch (lane_state) {
    case LANE_TRIES_CHANGE: {
        // A change the junction needs waits (braking, CheckThreats); any other is given up.
        const bool forced = waypoints.front().lane != lane && left <= change_start;
        if (TargetLaneFree(speed, change_slope, change_lane))
            Start_Lane_Change();
        else if (!forced) {
            lane_state = LANE_DRIVING;
            change_lane = -1;
        }
        return;
    }
    case LANE_CHANGING:
        // change_start holds what is left of the group where the diagonal ends.
        if (left <= change_start + 0.5f) {
            lane_state = LANE_DRIVING;
            change_lane = -1;
            change_start = spontaneous_at = -1;
            if (waypoints.front().lane != lane) {
                change_start =
                    Change_Room(std::abs(waypoints.front().lane - lane), g->section->lane_width) +
                    CHANGE_MARGIN;
            }
        }
        return;
    default:
        break;
    }
    Car_Waypoint& w = waypoints.front();
    const float lane_width = g->section->lane_width;
    const int limit = std::max(int((left - 10.0f) / (1.5f * lane_width)), 0);
    change_limit = limit;
    uint32_t free_mask = 0;
    const int best = PickFreestLane(lane, limit, w.lane, free_mask);
    // A freer lane the car may leave the group by becomes the lane of its junction.
    if ((w.allowed >> best & 1) && best != w.lane) {
        w.lane = best;
        w.point = Exit_Point(g, best);
        for (size_t i = 1; i < waypoints.size(); ++i) {
            Car_Waypoint& e = waypoints[i];
            if (!e.group || e.group == g)
                continue;
            if (!e.allowed && e.group->out_vertex) {
                e.lane = Entry_Lane(g, e.group->out_vertex, best);
                e.point = Entry_Point(e.group, e.lane);
            }
            break;
        }
        change_start =
            best == lane ? -1 : Change_Room(std::abs(best - lane), lane_width) + CHANGE_MARGIN;
        spontaneous_at = -1;
    }
    const bool chasing = ai.mode == Chasing;
    if (!chasing) {
        // Forced: the junction's lane, late enough.
        if (w.lane != lane && change_start >= 0 && left <= change_start) {
            start(Toward(lane, w.lane), CHANGE_SLOPE);
            return;
        }
        // Out of the outermost of three or more lanes.
        if (g->lane_count >= 3 && lane == g->lane_count - 1 && (free_mask >> (lane - 1) & 1)) {
            start(lane - 1, CHANGE_SLOPE);
            return;
        }
        // Spontaneous: at the random place picked for the group.
        if (w.lane != lane && spontaneous_at >= 0 && left <= spontaneous_at &&
            (free_mask >> Toward(lane, w.lane) & 1)) {
            spontaneous_at = -1;
            start(Toward(lane, w.lane), CHANGE_SLOPE);
            return;
        }
    }
    // Overtaking into the freer lane, not on a stretch too short before its junction.
    if (!chasing && (w.step_flags & STEP_NO_CHANGE))
        return;
    if (best != lane)
        start(Toward(lane, best), OVERTAKE_SLOPE);
}

namespace {

// The pedal a car off the road graph demands of the car at that speed (1: none): it is
// ahead within LOOSE_REACH, bumper to bumper, and overlaps the body's corridor. A car on the
// graph drives a route on its lanes; one in any other mode stands or moves off them.
// No gap: the other car is not in the way.
constexpr float NOT_IN_THE_WAY = -1e9f;

// Keeps the nearest car in the way off the road graph in the driver's loose_threat (whether it
// demands braking yet or not).
void Note_Loose_Threat(const CCarDriver& driver, const CCarAI* other, float gap) {
    if (gap == NOT_IN_THE_WAY)
        return;
    if (!driver.loose_threat || gap < driver.loose_distance) {
        driver.loose_threat = other;
        driver.loose_distance = gap;
    }
}

float Loose_Pedal(const CCarAI& me, const CCarAI& other, float speed, float* gap_out) {
    const int32_t m = other.mode;
    if ((m == DrivingToDestination || m == Wandering || m == Chasing || m == PriorityDriving) &&
        other.phase == OnRoute)
        return 1.0f;
    const DPoint2 d = other.lamer.position - me.lamer.position;
    const float gap = Dot(d, me.lamer.heading) - me.front - other.rear;
    const float half = std::max(me.left, me.right) + std::max(other.left, other.right);
    if (gap <= -me.front || gap > CCarDriver::LOOSE_REACH ||
        std::fabs(Cross(me.lamer.heading, d)) > half)
        return 1.0f;
    *gap_out = gap;
    return CCarLamer::BrakeCheck(speed, gap - 1.0f, 0, false);
}

} // namespace

float CCarDriver::CheckLooseThreat(float speed) const {
    float p = 1.0f;
    loose_threat = nullptr;
    loose_distance = 0;
    For_Cars_Near(ai.lamer.position, LOOSE_REACH + 10.0f, [&](CCarAI* other) {
        if (other == &ai || other->World() != ai.World() || (other->flags & CAR_AI_NOT_PLACED))
            return;
        float gap = NOT_IN_THE_WAY;
        const float q = Loose_Pedal(ai, *other, speed, &gap);
        Note_Loose_Threat(*this, other, gap);
        p = std::min(p, q);
    });
    return p;
}

bool CCarDriver::CheckViolations() {
    uint32_t bits = violations & VIOLATION_RUNS_LIGHT;
    AIWorldSmall* world = ai.World();
    const CCarLamer& me = ai.lamer;
    if (world) {
        const int level = ai.pilot.level;
        if (auto* s = static_cast<RoadSection*>(
                FindSectionAt(me.position.x, me.position.y, level, 1, *world))) {
            const DPoint2 local = s->Frame_Of(me.position.x, me.position.y);
            const DPoint2 travel = local.x < 0 ? s->direction : DPoint2(0, 0) - s->direction;
            const float half = std::max(ai.left, ai.right);
            // Across the centre line, or more than 60 degrees off its side's way.
            if (std::fabs(local.x) < half * 0.9f || Dot(me.heading, travel) < 0.5f)
                bits |= VIOLATION_AGAINST_TRAFFIC;
            const DPoint2 axle = me.position + me.heading * (ai.front * 0.7f);
            if (!PointOnRoadArea(axle.x, axle.y, level, *world))
                bits |= VIOLATION_OFF_ROAD;
        }
    }
    violations = bits;
    if (CarEntity* car = ai.Car())
        car->traffic_violations = bits;
    return bits != 0;
}

DCrossroad* CCarDriver::NextJunction() const {
    for (size_t i = 0; i < waypoints.size() && i < 2; ++i)
        if (waypoints[i].junction_after && waypoints[i].group)
            return Leaving_Crossroad(waypoints[i].group);
    return nullptr;
}

float CCarDriver::DistanceToJunction() const {
    DPoint2 at = ai.lamer.position;
    float d = 0;
    for (size_t i = 0; i < waypoints.size() && i < 2; ++i) {
        d += Distance(at, waypoints[i].point);
        at = waypoints[i].point;
        if (waypoints[i].junction_after)
            return d - ai.front;
    }
    return -1;
}

float CCarDriver::CheckThreats() {
    obstacle = OBSTACLE_NONE;
    ahead_threat = cross_threat = nullptr;
    light_distance = -1;
    float p = 1.0f;
    const CCarLamer& me = ai.lamer;
    AIWorldSmall* world = ai.World();
    // The car ahead in the corridor of the lane.
    float nearest = LOOK_AHEAD + 1, loose = 1.0f;
    loose_threat = nullptr;
    loose_distance = 0;
    // The corridor ahead (and the bodies of loose cars beside it) lies within a car's length
    // of the heading's line; the cars are listed by their reference points.
    For_Cars_Ahead(me.position, me.heading, ai.front, LOOK_AHEAD, 8.0f, [&](CCarAI* other) {
        if (other == &ai || other->World() != world || (other->flags & CAR_AI_NOT_PLACED))
            return;
        // Cars off the road graph in the way of the body (CheckLooseThreat, in the same scan).
        float loose_gap = NOT_IN_THE_WAY;
        const float loose_pedal = Loose_Pedal(ai, *other, me.speed, &loose_gap);
        Note_Loose_Threat(*this, other, loose_gap);
        loose = std::min(loose, loose_pedal);
        const DPoint2 d = other->lamer.position - me.position;
        const float along = Dot(d, me.heading);
        if (along <= 0 || along > LOOK_AHEAD || std::fabs(Cross(me.heading, d)) > 1.6f)
            return;
        // Only cars going the same way or standing: an oncoming car on its own lane is beside.
        // The nearest car ahead is the threat; it is an obstacle once the car brakes for it.
        if (along < nearest) {
            nearest = along;
            ahead_threat = other;
        }
        const float gap = along - ai.front - other->rear - GAP;
        const float q = CCarLamer::BrakeCheck(me.speed, gap, 0, false);
        if (q < p) {
            p = q;
            obstacle = other->phase == OnRoute ? OBSTACLE_AHEAD : OBSTACLE_LOOSE;
        }
    });
    // The people on foot on the road in the car's way: within the corridor of its body.
    person_ahead = false;
    const float reach = std::max(ai.left, ai.right) + PEDESTRIAN_CLEARANCE;
    for (const Car_AI_Pedestrian& h :
         Pedestrians_Ahead(ai, me.position, me.heading, 0.0f, LOOK_AHEAD, reach + 1.0f)) {
        const DPoint2 d = h.position - me.position;
        const float along = Dot(d, me.heading);
        if (along + h.radius < ai.front || along > LOOK_AHEAD ||
            std::fabs(Cross(me.heading, d)) > reach + h.radius ||
            (world && !PointOnRoadArea(h.position.x, h.position.y, ai.pilot.level, *world)))
            continue;
        const float q =
            CCarLamer::BrakeCheck(me.speed, Pedestrian_Gap(ai, along, h.radius), 0, false);
        if (along < nearest) {
            nearest = along;
            ahead_threat = nullptr;
            person_ahead = true;
        }
        if (q < p) {
            p = q;
            obstacle = OBSTACLE_AHEAD;
        }
    }
    if (loose < p) {
        p = loose;
        obstacle = OBSTACLE_LOOSE;
    }
    // A change of lane the junction needs and that cannot start yet: stop before the end.
    violations &= ~VIOLATION_RUNS_LIGHT;
    if (lane_state == LANE_TRIES_CHANGE && lanes_group && !waypoints.empty() &&
        waypoints.front().lane != lane) {
        const float left = Left_Of_Group(lanes_group, me.position) - ai.front;
        const float q = CCarLamer::BrakeCheck(me.speed, left - 1.0f, 0, false);
        if (q < p) {
            p = q;
            obstacle = OBSTACLE_LANE_CHANGE;
        }
    }
    if (waypoints.empty() || !world)
        return p;
    // The light at the end of the lane group.
    const Car_Waypoint& w = waypoints.front();
    if (w.group && w.section) {
        const bool forward = Is_Forward(w.group);
        const DPoint2 local = w.section->Frame_Of(me.position.x, me.position.y);
        for (int i = 0; i < w.section->objects.Count(); ++i) {
            const DSectionObject* o = w.section->objects.Get(*world, i);
            if (!o || o->type != OBJECT_ROAD_LAMP)
                continue;
            const auto* lamp = static_cast<const DTrafficLamp*>(o);
            if (!(forward ? lamp->forward : lamp->backward) || !lamp->group ||
                lamp->group->program < 0)
                continue;
            const float ahead = (forward ? lamp->h - local.y : local.y - lamp->h) - ai.front;
            // Going on past a red light: the front beyond it, the body not yet.
            if (ahead < -0.5f && ahead > -(ai.front + ai.rear) && (lamp->code & LAMP_RED) &&
                me.speed > 1.0f)
                violations |= VIOLATION_RUNS_LIGHT;
            if (ahead < -0.5f || ahead > LOOK_AHEAD)
                continue;
            light_distance = ahead;
            if (lamp->code & LAMP_GREEN || !(lamp->code & (LAMP_RED | LAMP_YELLOW)))
                break;
            // Yellow: run it when the car cannot stop before it.
            if (!(lamp->code & LAMP_RED) &&
                me.speed * me.speed / (2 * CCarLamer::BRAKING) > std::max(ahead, 0.0f))
                break;
            // The light is held while it stops the car, braking or not yet.
            const float q = CCarLamer::BrakeCheck(me.speed, ahead, 0.5f, false);
            if (q <= p || obstacle == OBSTACLE_NONE)
                obstacle = OBSTACLE_LIGHT;
            p = std::min(p, q);
            break;
        }
    }
    // The right of way at the junction ahead.
    DCrossroad* junction = NextJunction();
    const float dj = DistanceToJunction();
    if (junction && dj >= 0 && dj < JUNCTION_WATCH && obstacle != OBSTACLE_LIGHT) {
        const float mine = dj / std::max(me.speed, 1.0f);
        // The cars that may meet it there are within the watch of the junction's road ends.
        float radius = 0;
        const DPoint2 centre = Crossroad_Centre(*junction, &radius);
        For_Cars_Near(centre, radius + JUNCTION_WATCH + 5.0f, [&](CCarAI* other) {
            if (cross_threat || other == &ai || other->World() != world ||
                other->phase != OnRoute || other->driver.NextJunction() != junction ||
                other->driver.waypoints.empty() ||
                other->driver.waypoints.front().section == w.section ||
                other->driver.obstacle == OBSTACLE_LIGHT)
                return;
            const float od = other->driver.DistanceToJunction();
            if (od < 0 || od > JUNCTION_WATCH)
                return;
            const float theirs = od / std::max(other->lamer.speed, 1.0f);
            const bool later = mine > theirs + 0.01f ||
                               (std::fabs(mine - theirs) <= 0.01f && ai.Id() > other->Id());
            if (!later)
                return;
            const float q = CCarLamer::BrakeCheck(me.speed, dj - 1.0f, 0, false);
            if (q < p) {
                p = q;
                obstacle = OBSTACLE_YIELD;
            }
            cross_threat = other;
        });
    }
    return p;
}

namespace {

struct Along_Span {
    float lo, hi; // along the section, lo <= hi
};

// What holds stretches of the section's lanes (any of the lane bits) against the car's
// parking: the road users linked to it (the other cars' reservations; the car's own is left
// out) and the other standing cars of the same level on it, by the rectangle of their
// footprint (the place a parked car holds: the cars keep no road-user link of their own).
std::vector<Along_Span> Occupied_Spans(const RoadSection& s, uint32_t bits, const CCarAI& me) {
    std::vector<Along_Span> spans;
    for (const DPoolNode* n = s.occupants.head; n; n = n->next) {
        const auto* user = static_cast<const DRoadUser*>(n->item);
        if (user && user != me.driver.reservation.get() && (user->lanes & bits))
            spans.push_back({std::min(user->rear, user->front), std::max(user->rear, user->front)});
    }
    const float reach = float(s.Negative_Lanes() + s.Positive_Lanes()) * s.lane_width + 5.0f;
    const DPoint2 a = s.World_Of(0, 0), b = s.World_Of(0, s.GetLength());
    For_Cars_In_Box(std::min(a.x, b.x) - reach, std::min(a.y, b.y) - reach,
                    std::max(a.x, b.x) + reach, std::max(a.y, b.y) + reach, [&](CCarAI* other) {
                        if (other == &me || other->World() != me.World() ||
                            other->pilot.level != me.pilot.level || !other->lamer.Standing())
                            return;
                        const CCarLamer& o = other->lamer;
                        const DPoint2 left_normal(-o.heading.y, o.heading.x);
                        const DPoint2 centre = o.position +
                                               o.heading * ((other->front - other->rear) / 2) +
                                               left_normal * ((other->left - other->right) / 2);
                        float front = 0, rear = 0;
                        if (s.LaneMask(centre, other->left + other->right,
                                       other->front + other->rear, o.heading, &front, &rear) &
                            bits)
                            spans.push_back({rear, front});
                    });
    return spans;
}

// Where the car parks on the section: this far ahead of its reference point it has its
// reference point at the kerb when nothing is in the way.
constexpr float PARK_AHEAD = 12.0f;

} // namespace

float CCarDriver::FindFreeGap(RoadSection* element, float direction, float start,
                              uint32_t lane_bits) const {
    if (!element)
        return -1;
    const float length = element->GetLength();
    if (!(start >= 0 && start <= length))
        return -1;
    // Distances in the direction of travel: t = along forward, -along backward.
    const bool forward = direction < 0;
    const float sign = forward ? 1.0f : -1.0f;
    std::vector<Along_Span> ahead;
    for (const Along_Span& o : Occupied_Spans(*element, lane_bits, ai)) {
        const float lo = forward ? o.lo : -o.hi, hi = forward ? o.hi : -o.lo;
        if (hi > sign * start)
            ahead.push_back({lo, hi});
    }
    std::sort(ahead.begin(), ahead.end(),
              [](const Along_Span& x, const Along_Span& y) { return x.lo < y.lo; });
    const float need = ai.front + ai.rear + PARK_GAP_EXTRA;
    float g = sign * start;
    for (const Along_Span& o : ahead)
        if (o.lo < g + need && o.hi > g)
            g = o.hi + 0.1f;
    const DCrossroad* cross = forward ? element->forward_cross : element->back_cross;
    const float end_t = (forward ? length : 0.0f) * sign -
                        (cross && cross->GetRoadCount() > 2 ? PARK_CROSS_MARGIN : 0);
    if (g + need > end_t)
        return -1;
    return sign * g;
}

bool CCarDriver::FindParkingPlace(int32_t kind, bool) {
    AIWorldSmall* world = ai.World();
    const CCarLamer& me = ai.lamer;
    auto* s = world ? static_cast<RoadSection*>(
                          FindSectionAt(me.position.x, me.position.y, ai.pilot.level, 1, *world))
                    : nullptr;
    if (!s)
        return false;
    // The kerb of the car's own side: the outermost lane of its direction, from PARK_AHEAD on.
    const DPoint2 local = s->Frame_Of(me.position.x, me.position.y);
    const bool forward = local.x < 0;
    const float sign = forward ? 1.0f : -1.0f;
    const int outer = forward ? s->Negative_Lanes() : s->Positive_Lanes();
    if (outer < 1)
        return false;
    const uint32_t bits = uint32_t(1) << (forward ? 16 - outer : 15 + outer);
    const float near_start = local.y + sign * (PARK_AHEAD - ai.rear - 1.0f);
    const float gap = FindFreeGap(s, forward ? -1.0f : 1.0f, near_start, bits);
    if (gap < 0)
        return false;
    const float w = s->lane_width;
    const float kerb =
        forward ? -(float(outer) * w - ai.right - 0.3f) : float(outer) * w - ai.left - 0.3f;
    const float reserve = ai.front + ai.rear + PARK_RESERVE_EXTRA;
    reservation->MoveToLane(s, bits, std::min(gap, gap + sign * reserve),
                            std::max(gap, gap + sign * reserve));
    waypoints.clear();
    parking_kind = kind;
    // In the inner lane with the front 1 m short of the gap, then at the kerb with the rear
    // 1 m and half the controller's reach inside it: a car that stops up to that reach short
    // of the point still stands within the gap (and within the reservation when it gets there).
    waypoints.push_back(
        {s->World_Of(forward ? -w * 0.5f : w * 0.5f, gap - sign * (ai.front + 1.0f)), nullptr,
         nullptr, false, 3.0f});
    waypoints.push_back({s->World_Of(kerb, gap + sign * (ai.rear + 1.0f + CCarLamer::REACHED / 2)),
                         nullptr, nullptr, false, 2.0f});
    return true;
}

bool CCarDriver::PassedParkingPlace() const {
    const DRoadUser& r = *reservation;
    if (!r.element)
        return false;
    const CCarLamer& me = ai.lamer;
    const DPoint2 axle = me.position + me.heading * me.front_axle;
    const float along = r.element->Frame_Of(axle.x, axle.y).y;
    // Forward lanes have the bits below 16; the near end is the smaller along there.
    const bool forward = (r.lanes & 0xFFFFu) != 0;
    if (forward ? along > r.rear : along < r.front)
        return true;
    for (const Along_Span& o : Occupied_Spans(*r.element, r.lanes, ai))
        if (IntervalOverlap(o.lo, o.hi, r.rear, r.front, nullptr))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Car AI

const std::vector<CCarAI*>& CCarAI::Living() {
    return Living_List();
}

CCarAI::CCarAI(const Box3D& bounds_, CarEntity* car_)
    : pilot(this, bounds_.max.x, -bounds_.min.x, bounds_.max.y, -bounds_.min.y),
      front(bounds_.max.x), rear(-bounds_.min.x), left(bounds_.max.y), right(-bounds_.min.y),
      bounds(bounds_), car(car_), id(Next_Id()) {
    driver.reservation->owner = car_;
    Living_List().push_back(this);
}

CCarAI::~CCarAI() {
    auto& list = Living_List();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The other cars forget this one as their threat.
    for (CCarAI* other : list) {
        if (other->driver.ahead_threat == this)
            other->driver.ahead_threat = nullptr;
        if (other->driver.cross_threat == this)
            other->driver.cross_threat = nullptr;
        if (other->driver.loose_threat == this)
            other->driver.loose_threat = nullptr;
    }
    if (in_cell)
        Leave_Cell(this, cell_key);
}

void CCarAI::OnPushedBack(float x, float y) {
    lamer.position = DPoint2(x, y);
    Update_Cell();
}

void CCarAI::Update_Cell() {
    const int64_t key = Key_At(lamer.position);
    if (in_cell && key == cell_key)
        return;
    if (in_cell)
        Leave_Cell(this, cell_key);
    Car_Cells()[key].push_back(this);
    cell_key = key;
    in_cell = true;
}

void CCarAI::Post_Command(int32_t code, std::unique_ptr<CarAICommandArgs> argument) {
    commands.push_back({code, std::move(argument)});
}

void CCarAI::Start_Horn_Action(const char* action) {
    if (car)
        AI_Start_Entity_Action(car, action);
}

bool CCarAI::Honk(float delay, float duration) {
    if (horn_time >= 0 || horn_delay >= 0)
        return false;
    horn_time = duration;
    horn_delay = delay;
    return true;
}

void CCarAI::StopHorn() {
    Start_Horn_Action("stop_horn");
    horn_on = false;
    horn_delay = horn_time = -1.0f;
}

void CCarAI::AutoHorn() {
    if (horn_time >= 0)
        return;
    const bool far_from_light = driver.light_distance < 0 || driver.light_distance > 30;
    if (lamer.speed < 0.001f && far_from_light) {
        // Stuck behind a car: the first honk after 1 to 3 s, then every 11 to 21 s.
        float r = float(Random_Int()) * 2 / 32767.0f;
        if (flags & CAR_AI_HONK_SCHEDULED)
            r = float(Random_Int()) * 10 / 32767.0f + 10;
        if ((driver.obstacle != OBSTACLE_AHEAD && driver.obstacle != OBSTACLE_LOOSE) ||
            (!driver.ahead_threat && !driver.person_ahead))
            return;
        horn_time = 1.0f;
        if (horn_delay < 0 || r + 1 < horn_delay) {
            horn_delay = r + 1;
            flags |= CAR_AI_HONK_SCHEDULED;
        }
        return;
    }
    if (flags & CAR_AI_HONK_SCHEDULED) {
        StopHorn();
        flags &= ~CAR_AI_HONK_SCHEDULED;
    }
}

void CCarAI::Place(const Vector3D& position, void* ai_world, int level) {
    auto* world = static_cast<AIWorldSmall*>(ai_world);
    pilot.Attach(level, world);
    if (!world) {
        flags |= CAR_AI_NOT_PLACED;
        return;
    }
    flags &= ~CAR_AI_NOT_PLACED;
    DPoint2 heading = lamer.heading;
    if (auto* s =
            static_cast<RoadSection*>(FindSectionAt(position.x, position.y, level, 1, *world))) {
        const DPoint2 local = s->Frame_Of(position.x, position.y);
        heading = local.x < 0 ? s->direction : DPoint2(0, 0) - s->direction;
    }
    lamer.SetPose(DPoint2(position.x, position.y), heading);
    lamer.Stop();
    lamer.expects_front = false;
    Update_Cell();
}

void CCarAI::LeaveMode() {
    // Leaving Parking releases the parking reservation with the rest of the lane driver.
    driver.Reset();
}

void CCarAI::Update_Line() {
    const DLaneGroup* g = driver.waypoints.empty() ? nullptr : driver.waypoints.front().group;
    lamer.line = g ? Travel_Direction(g) : DPoint2(0, 0);
}

void CCarAI::GoIdle() {
    LeaveMode();
    mode = StandingIdle;
    phase = Finished;
    lamer.Stop();
    lamer.has_target = false;
    lamer.expects_front = false;
}

void CCarAI::SetParked(int32_t kind) {
    LeaveMode();
    mode = Parked;
    phase = Finished;
    lamer.Stop();
    lamer.has_target = false;
    driver.parking_kind = kind;
}

bool CCarAI::Begin_Route(int32_t new_mode) {
    driver.Reset();
    mode = new_mode;
    phase = ToRoad;
    driver.LoadRoute();
    phase = driver.waypoints.empty() ? Finished : driver.waypoints.front().group ? OnRoute : ToRoad;
    driver.last_section = nullptr;
    return true;
}

bool CCarAI::DriveToPoint(const DPoint2& point, int32_t level, AIWorldSmall* on_world) {
    if (flags & CAR_AI_NOT_PLACED)
        return false;
    DPoint2 start = lamer.position;
    const float r = std::max({front, rear, left, right});
    if (!PushPointOffLawns(start, pilot.level, r, PILOT_LAWN_MASK, *pilot.world))
        return false;
    if (pilot.RouteToPointOnLevel(start, point, level < 0 ? pilot.level : level,
                                  on_world ? on_world : pilot.world) < 0)
        return false;
    return Begin_Route(DrivingToDestination);
}

bool CCarAI::DriveToPlace(RoadSection* element, int32_t selector, AIWorldSmall*) {
    if ((flags & CAR_AI_NOT_PLACED) || mode == Parked || mode == Unparking || mode == Parking)
        return false;
    DPoint2 start = lamer.position;
    const float r = std::max({front, rear, left, right});
    if (!PushPointOffLawns(start, pilot.level, r, PILOT_LAWN_MASK, *pilot.world))
        return false;
    if (pilot.RouteToPlace(start, element, selector) < 0)
        return false;
    return Begin_Route(DrivingToDestination);
}

bool CCarAI::StartChase(const DPoint2& point, int32_t level, AIWorldSmall* on_world, bool chasing) {
    if (flags & CAR_AI_NOT_PLACED)
        return false;
    DPoint2 start = lamer.position;
    const float r = std::max({front, rear, left, right});
    if (!PushPointOffLawns(start, pilot.level, r, PILOT_LAWN_MASK, *pilot.world))
        return false;
    if (pilot.RouteToPoint(start, point, level < 0 ? pilot.level : level,
                           on_world ? on_world : pilot.world) < 0)
        return false;
    LeaveMode();
    return Begin_Route(chasing ? Chasing : PriorityDriving);
}

bool CCarAI::SwitchToRandomWundering(bool report_every_road) {
    if ((flags & CAR_AI_NOT_PLACED) || mode == Parked)
        return false;
    DPoint2 start = lamer.position;
    if (!pilot.StartWander(start))
        return false;
    LeaveMode();
    if (report_every_road)
        flags |= CAR_AI_REPORT_EVERY_ROAD;
    else
        flags &= ~CAR_AI_REPORT_EVERY_ROAD;
    return Begin_Route(Wandering);
}

void CCarAI::ProcessCommand() {
    if (commands.empty())
        return;
    CarAICommand& c = commands.front();
    const auto done = [this] { commands.pop_front(); };
    switch (c.code) {
    case CMD_GoIdle:
        GoIdle();
        done();
        return;
    case CMD_Unpark:
        if (mode != Parked)
            return;
        mode = Unparking;
        phase = Waiting;
        driver.Reset();
        done();
        return;
    case CMD_Wander: {
        // A parked car's Wander could only wait for the Unpark queued behind it: it fails at once.
        const bool report =
            c.argument && static_cast<WanderArgs*>(c.argument.get())->report_every_road;
        done();
        if (mode == Parked || !SwitchToRandomWundering(report))
            Notify(&Car_Driver_Behaviour::OnCarWanderFailed);
        return;
    }
    case CMD_DriveToPlace: {
        const bool on_road =
            World() && FindSectionAt(lamer.position.x, lamer.position.y, pilot.level, 1, *World());
        if (!on_road && mode != StandingIdle && mode != Parked)
            return;
        auto* a = static_cast<DriveToPlaceArgs*>(c.argument.get());
        const bool ok = mode != Parked && a && DriveToPlace(a->element, a->selector, a->world);
        done();
        if (!ok)
            Notify(&Car_Driver_Behaviour::OnCarDriveToFailed);
        return;
    }
    case CMD_Chase:
    case CMD_PriorityDrive: {
        while (commands.size() > 1 && commands[1].code == c.code)
            commands.pop_front();
        CarAICommand& last = commands.front();
        auto* a = static_cast<ChaseArgs*>(last.argument.get());
        const bool chasing = last.code == CMD_Chase;
        if (a && World())
            StartChase(DPoint2(a->target.x, a->target.y), LocateOnRoad(a->target, *World()),
                       World(), chasing);
        done();
        return;
    }
    case CMD_DriveToPoint: {
        auto* a = static_cast<DriveToPointArgs*>(c.argument.get());
        if (a)
            DriveToPoint(DPoint2(a->x, a->y), a->level, World());
        done();
        return;
    }
    case CMD_Park: {
        RoadSection* s =
            World() ? static_cast<RoadSection*>(FindSectionAt(lamer.position.x, lamer.position.y,
                                                              pilot.level, 1, *World()))
                    : nullptr;
        if (!s) {
            // A car that stands off the roads (at a crossroad) would wait for ever: it fails.
            if (mode == StandingIdle) {
                done();
                Notify(&Car_Driver_Behaviour::OnCarParkingFailed);
            }
            return;
        }
        const int32_t kind = c.argument ? static_cast<ParkArgs*>(c.argument.get())->kind : 0;
        done();
        if (mode == Parked) {
            GoIdle();
            Notify(&Car_Driver_Behaviour::OnCarParkingFailed);
            return;
        }
        LeaveMode();
        if (!driver.FindParkingPlace(kind, true)) {
            GoIdle();
            Notify(&Car_Driver_Behaviour::OnCarParkingFailed);
            return;
        }
        mode = Parking;
        phase = Waiting;
        return;
    }
    case CMD_Brake:
        LeaveMode();
        mode = Braking;
        phase = Finished;
        done();
        return;
    case CMD_FrenzyChase:
        LeaveMode();
        mode = FrenzyChasing;
        phase = ToRoad;
        done();
        return;
    default:
        done();
        return;
    }
}

void CCarAI::UpdateDriving(float dt) {
    if (phase == Finished || driver.waypoints.empty()) {
        Notify(&Car_Driver_Behaviour::OnCarArrived);
        GoIdle();
        return;
    }
    const Car_Waypoint& w = driver.waypoints.front();
    // The speed allowed at the point, reached with a comfortable braking on the way; the last
    // point of a route that ends is reached standing.
    const float at_point = driver.waypoints.size() == 1 && mode != Wandering ? 0.0f : w.speed;
    const float wanted = std::min(
        CCarDriver::CRUISE_SPEED,
        std::sqrt(at_point * at_point + 2 * COMFORT_BRAKING * Distance(lamer.position, w.point)));
    lamer.SteerToPoint(w.point, wanted);
    // A point in the car's own lane short of the leaving point is no waypoint reached.
    bool lane_point = false;
    if (phase == OnRoute) {
        driver.ChooseLane();
        driver.Mark_Change_Steps();
        // Off the lane of the leaving point, or changing: a point ahead in the car's own lane
        // (the end of the diagonal while it changes).
        if (const DLaneGroup* g = driver.Lanes_Group();
            g && g == w.group && (driver.lane != w.lane || driver.lane_state == LANE_CHANGING)) {
            const float left = Left_Of_Group(g, lamer.position) - front;
            const float to = driver.lane_state == LANE_CHANGING
                                 ? driver.change_start
                                 : std::max(left - std::max(8.0f, lamer.speed), 0.0f);
            lamer.SteerToPoint(Lane_Point(g, Along_Of_Left(g, to + front), driver.lane), wanted);
            lane_point = to > 0.01f;
        }
    }
    const float forced = driver.CheckThreats();
    driver.CheckViolations();
    const RoadSection* road = driver.last_section;
    if (lamer.Update(dt, forced) && !lane_point) {
        phase = driver.NextPhase(phase);
        if ((flags & CAR_AI_REPORT_EVERY_ROAD) && road && driver.last_section != road)
            Notify(&Car_Driver_Behaviour::OnCarNextRoad);
    }
}

void CCarAI::UpdateParking(float dt) {
    if (driver.waypoints.empty()) {
        // At the kerb: the car holds its place itself from now on.
        phase = Finished;
        driver.reservation->Unlink();
        lamer.SteerToPoint(lamer.position, 0);
        lamer.Update(dt, -1);
        if (lamer.Standing()) {
            const int32_t kind = driver.parking_kind;
            Notify(&Car_Driver_Behaviour::OnCarParked);
            SetParked(kind);
        }
        return;
    }
    // Driving to the gap: a gap passed or taken by another is searched again further on.
    if (phase == Waiting && driver.PassedParkingPlace() &&
        !driver.FindParkingPlace(driver.parking_kind, false)) {
        driver.reservation->Unlink();
        Notify(&Car_Driver_Behaviour::OnCarParkingFailed);
        GoIdle();
        return;
    }
    const Car_Waypoint& w = driver.waypoints.front();
    lamer.SteerToPoint(w.point,
                       driver.waypoints.size() == 1
                           ? std::min(w.speed, std::sqrt(Distance(lamer.position, w.point)))
                           : w.speed);
    if (lamer.Update(dt, driver.CheckThreats())) {
        driver.waypoints.pop_front();
        phase = driver.waypoints.empty() ? Finished : Maneuvering;
    }
}

void CCarAI::UpdateUnparking(float dt) {
    if (phase == Waiting) {
        // The road must be free around the car before it pulls out.
        bool free = true;
        For_Cars_Near(lamer.position, 15, [&](CCarAI* other) {
            if (other != this && other->World() == World() &&
                Length_Sq(other->lamer.position - lamer.position) < 15 * 15 &&
                !other->lamer.Standing())
                free = false;
        });
        if (!free || !World())
            return;
        auto* s = static_cast<RoadSection*>(
            FindSectionAt(lamer.position.x, lamer.position.y, pilot.level, 1, *World()));
        if (!s) {
            phase = Finished;
            return;
        }
        const DPoint2 local = s->Frame_Of(lamer.position.x, lamer.position.y);
        const bool forward = Dot(lamer.heading, s->direction) >= 0;
        const float along = std::clamp(forward ? local.y + 8 : local.y - 8, 0.0f, s->GetLength());
        const float w = s->lane_width * 0.5f;
        driver.waypoints.push_back(
            {s->World_Of(forward ? -w : w, along), nullptr, nullptr, false, 3.0f});
        phase = Maneuvering;
        return;
    }
    if (phase == Maneuvering) {
        if (driver.waypoints.empty()) {
            phase = Finished;
            return;
        }
        const Car_Waypoint& w = driver.waypoints.front();
        lamer.SteerToPoint(w.point,
                           std::min(w.speed, std::sqrt(Distance(lamer.position, w.point))));
        if (lamer.Update(dt, driver.CheckThreats()))
            driver.waypoints.pop_front();
        return;
    }
    lamer.SteerToPoint(lamer.position, 0);
    lamer.Update(dt, -1);
    if (lamer.Standing()) {
        Notify(&Car_Driver_Behaviour::OnCarUnparked);
        GoIdle();
    }
}

void CCarAI::Update(float dt) {
    if (behaviour)
        behaviour->OnCarStep(dt);
    // The horn's duration runs from when it starts sounding: a start delayed beyond the
    // duration still sounds.
    if (horn_time >= 0) {
        if (horn_delay >= 0) {
            horn_delay -= dt;
            if (horn_delay < 0) {
                Start_Horn_Action("start_horn");
                horn_on = true;
            }
        } else {
            horn_time -= dt;
            if (horn_time < 0) {
                Start_Horn_Action("stop_horn");
                horn_on = false;
                horn_delay = -1.0f;
            }
        }
    }
    driver.change_limit = -1;
    if (flags & CAR_AI_NOT_PLACED)
        return;
    if (World() && World()->ai_pause)
        return;
    lamer.wheeled = Wheels_Drive();
    if (lamer.wheeled) {
        Read_Car_Pose();
        Check_Control();
    } else {
        lamer.expects_front = false;
    }
    ProcessCommand();
    if (lamer.wheeled)
        Update_Line();
    switch (mode) {
    case DrivingToDestination:
    case Wandering:
        AutoHorn();
        UpdateDriving(dt);
        break;
    case PriorityDriving:
    case Chasing:
        UpdateDriving(dt);
        break;
    case Parking:
        AutoHorn();
        UpdateParking(dt);
        break;
    case Unparking:
        AutoHorn();
        UpdateUnparking(dt);
        break;
    case Braking:
        lamer.SteerToPoint(lamer.position + lamer.heading * 10.0f, 0);
        lamer.Update(dt, -1);
        if (lamer.Standing()) {
            Notify(&Car_Driver_Behaviour::OnCarStopped);
            GoIdle();
        }
        break;
    case FrenzyChasing:
        UpdateFrenzy(dt);
        break;
    case Flying:
        UpdateFlying(dt);
        break;
    default:
        break;
    }
    Update_Cell();
    Move_Car();
    if (lamer.wheeled)
        Expect_Front(dt);
}

bool CCarAI::StartFlying() {
    LeaveMode();
    mode = Flying;
    phase = Finished;
    lamer.has_target = false;
    Notify(&Car_Driver_Behaviour::OnCarLostControl);
    return true;
}

void CCarAI::UpdateFlying(float dt) {
    // Uncontrolled: rolls on along its heading, braking, until it stands.
    lamer.SteerToPoint(lamer.position + lamer.heading * 10.0f, 0);
    lamer.Update(dt, -1);
    // Under its wheels the car stands when it neither rolls nor slides nor bounces.
    if (lamer.wheeled && car && car->Velocity().Length() >= CCarLamer::WHEELED_STANDING)
        return;
    if (!lamer.Standing())
        return;
    Notify(&Car_Driver_Behaviour::OnCarRegainedControl);
    if (World())
        pilot.level = LocateOnRoad(
            Vector3D(lamer.position.x, lamer.position.y, car ? car->fields.position.z : 0.0f),
            *World());
    GoIdle();
}

void CCarAI::UpdateFrenzy(float dt) {
    // The target of the driver's behaviour while it is in the pilot's world; without one the
    // car brakes and waits in the mode for the next command.
    ExecuteObject* target = behaviour ? behaviour->GetChaseTarget() : nullptr;
    DPoint2 at, heading;
    float across = 0, along = 0;
    const auto* body = dynamic_cast<Space_Entity_class*>(target);
    if (!target || !Entity_Footprint(target, at, heading, across, along) ||
        (body && GetAIWorldOfSpace(body->Owner()) != World())) {
        lamer.SteerToPoint(lamer.position + lamer.heading * 10.0f, 0);
        lamer.Update(dt, -1);
        return;
    }
    lamer.SteerToPoint(at, FRENZY_SPEED);
    lamer.Update(dt, 1.0f);
}

bool CCarAI::Wheels_Drive() const {
    return car && car->Physics_Level() == PHYSICS_LEVEL_FULL && !(car->state & CAR_PLAYER_DRIVES);
}

void CCarAI::Check_Control() {
    if (!lamer.expects_front)
        return;
    lamer.expects_front = false;
    if (!(car->state & CAR_AI_DRIVES) || mode == Flying || mode == Chasing)
        return;
    const DPoint2 front = lamer.position + lamer.heading * lamer.front_axle;
    if (Length_Sq(front - lamer.expected_front) > CCarLamer::OFF_COURSE * CCarLamer::OFF_COURSE)
        StartFlying();
}

void CCarAI::Expect_Front(float dt) {
    const float a = std::atan2(lamer.heading.y, lamer.heading.x) + car->steering_angle;
    const DPoint2 wheels(std::cos(a), std::sin(a));
    lamer.expected_front =
        lamer.position + lamer.heading * lamer.front_axle + wheels * (lamer.speed * dt);
    lamer.expects_front =
        std::isfinite(lamer.expected_front.x) && std::isfinite(lamer.expected_front.y);
}

void CCarAI::OnPhysicsLevel(int level) {
    lamer.expects_front = false;
    if (!car || level == car->Physics_Level())
        return;
    if (level != PHYSICS_LEVEL_FULL) {
        // The kinematic motion starts from where the wheels left the car.
        if (car->Physics_Level() == PHYSICS_LEVEL_FULL && !(car->state & CAR_PLAYER_DRIVES))
            Read_Car_Pose();
        return;
    }
    if (!(car->state & CAR_AI_DRIVES) || (car->state & CAR_PLAYER_DRIVES) ||
        (flags & CAR_AI_NOT_PLACED))
        return;
    const DPoint2 v = lamer.heading * lamer.speed;
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || lamer.Standing())
        return;
    // A car rolling in gear: the engine runs (no cranking: it ran all along), and the
    // full physics chooses the gear for this velocity.
    if (!(car->state & CAR_ENGINE_RUNNING) && car->Start_Engine())
        car->cranking_time = 0;
    car->Velocity() = Vector3D(v.x, v.y, 0);
    car->Angular_Velocity() = Vector3D();
}

void CCarAI::Read_Car_Pose() {
    const Matrix3D& m = car->fields.orientation;
    const DPoint2 heading(m.m[0][0], m.m[1][0]);
    lamer.SetPose(DPoint2(car->fields.position.x, car->fields.position.y), heading);
    const Vector3D& v = car->Velocity();
    lamer.speed = std::max(Dot(DPoint2(v.x, v.y), lamer.heading), 0.0f);
    lamer.wheelbase = std::max(car->front_axle_x - car->rear_axle_x, 0.5f);
    lamer.rear_axle = car->rear_axle_x;
    lamer.front_axle = car->front_axle_x;
    lamer.steer_limit = std::min(0.87266463f, car->Max_Steering_Angle());
}

void CCarAI::Drive_Car() {
    if (!(car->state & CAR_AI_DRIVES) || (car->state & CAR_AI_PEDALS_OFF))
        return;
    // No target: the car is held where it stands.
    const float pedal = lamer.has_target ? lamer.pedal : -1.0f;
    car->reverse_pedal = car->steer_left = car->steer_right = 0;
    car->state &= ~CAR_STEER_TO_TARGET;
    if (pedal > 0) {
        if (!(car->state & CAR_ENGINE_RUNNING))
            car->Start_Engine();
        car->accelerator = pedal;
        car->brake_pedal = 0;
        car->handbrake = 0;
        car->Physics_Flags() &= ~PHYSICS_RESTING;
    } else {
        // Braking as a driver brakes: the pedal against the gear's direction with the brakes
        // (in a forward gear it slows the engine too). Near standstill, where that pedal would
        // put the box into reverse, the brakes alone, and a hard stop holds on the handbrake.
        const bool rolling = lamer.speed > 1.0f;
        car->accelerator = 0;
        car->brake_pedal = -pedal;
        car->reverse_pedal = rolling ? -pedal : 0.0f;
        car->handbrake = !rolling && pedal < -0.5f ? 1 : 0;
    }
    if (!lamer.Standing() && lamer.has_target)
        car->steering_angle = lamer.steer_angle;
}

void CCarAI::Move_Car() {
    if (lamer.wheeled) {
        Drive_Car();
        return;
    }
    if (!car || (car->state & CAR_PLAYER_DRIVES) || lamer.Standing())
        return;
    Vector3D p = car->fields.position;
    p.x = lamer.position.x;
    p.y = lamer.position.y;
    const Matrix3D r = Matrix3D::Rotation_Z(std::atan2(lamer.heading.y, lamer.heading.x));
    car->SetTransform(&p, &r);
    car->fields.flags |= ENTITY_MOVED;
}
