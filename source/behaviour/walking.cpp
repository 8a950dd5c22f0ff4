// The walking layer: movement executor, navigator and walking route search (walking.h).
#include "behaviour/walking.h"

#include "ai/ai_queries.h"
#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "behaviour/offensive.h"
#include "behaviour/record_io.h"
#include "core/error.h"
#include "core/settings.h"
#include "people/human.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int MAX_SEARCHES = 100;
constexpr uint8_t WAYPOINT_MARK = 0x53, PROGRAM_MARK = 0xeb, EXECUTOR_MARK = 0x6f;
constexpr float PI = 3.14159265358979f;

// Zero means a pace without an action of its own; Start and Resume then leave the body's action as
// it is.
uint32_t Pace_Action(int pace) {
    return pace == PACE_WALK ? 3 : pace == PACE_RUN ? 2 : pace == PACE_FRIGHTENED ? 29 : 0;
}

// The signed angle that turns f onto d (both non-zero).
float Signed_Angle(const DPoint2& f, const DPoint2& d) {
    const DPoint2 u = Unit(d);
    const DPoint2 g = Unit(f);
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos would give
    // NaN.
    const float c = std::clamp(u.x * g.x + u.y * g.y, -1.0f, 1.0f);
    const float a = std::acos(c);
    // acos gives no side, so the cross product supplies the sign: from f (1, 0) a d of (0, 1) is a
    // positive quarter turn and (0, -1) a negative one.
    return d.y * f.x - f.y * d.x < 0 ? -a : a;
}

// Compares each axis with a slack of 0.001, so that a point computed twice by different routes
// still counts as the same one.
bool Differs(const DPoint2& a, const DPoint2& b) {
    return std::fabs(a.x - b.x) > 0.001f || std::fabs(a.y - b.y) > 0.001f;
}

struct Marks_Reset {
    ~Marks_Reset() { Reset_Marked_Lawns(Marked_Lawns()); }
};

// The portal door of the walkway at that node, or none.
DPortal* Portal_At(const DSection& way, const DWalkWayNode* node, const AIWorldSmall& world) {
    // A walkway can have a door at both ends; comparing the positions picks the one at this node,
    // and doors of a kind other than 'o' are passed over.
    for (DDoorNode* door : {way.GetFrontDoor(world), way.GetBackDoor(world)}) {
        if (!door || door->door_kind != 'o' || Differs(door->Position(), node->point))
            continue;
        return static_cast<DPortal*>(door);
    }
    return nullptr;
}

// The walkway joining two nodes (listed at a), or none.
WalkWay* Joining(const DWalkWayNode* a, const DWalkWayNode* b) {
    for (WalkWay* w : a->ways)
        if (w->Other_End(a) == b)
            return w;
    return nullptr;
}

// The &* form accepts lists of plain and of owning pointers alike. The -1 for a way that is not
// listed is also what Write_Way saves and Way_Of turns back into null.
template <typename T> int32_t Index_Of(const std::vector<T>& list, const DSection* way) {
    for (size_t i = 0; i < list.size(); ++i)
        if (&*list[i] == way)
            return int32_t(i);
    return -1;
}

} // namespace

const DSection* Crossed_Road(const WalkWayCrossing& crossing, const AIWorldSmall& world) {
    // The object attached to the crossing names the road directly when its owner is one; otherwise
    // the road closest to the crossing's midpoint is taken. Callers test the result for null.
    const DSectionObject* o = crossing.GetAttachedObject(world);
    if (o && o->owner && o->owner->Is_Road())
        return o->owner;
    const DPoint2 a = crossing.GetStart(), b = crossing.GetEnd();
    return FindClosestRoad((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, crossing.level, nullptr, world);
}

// ---------------------------------------------------------------------------------------------
// Walking route search

HumanPathPlanner::HumanPathPlanner(float clearance)
    : DPathPlanner(clearance, clearance, clearance, clearance, TRAVELLER_HUMAN) {}

// Sets where a search starts. SearchRoute and StartWander read this level and world for the start
// point, so it has to be called before them.
bool HumanPathPlanner::SetLocation(int32_t l, AIWorldSmall* w) {
    level = l;
    world = w;
    return true;
}

// Plans without walkways: both way pointers stay null, s opens the start list and d stands alone
// in the end list, where ComposeProgram finds it as the last waypoint. A negative length means
// that no route was found.
float HumanPathPlanner::SearchFreeRoute(const DPoint2& s, const DPoint2& d, int32_t l,
                                        const AIWorldSmall* w) {
    Clear();
    start_way = end_way = nullptr;
    start_points.push_front(s);
    end_points.push_back(d);
    const float length = FreeSpaceRoute(s, d, l, w, WALKER_LAWN_MASK);
    if (length >= 0)
        start_cursor = 0;
    return length;
}

// Joins a point off the walkways to the nearest walkway. On success p is moved onto that walkway
// and out is set; on failure it returns -1 with p, out and the route lists as they were.
float HumanPathPlanner::ApproachWalkWay(DPoint2& p, int32_t l, WalkWay*& out, bool from_start,
                                        const AIWorldSmall* w) {
    if (!w)
        return -1.0f;
    WalkWay* way = nullptr;
    DPoint2 on_way;
    if (!FindNearestWalkWay(p.x, p.y, l, &way, &on_way, from_start, *w) || !way)
        return -1.0f;
    // The free-space leg from p to the walkway point, round the obstacles: planned on lists of
    // its own (p alone at the start), so that the leg holds p and its own points only and the
    // route so far is never walked again.
    std::deque<DPoint2> keep_start = start_points, keep_end = end_points;
    start_points.assign(1, p);
    end_points.clear();
    const float length = FreeSpaceRoute(p, on_way, l, w, WALKER_LAWN_MASK);
    std::deque<DPoint2> leg = start_points;
    start_points = keep_start;
    end_points = keep_end;
    if (length < 0)
        return -1.0f;
    if (from_start) {
        // The leg begins with p, which the start list already ends with, so repeated points are
        // skipped; a doubled point would give a waypoint without a direction to walk in.
        for (const DPoint2& q : leg)
            if (Differs(q, start_points.back()))
                start_points.push_back(q);
        if (Differs(on_way, start_points.back()))
            start_points.push_back(on_way);
    } else {
        if (Differs(on_way, end_points.front()))
            end_points.push_front(on_way);
        // The leg was planned from the destination towards the walkway but is walked the other
        // way. Inserting each point right behind the front reverses it: a leg p, q1, q2 turns the
        // list on_way, p into on_way, q2, q1, p.
        for (auto it = leg.begin(); it != leg.end(); ++it)
            if (Differs(*it, end_points.front()) && Differs(*it, p))
                end_points.insert(end_points.begin() + 1, *it);
    }
    out = way;
    p = on_way;
    return length;
}

// Finds a route from s0, in the place given to SetLocation, to d0 on level l of w. It returns the
// summed length of the approach legs and the walkway graph part, or -1 with the planner emptied.
float HumanPathPlanner::SearchRoute(const DPoint2& s0, const DPoint2& d0, int32_t l,
                                    AIWorldSmall* w, bool walkways_only) {
    Clear();
    start_way = end_way = nullptr;
    if (!world || !w)
        return -1.0f;
    start_way = static_cast<WalkWay*>(FindSectionAt(s0.x, s0.y, level, 2, *world));
    end_way = static_cast<WalkWay*>(FindSectionAt(d0.x, d0.y, l, 2, *w));
    // A direct walk is tried when at least one end is off the walkways, both ends share world and
    // level, and no walkway lies between them. Its result is final: a failure here does not fall
    // back to the walkways.
    if (!walkways_only && (!start_way || !end_way) && w == world && l == level &&
        !SegmentHitsWalkWays(s0, d0, l, *w)) {
        start_way = end_way = nullptr;
        return SearchFreeRoute(s0, d0, l, w);
    }
    DPoint2 s = s0, d = d0;
    start_points.push_front(s);
    end_points.push_back(d);
    float length = 0;
    // Each failure past this point empties the planner, so that ComposeProgram can't pick up half
    // a route.
    const auto fail = [this] {
        Clear();
        start_way = end_way = nullptr;
        return -1.0f;
    };
    if (!start_way) {
        const float leg = ApproachWalkWay(s, level, start_way, true, world);
        if (leg < 0)
            return fail();
        length += leg;
    }
    if (!end_way) {
        const float leg = ApproachWalkWay(d, l, end_way, false, w);
        if (leg < 0)
            return fail();
        length += leg;
    }
    // With both ends on the same walkway no graph search is needed; route stays empty and the
    // walker goes straight from the start points to the end points.
    if (start_way != end_way) {
        const float graph = PlanWalkWayRoute(start_way, end_way);
        if (graph < 0)
            return fail();
        length += graph;
    }
    start_cursor = 0;
    end_cursor = end_points.empty() ? NONE : 0;
    route_cursor = route.empty() ? NONE : 0;
    return length;
}

// Prepares a walk without a destination: only the way onto a walkway is planned, and end_points
// stays empty. StartRandomWalk then goes on from start_way.
bool HumanPathPlanner::StartWander(const DPoint2& p0) {
    Clear();
    start_way = end_way = nullptr;
    if (!world)
        return false;
    DPoint2 p = p0;
    start_way = static_cast<WalkWay*>(FindSectionAt(p.x, p.y, level, 2, *world));
    start_points.push_front(p);
    if (!start_way && ApproachWalkWay(p, level, start_way, true, world) < 0) {
        Clear();
        start_way = nullptr;
        return false;
    }
    start_cursor = 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Navigator

Navigator::Navigator(Walker_Body& b, HumanPathPlanner& p, Walker_Place& pl)
    : body(b), planner(p), place(pl) {}

// Appends the waypoints of a walk to list. A null w means the walker's own world and
// WALK_CURRENT_LEVEL its own level. On false the list may be partly filled, which is why Build
// passes a list of its own.
bool Navigator::BuildRoute(int mode, DPoint2 d, std::vector<Waypoint>& list, int32_t level,
                           AIWorldSmall* w) {
    if (!place.placed)
        return false;
    if (!w)
        w = place.world;
    if (level == WALK_CURRENT_LEVEL)
        level = place.level;
    if (!w || !place.world)
        return false;
    // The planner searches within one world, so a destination in another one is reached through a
    // door.
    if (w != place.world)
        return Route_Through_Door(d, list, w);
    planner.SetLocation(place.level, place.world);
    // The margin kept from obstacles and the world's border is a fifth wider than the clearance: a
    // clearance of 0.45 gives 0.54.
    const float r = 1.2f * planner.Clearance();
    DPoint2 start = body.Ground_Position();
    if (!PushPointOffLawns(start, place.level, r, WALKER_LAWN_MASK, *w))
        return false;
    const AIWorldData& data = *w->container;
    d.x = std::clamp(d.x, data.min_x + r, data.max_x - r);
    d.y = std::clamp(d.y, data.min_y + r, data.max_y - r);
    // A random walk has no destination, so d isn't examined. A free-space walk refuses a
    // destination inside an obstacle, while the walkway modes first try to push it out.
    if (mode != WALK_RANDOM) {
        if (mode == WALK_FREE_SPACE && LawnContaining(d.x, d.y, level, WALKER_LAWN_MASK, *w))
            return false;
        if (!PushPointOffLawns(d, level, r, WALKER_LAWN_MASK, *w))
            return false;
    }
    switch (mode) {
    case WALK_TO_POINT:
    case WALK_WALKWAYS_ONLY:
        if (planner.SearchRoute(start, d, level, w, mode == WALK_WALKWAYS_ONLY) < 0)
            return false;
        break;
    case WALK_FREE_SPACE:
        if (planner.SearchFreeRoute(start, d, place.level, w) < 0)
            return false;
        break;
    case WALK_RANDOM:
        if (!planner.StartWander(start))
            return false;
        break;
    default:
        return false;
    }
    return ComposeProgram(mode, list, w, start);
}

// Takes the first door on this level whose partner lies in w and which the walkways reach; later
// doors are not compared for length. The inner BuildRoute call asks for the walker's own world, so
// it can't come back here.
bool Navigator::Route_Through_Door(const DPoint2& d, std::vector<Waypoint>& list, AIWorldSmall* w) {
    for (const auto& portal : place.world->GetPortals(place.level)) {
        if (!portal->partner || portal->partner->world != w)
            continue;
        const DPoint2 door = portal->Position();
        std::vector<Waypoint> leg;
        if (!BuildRoute(WALK_WALKWAYS_ONLY, door, leg, place.level, place.world) || leg.empty())
            continue;
        DWalkWayNode* node = leg.back().node;
        list = std::move(leg);
        // The door's waypoint carries the world behind it, which OnSpaceChanged compares with the
        // world entered. The destination has neither node nor element, and that is how
        // OnSpaceChanged knows that it still needs a route of its own.
        list.push_back({WP_PORTAL, node, door, nullptr, w});
        list.push_back({WP_PLAIN, nullptr, d, nullptr, w});
        return true;
    }
    return false;
}

// Turns the planner's lists into waypoints in walking order: the start points, then the walkway
// nodes or the random walk's first stretch, then the end points.
bool Navigator::ComposeProgram(int mode, std::vector<Waypoint>& list, AIWorldSmall* dw,
                               const DPoint2& start) {
    AIWorldSmall& w = *place.world;
    DPoint2 previous = planner.start_points.empty() ? start : planner.start_points.front();
    // Point 0 is where the walker already stands, so it gives no waypoint.
    for (size_t i = 1; i < planner.start_points.size(); ++i) {
        const DPoint2 p = planner.start_points[i];
        // The walkway nearest to the middle of a leg is stored with the waypoint, since at either
        // end a neighbouring walkway could be just as near.
        const DPoint2 mid((p.x + previous.x) * 0.5f, (p.y + previous.y) * 0.5f);
        list.push_back(
            {WP_PLAIN, nullptr, p, FindClosestWalkWay(mid.x, mid.y, place.level, w), &w});
        previous = p;
    }
    if (mode == WALK_TO_POINT || mode == WALK_WALKWAYS_ONLY)
        AddRouteWaypoints(list, &w);
    else if (mode == WALK_RANDOM && !StartRandomWalk(list))
        return false;
    if (mode != WALK_RANDOM) {
        DPoint2 last = list.empty() ? previous : list.back().point;
        for (const DPoint2& p : planner.end_points) {
            const DPoint2 mid((p.x + last.x) * 0.5f, (p.y + last.y) * 0.5f);
            list.push_back(
                {WP_PLAIN, nullptr, p, FindClosestWalkWay(mid.x, mid.y, place.level, *dw), dw});
            last = p;
        }
    }
    return true;
}

// Follows the planned nodes while keeping current as the walkway between previous and n. The first
// node has no previous, so it is reached along start_way and gets neither a door nor a crossing
// test.
void Navigator::AddRouteWaypoints(std::vector<Waypoint>& list, AIWorldSmall* w) {
    WalkWay* current = planner.start_way;
    DWalkWayNode* previous = nullptr;
    for (DGraphNode* g : planner.route) {
        auto* n = static_cast<DWalkWayNode*>(g);
        if (previous) {
            if (DPortal* portal = current ? Portal_At(*current, previous, *w) : nullptr) {
                // The route passes a door into another world: the walker changes world there.
                if (portal->partner && portal->partner->world) {
                    w = portal->partner->world;
                    // The waypoint stands at the door but carries the world behind it. The node
                    // after the door gets no waypoint; it only becomes previous for the next
                    // stretch, with its first walkway as current.
                    list.push_back({WP_PORTAL, previous, previous->point, current, w});
                    current = n->ways.empty() ? nullptr : n->ways.front();
                    previous = n;
                    continue;
                }
            }
            WalkWay* joining = Joining(previous, n);
            if (joining)
                current = joining;
        }
        uint32_t flags = WP_PLAIN;
        // Stops on the road are inserted before the crossing's far node, and that node is marked
        // as the end only if at least one was added. This keeps the listener's crossing start and
        // end calls paired.
        if (previous && current && current->kind == 'x' && !list.empty() &&
            AddCrossingWaypoints(list, static_cast<WalkWayCrossing*>(current), list.back(),
                                 n->point))
            flags = WP_CROSSING_END;
        list.push_back({flags, n, n->point, current, w});
        previous = n;
    }
}

// Adds up to two stops for walking from p to q across a road, one at the near edge and one on the
// middle line, and returns whether it added any. In the road's frame x runs across the road and y
// along it.
bool Navigator::AddCrossingWaypoints(std::vector<Waypoint>& list, WalkWayCrossing* c,
                                     const Waypoint& p, const DPoint2& q) {
    const AIWorldSmall* w = p.world ? p.world : place.world;
    if (!w)
        return false;
    const DSection* crossed = Crossed_Road(*c, *w);
    if (!crossed)
        return false;
    const DSection& road = *crossed;
    const DPoint2 pl = road.Frame_Of(p.point.x, p.point.y), ql = road.Frame_Of(q.x, q.y);
    // Lanes on the negative and on the positive side of the road's line.
    const float L = float(road.Negative_Lanes()), N = float(road.Positive_Lanes());
    const float lw = road.lane_width;
    // Nothing is added when p is already on the lanes, or when p and q are not on opposite sides
    // of the road's line.
    if ((pl.x >= -L * lw && pl.x <= N * lw) || pl.x * ql.x >= 0)
        return false;
    // The side bit names the lanes entered next: WP_CROSSING_SIDE_1 the negative ones,
    // WP_CROSSING_SIDE_0 the positive ones. Coming from positive x with lanes on both sides, f is
    // false, so the edge stop gets side 0 and the middle stop side 1; without positive lanes f is
    // true and the edge stop gets side 1.
    const bool f = pl.x > 0 ? N == 0 : L != 0;
    bool added = false;
    // One unit outside the outermost lane: two positive lanes 3 wide put the stop at x = 7. A
    // walker at 9 gets it, one at 6.5 is already nearer and does not.
    const float edge = pl.x >= 0 ? N * lw + 1 : -(L * lw) - 1;
    // p may be list.back() of this same list, and a push_back can move the elements, so its point
    // and world are read out before the first one.
    AIWorldSmall* pw = p.world;
    if (std::fabs(edge) < std::fabs(pl.x)) {
        list.push_back({f ? WP_CROSSING_SIDE_1 : WP_CROSSING_SIDE_0, nullptr,
                        road.World_Of(edge, ql.y), c, pw});
        added = true;
    }
    // A road with lanes on both sides is crossed in two halves, with a stop on its line between
    // them.
    if (L != 0 && N != 0 && pl.x != 0) {
        list.push_back(
            {f ? WP_CROSSING_MIDDLE | WP_CROSSING_SIDE_0 : WP_CROSSING_MIDDLE | WP_CROSSING_SIDE_1,
             nullptr, road.World_Of(0, ql.y), c, pw});
        added = true;
    }
    return added;
}

bool Navigator::IsCrossingClear(WalkWayCrossing* c, bool side, const AIWorldSmall& world) {
    const DSectionObject* o = c ? c->GetAttachedObject(world) : nullptr;
    if (!o)
        return true;
    // A lamp with a non-zero code that lacks LAMP_RED closes the crossing at once. With LAMP_RED
    // set, the road users are still checked below.
    if (o->type != OBJECT_CROSSING_MARKER) {
        const auto* lamp = dynamic_cast<const DTrafficLamp*>(o);
        if (lamp && lamp->code != 0 && !(lamp->code & LAMP_RED))
            return false;
    }
    const auto* crossed = static_cast<const RoadSection*>(Crossed_Road(*c, world));
    if (!crossed)
        return true;
    const RoadSection& road = *crossed;
    const DPoint2 p = body.Ground_Position();
    const float along = road.Frame_Of(p.x, p.y).y;
    // The road users' extents on the section (their speed is the car AI's): one that reaches
    // within 4 units of the walker's place on the side it comes from blocks the crossing.
    for (const DPoolNode* n = road.occupants.head; n; n = n->next) {
        const auto* user = static_cast<const DRoadUser*>(n->item);
        if (!user)
            continue;
        // A road user that reaches over either end of the section blocks the crossing wherever the
        // walker stands.
        if (user->rear < 0 || user->front > road.GetLength())
            return false;
        // With the walker at 20 and side false, a user from 13 to 17 blocks, since 17 is at least
        // 16; one ending at 15 is still too far off, and one whose rear is at 21 has gone by. Side
        // true mirrors this, with the 4 units beyond the walker's place.
        if (!side ? user->front >= along - 4 && user->rear <= along
                  : user->rear <= along + 4 && user->front >= along)
            return false;
    }
    return true;
}

// The weight of leaving n by its i-th walkway: 100 for a plain one, 10 for a crossing, and 0 for a
// door, a dead end or an index outside the list. Random walks therefore prefer pavements and stay
// in their world.
float Navigator::WalkWayWeight(const DWalkWayNode* n, size_t i, const AIWorldSmall& w) const {
    if (i >= n->ways.size())
        return 0;
    const WalkWay* v = n->ways[i];
    const DWalkWayNode* far = v->Other_End(n);
    if (!far)
        return 0;
    const bool portal = Portal_At(*v, far, w) != nullptr;
    const float factor = portal ? 0.0f : v->kind == 'x' ? 0.1f : 1.0f;
    if (!portal && far->ways.size() < 2)
        return 0;
    return 100.0f * factor;
}

bool Navigator::StartRandomWalk(std::vector<Waypoint>& list) {
    WalkWay* v = planner.start_way;
    if (!v || !v->start_node || !v->end_node || !place.world)
        return false;
    const AIWorldSmall& w = *place.world;
    DWalkWayNode *b = v->start_node, *e = v->end_node;
    // Each weight is taken at the opposite end: a rates walking towards b, and g rates walking
    // towards e.
    const float a = WalkWayWeight(e, size_t(std::max(0, Index_Of(e->ways, v))), w);
    const float g = WalkWayWeight(b, size_t(std::max(0, Index_Of(b->ways, v))), w);
    const float u = float(Random_Int()) / 32768.0f;
    // Heads for e with a chance of g / (a + g). With a = 100 and g = 0 a u below 1 gives b; when
    // both are 0 the comparison holds and e is taken.
    const bool to_front = a <= u * (a + g);
    Waypoint from{0, to_front ? b : e, (to_front ? b : e)->point, v, place.world};
    Waypoint to{0, to_front ? e : b, (to_front ? e : b)->point, v, place.world};
    return ContinueWalk(list, from, to);
}

// Extends a random walk that goes from p to c: it appends c's node and one node beyond it. The
// node beyond is there so that Advance, on reaching c, has the last two waypoints to call this
// again with.
bool Navigator::ContinueWalk(std::vector<Waypoint>& list, const Waypoint& p, const Waypoint& c) {
    DWalkWayNode* s = c.node;
    DWalkWayNode* n = p.node;
    if (!s || !n)
        return false;
    WalkWay* g = Joining(n, s);
    if (!g)
        g = static_cast<WalkWay*>(c.element && c.element->Is_WalkWay() ? c.element : nullptr);
    if (!g)
        return false;
    AIWorldSmall* w = p.world ? p.world : place.world;
    if (!w)
        return false;
    // Turning back along the same walkway is the fallback, used at a dead end or when the other
    // walkways have no weight.
    WalkWay* chosen = g;
    if (s->ways.size() >= 2) {
        float total = 0;
        for (size_t i = 0; i < s->ways.size(); ++i)
            if (s->ways[i] != g)
                total += WalkWayWeight(s, i, *w);
        if (total >= 0.01f) {
            // A weighted draw: with weights 100 and 10 a u of 60 takes the first walkway, and a u
            // of 105 takes the second, where the sum reaches 110.
            const float u = float(Random_Int()) / 32768.0f * total;
            float sum = 0;
            for (size_t i = 0; i < s->ways.size(); ++i) {
                if (s->ways[i] == g)
                    continue;
                sum += WalkWayWeight(s, i, *w);
                if (sum > u) {
                    chosen = s->ways[i];
                    break;
                }
            }
        }
    }
    DWalkWayNode* t = chosen->Other_End(s);
    const uint32_t junction = s->ways.size() >= 3 ? WP_COP_POINT : 0;
    uint32_t flags = junction | WP_CONTINUE;
    // The crossing's stops belong to the stretch from p to s, so they have to be listed before s
    // itself.
    if (g->kind == 'x' && AddCrossingWaypoints(list, static_cast<WalkWayCrossing*>(g), p, s->point))
        flags |= WP_CROSSING_END;
    list.push_back({flags, s, s->point, g, w});
    list.push_back({WP_PLAIN, t, t->point, chosen, w});
    return true;
}

// ---------------------------------------------------------------------------------------------
// Movement executor

MovementExecutor::MovementExecutor(Walker_Body& b, Walker_Listener& l, Navigator& n,
                                   Walker_Place& p)
    : body(b), listener(l), navigator(n), place(p) {}

// Tells whether a route enters a road or strays beyond radius from its start. A walker who starts
// on a road may leave it: the leg and distance tests apply once a waypoint off the road has been
// reached. A route that ends on a road counts as blocked.
bool MovementProgram::IsRouteBlocked(const DPoint2& from, float radius, int32_t level,
                                     const AIWorldSmall& world) const {
    DPoint2 previous = from;
    bool on_road = PointOnRoadArea(from.x, from.y, level, world);
    for (const Waypoint& w : waypoints) {
        const bool next_on_road = PointOnRoadArea(w.point.x, w.point.y, level, world);
        if (!on_road) {
            if (SegmentHitsRoads(previous, w.point, level, world))
                return true;
            const float dx = w.point.x - from.x, dy = w.point.y - from.y;
            if (dx * dx + dy * dy > radius * radius)
                return true;
        }
        on_road = next_on_road;
        previous = w.point;
    }
    return on_road;
}

// Looks for a place to stand at the given distance from an object and builds the walk there. With
// check set, a rejected route stays in this program, so the return value alone tells whether it
// may be used.
bool MovementProgram::BuildAroundObject(MovementExecutor& executor, const Around_Object& object,
                                        int mode_, float distance, bool check) {
    if (!object.same_space)
        return false;
    const Walker_Place& place = executor.Place();
    const DPoint2 from = executor.Body().Ground_Position();
    const auto serves = [&](const DPoint2& spot, int32_t level) {
        if (!executor.Build(*this, mode_, spot, level, nullptr, false, 0.5f))
            return false;
        // The square of 1e20 overflows a float to infinity, which switches off the distance test
        // and leaves only the road tests.
        return !check || !place.world || !IsRouteBlocked(from, 1e20f, place.level, *place.world);
    };
    int32_t level = object.level;
    if (level < 0)
        level = place.world ? LocateOnWalkWay(object.position, *place.world, nullptr)
                            : WALK_CURRENT_LEVEL;
    const DPoint2 at(object.position.x, object.position.y);
    // For someone seated in a car the one place tried is ahead of the car, measured from its front
    // end rather than its centre.
    if (object.seated_in_car)
        return serves(at + object.forward * (object.half_length + distance), level);
    const DPoint2 left(-object.forward.y, object.forward.x);
    for (int i = 1; i <= 8; ++i) {
        // Goes round the object from the front, alternating sides: 0, 45 degrees left, 45 right,
        // 90 left, 90 right, 135 left, 135 right, and at last 180.
        const float angle = float(i / 2) * (3.14159265f / 4) * (i % 2 ? -1.0f : 1.0f);
        const DPoint2 spot = at + object.forward * (std::cos(angle) * distance) +
                             left * (std::sin(angle) * distance);
        if (serves(spot, level))
            return true;
    }
    return false;
}

// True while a walk is running whose last waypoint lies within reach of the point. A stopped walk
// keeps its program, hence the test of the state bit.
bool Walking_Layer::Walking_Near(const DPoint2& point, float reach) const {
    const MovementProgram* p = executor.Program();
    if (!p || p->waypoints.empty() || !(body.State_Word() & HUMAN_PROGRAM))
        return false;
    const DPoint2 last = p->waypoints.back().point;
    return (last.x - point.x) * (last.x - point.x) + (last.y - point.y) * (last.y - point.y) <=
           reach * reach;
}

// Turns the spots reserved by others in this world and on this level into obstacles, each a line
// from attacker to target. The caller's own spot is left out so that it can still be walked to.
void MovementExecutor::AddSpotObstacles(std::vector<Gazoon*>& list, const void* own) const {
    if (!place.world)
        return;
    std::vector<std::pair<DPoint2, DPoint2>> segments;
    for (const std::unique_ptr<Reserved_Spot>& spot : Reserved_Spots())
        if (spot->owner != own && spot->world == place.world && spot->level == place.level)
            segments.emplace_back(DPoint2(spot->attacker_x, spot->attacker_y),
                                  DPoint2(spot->target_x, spot->target_y));
    place.world->AddBlockers(segments, place.level, list);
}

// Undoes AddSpotObstacles with the list it filled. The blockers are taken out of the walker's
// present world, so this has to run before place.world changes.
void MovementExecutor::RemoveSpotObstacles(std::vector<Gazoon*>& list) const {
    if (place.world)
        place.world->RemoveBlockers(list);
    list.clear();
}

bool Walking_Layer::Walk(int mode, const DPoint2& destination, int32_t level, bool mark_last,
                         float tolerance, int pace) {
    // Built apart from the running program, so a failed build leaves the present walk going.
    auto program = std::make_unique<MovementProgram>();
    if (!executor.Build(*program, mode, destination, level, nullptr, mark_last, tolerance))
        return false;
    executor.Start(std::move(program), pace);
    return true;
}

bool MovementExecutor::Build(MovementProgram& program_, int mode, const DPoint2& destination,
                             int32_t level, AIWorldSmall* world, bool mark_last, float tolerance) {
    // A walk into another world goes along the walkways through the doors between them; a
    // failed build leaves the program as it was.
    int used = mode;
    if (world && world != place.world && mode != WALK_RANDOM)
        used = WALK_WALKWAYS_ONLY;
    // In a world with this flag, point and free-space walks are kept to the walkways.
    if (place.world && (place.world->world_type & AI_WORLD_HAS_DEFAULT_SQUARE) &&
        (mode == WALK_TO_POINT || mode == WALK_FREE_SPACE))
        used = WALK_WALKWAYS_ONLY;
    std::vector<Waypoint> list;
    if (!navigator.BuildRoute(used, destination, list, level, world) || list.empty())
        return false;
    program_.waypoints = std::move(list);
    // The mode asked for is stored, not the one used, so that a rebuild in another world chooses
    // again by that world's own rules.
    program_.mode = mode;
    program_.tolerance = tolerance;
    // Makes Steer judge the last waypoint by where the walker would come to a stop, within
    // tolerance.
    if (mark_last)
        program_.waypoints.back().flags |= WP_PRECISE;
    return true;
}

void MovementExecutor::SetProgram(std::unique_ptr<MovementProgram> p) {
    if (p.get() != program.get())
        program = std::move(p);
}

bool MovementExecutor::Walking() const {
    return (body.State_Word() & HUMAN_PROGRAM) != 0;
}

// Stores the direction to the waypoint as seen when the walker sets out for it. Steer measures the
// remaining way along it, so it has to be renewed whenever index or the list changes.
void MovementExecutor::Set_Approach() {
    if (!program || index < 0 || size_t(index) >= program->waypoints.size())
        return;
    const DPoint2 p = body.Ground_Position();
    const DPoint2& t = program->waypoints[size_t(index)].point;
    approach = Unit(DPoint2(t.x - p.x, t.y - p.y));
}

// Starts at the first waypoint. A null p restarts the program already held, and PACE_KEEP keeps
// the pace of the last walk. Without waypoints nothing is started.
void MovementExecutor::Start(std::unique_ptr<MovementProgram> p, int new_pace) {
    if (p)
        SetProgram(std::move(p));
    if (!program || program->waypoints.empty())
        return;
    index = 0;
    if (new_pace != PACE_KEEP)
        pace = new_pace;
    if (const uint32_t a = Pace_Action(pace))
        body.Body_Action(a);
    timer = 0;
    body.State_Word() |= HUMAN_PROGRAM;
    Set_Approach();
}

// Halts the body but keeps program, index and approach, which lets Resume go on towards the same
// waypoint.
void MovementExecutor::Stop() {
    if (!Walking())
        return;
    body.State_Word() &= ~HUMAN_PROGRAM;
    body.Body_Action(ACTION_STOP);
}

void MovementExecutor::Resume() {
    if (const uint32_t a = Pace_Action(pace))
        body.Body_Action(a);
    body.State_Word() |= HUMAN_PROGRAM;
}

void MovementExecutor::OnSpaceChanged(AIWorldSmall* world) {
    listener.On_Space_Changed();
    if (!world) {
        Stop();
        return;
    }
    place.world = world;
    const DPoint2 p = body.Ground_Position();
    const int under = LocateOnWalkWay(Vector3D(p.x, p.y, 0), *world, nullptr);
    // Without a running walk there is nothing to replan; only the level is brought up to date.
    if (!Walking() || !program || index < 0 || size_t(index) >= program->waypoints.size()) {
        place.level = under;
        return;
    }
    const Waypoint& w = program->waypoints[size_t(index)];
    if ((w.flags & WP_PORTAL) && w.world == world) {
        const WalkWay* way = w.node && !w.node->ways.empty() ? w.node->ways.front() : nullptr;
        place.level = way ? way->level : under;
        // Forced, because Advance otherwise holds at a door's waypoint until the world has
        // changed.
        Advance(true);
        // Past a door the walk's destination in this world is walked to by its own route.
        const Waypoint* next = program && index >= 0 && size_t(index) < program->waypoints.size()
                                   ? &program->waypoints[size_t(index)]
                                   : nullptr;
        // Picks out the bare destination that Route_Through_Door put last. If no route to it can
        // be built, the old program stays and the walker heads straight for it.
        if (next && !next->element && !next->node &&
            size_t(index) + 1 == program->waypoints.size()) {
            place.level = under;
            const Waypoint target = *next;
            auto fresh = std::make_unique<MovementProgram>();
            if (Build(*fresh, program->mode == WALK_RANDOM ? WALK_TO_POINT : program->mode,
                      target.point, WALK_CURRENT_LEVEL, world, (target.flags & WP_PRECISE) != 0,
                      program->tolerance))
                Start(std::move(fresh), PACE_KEEP);
        }
        return;
    }
    // The world changed without the planned door being reached, so the old waypoints no longer
    // fit. A random walk begins afresh, with a destination that is ignored; other walks are
    // planned again to their last waypoint, and a failure stops the walker.
    place.level = under;
    const Waypoint last = program->waypoints.back();
    auto fresh = std::make_unique<MovementProgram>();
    const bool built =
        program->mode == WALK_RANDOM
            ? Build(*fresh, WALK_RANDOM, DPoint2(0, 0), WALK_CURRENT_LEVEL, nullptr, false, 0.5f)
            : Build(*fresh, WALK_TO_POINT, last.point,
                    last.element ? last.element->level : WALK_CURRENT_LEVEL, last.world, false,
                    0.5f);
    if (built)
        Start(std::move(fresh), PACE_KEEP);
    else
        Stop();
}

// Finds the first neighbour the walker would touch within 2 seconds if both kept their velocity.
// The contact can be filled even when the result is false, so it may be read only after true.
bool MovementExecutor::Find_Collision(const DPoint2& facing, float speed, Contact& c) const {
    const DPoint2 p = body.Ground_Position();
    const float r = body.Radius();
    const DPoint2 v(facing.x * speed, facing.y * speed);
    float best = std::numeric_limits<float>::max();
    for (const Walker_Neighbour& h : neighbours) {
        const DPoint2 rel(p.x - h.position.x, p.y - h.position.y);
        const float d = rel.x * rel.x + rel.y * rel.y;
        const float touch = (r + h.radius) * (r + h.radius);
        // Bodies that already touch, or nearly so, are skipped: there is no coming contact to
        // steer away from.
        if (d <= touch + 0.05f)
            continue;
        const DPoint2 w(v.x - h.velocity.x, v.y - h.velocity.y);
        const float a = w.x * w.x + w.y * w.y;
        if (a < 0.0001f)
            continue;
        const float b = w.x * rel.x + w.y * rel.y;
        // Solves for the time when the distance equals both radii together. With radii of 0.5, a
        // standing neighbour 5 ahead and speed 2, a is 4, b is -10 and disc is 100 - 24 * 4 = 4;
        // the roots are 3 and 2, and contact comes at 2 seconds.
        const float disc = b * b - (d - touch) * a;
        if (disc < 0)
            continue;
        const float root = std::sqrt(disc);
        const float t1 = (root - b) / a, t2 = (-b - root) / a;
        float t;
        if (t1 >= 0 && t2 >= 0)
            t = std::min(t1, t2);
        else if (t1 >= 0)
            t = t1;
        else if (t2 >= 0)
            t = t2;
        else
            continue;
        if (t < best) {
            best = t;
            c.time = t;
            c.point = DPoint2(h.position.x + h.velocity.x * t, h.position.y + h.velocity.y * t);
            c.radius = h.radius;
        }
    }
    return best <= 2.0f;
}

float MovementExecutor::Avoid_Turn(const DPoint2& f, float speed, float dt) const {
    Contact c;
    if (!Find_Collision(f, speed, c))
        return 0;
    const DPoint2 p = body.Ground_Position();
    const DPoint2 w(c.point.x - p.x, c.point.y - p.y);
    const float l = std::sqrt(w.x * w.x + w.y * w.y);
    // The sine of the angle needed to pass beside the neighbour. Its radius grows with the time
    // left, as its place is less certain: 2 seconds, radii of 0.5 and a distance of 5 give (3 *
    // 0.5 + 0.5) / 5 = 0.4. The clamp below keeps the square root real.
    float s = l < 0.001f ? 1.0f : ((c.time + 1) * c.radius + body.Radius()) / l;
    s = std::clamp(s, -1.0f, 1.0f);
    // A neighbour to the left of the heading is passed on the right, and the other way round.
    const float e = w.y * f.x - w.x * f.y > 0 ? -s : s;
    const float co = std::sqrt(1 - s * s);
    const DPoint2 wanted(w.x * co - w.y * e, w.y * co + w.x * e);
    const float pi = 3.14159265358979f;
    float g = std::atan2(wanted.y, wanted.x) - std::atan2(f.y, f.x);
    // The difference of two angles can exceed half a turn; wrapping it makes the walker turn the
    // shorter way.
    while (g > pi)
        g -= 2 * pi;
    while (g < -pi)
        g += 2 * pi;
    // The turn is spread over the time left until contact: 0.5 radians with 1 second left and a dt
    // of 0.05 give 0.025. The limit of 0.1 per call prevents a sudden swing.
    g = g * dt / std::max(c.time, 1e-3f);
    return std::clamp(g, -0.1f, 0.1f);
}

// Turns the walker towards its waypoint, moves on when it is reached, and returns the distance to
// the waypoint then current. A result of 3 stands for no walk in progress.
float MovementExecutor::Steer(float dt) {
    timer -= dt;
    const uint32_t state = body.State_Word();
    if (!(state & HUMAN_PROGRAM) || !(state & HUMAN_MOVING) || !program || index < 0 ||
        size_t(index) >= program->waypoints.size())
        return 3.0f;
    const Waypoint& w = program->waypoints[size_t(index)];
    const DPoint2 f = body.Forward();
    const DPoint2 p = body.Ground_Position();
    const DPoint2 d(w.point.x - p.x, w.point.y - p.y);
    // On the first frame the body turns to its waypoint in one go; later turns are gradual.
    if (state & HUMAN_FIRST_FRAME) {
        if (d.x * d.x + d.y * d.y > 1e-12f)
            body.Turn(Signed_Angle(f, d));
    } else if (timer <= 0) {
        const DPoint2 u = Unit(d);
        if (u.x != 0 || u.y != 0) {
            const bool open = place.world && (place.world->world_type & AI_WORLD_HAS_SQUARES);
            const float rate =
                open ? Settings().HumanTurnRateWorld : Settings().HumanTurnRateLocation;
            // The share of the remaining angle turned in this step: a rate of 5 and a dt of 0.1
            // give half. The cap at 1 prevents turning past the waypoint on a long frame.
            const float k = std::min(1.0f, rate * dt);
            float turn = Signed_Angle(f, u) * k;
            if (open) {
                neighbours.clear();
                body.Nearby_Humans(body.Avoid_Reach(), neighbours);
                const float c = std::cos(turn), s = std::sin(turn);
                const DPoint2 turned(f.x * c - f.y * s, f.x * s + f.y * c);
                Contact contact;
                const float v = body.Current_Speed();
                // The heading after the turn is tested, but Avoid_Turn works from the present one.
                // If only the turned heading leads to a contact, it returns 0 and the walker keeps
                // straight on for now.
                if (!neighbours.empty() && Find_Collision(turned, v, contact))
                    turn = Avoid_Turn(f, v, dt);
                neighbours.clear();
            }
            body.Turn(turn);
        }
    }
    bool arrived;
    if (w.flags & WP_PRECISE) {
        const float s = body.Stopping_Distance();
        // What remains once the walker has run out its stopping distance: a waypoint 1.2 ahead
        // with a stopping distance of 1 leaves 0.2, which a tolerance of 0.5 accepts.
        const DPoint2 e(d.x - s * f.x, d.y - s * f.y);
        arrived = std::sqrt(e.x * e.x + e.y * e.y) < program->tolerance;
    } else {
        // Measured along the approach, not as a plain distance, so a walker who passes beside the
        // waypoint has still reached it: with approach (1, 0) and d (-1, -3) the product is -1.
        arrived = d.x * approach.x + d.y * approach.y <= Settings().HumanDistanceToAchieveWaypoint;
    }
    if (arrived)
        Advance(false);
    // Advance may have emptied the list or ended the walk, so w can't be used past here and the
    // waypoint is looked up again.
    if (!program || index < 0 || size_t(index) >= program->waypoints.size())
        return 3.0f;
    const DPoint2& now = program->waypoints[size_t(index)].point;
    const DPoint2 q = body.Ground_Position();
    return std::sqrt((now.x - q.x) * (now.x - q.x) + (now.y - q.y) * (now.y - q.y));
}

// Moves on from the waypoint just reached. The caller must have made sure that a program exists
// and that index lies within it.
void MovementExecutor::Advance(bool forced) {
    std::vector<Waypoint>& list = program->waypoints;
    if (size_t(index) + 1 >= list.size()) {
        // The listener can keep the walk alive at its last waypoint by returning true; nothing is
        // changed here in that case.
        if (listener.Recheck_Approach())
            return;
        // Stopped before the listener is told, so that a walk it starts from the call is not
        // halted again.
        Stop();
        listener.On_Destination_Reached();
        return;
    }
    // A copy, so the tests below do not depend on the list staying as it is during the listener
    // calls.
    const Waypoint passed = list[size_t(index)];
    // The walker keeps its door waypoint until OnSpaceChanged reports the new world and forces the
    // step.
    if ((passed.flags & WP_PORTAL) && !forced)
        return;
    if (passed.flags & WP_CONTINUE) {
        if (list.size() < 2) {
            Stop();
            return;
        }
        // Both are copied before the list is cleared; the new stretch replaces the old one, which
        // keeps a random walk's list short however long it lasts.
        const Waypoint current = list.back(), previous = list[list.size() - 2];
        list.clear();
        index = 0;
        if (!navigator.ContinueWalk(list, previous, current) || list.empty()) {
            Stop();
            return;
        }
        timer = 0;
        Set_Approach();
        return;
    }
    ++index;
    timer = 0;
    Set_Approach();
    const Waypoint& next = list[size_t(index)];
    // Packs the passed waypoint's flags for the listener: bits 14 and up land at bit 8 and up, and
    // the middle-line bit moves down by six places.
    const uint32_t events =
        ((passed.flags >> 14) << 8) | ((passed.flags & WP_CROSSING_MIDDLE) >> 6);
    if (passed.flags & (WP_CROSSING_SIDE_1 | WP_CROSSING_SIDE_0)) {
        auto* crossing = passed.element && passed.element->kind == 'x'
                             ? static_cast<WalkWayCrossing*>(passed.element)
                             : nullptr;
        listener.On_Road_Crossing_Start(crossing, (passed.flags & WP_CROSSING_SIDE_1) ? 1 : 0,
                                        events, next.point);
    }
    if (passed.flags & WP_CROSSING_END)
        listener.On_Road_Crossing_End();
    if (passed.flags & WP_COP_POINT)
        listener.On_Cop_Point();
}

namespace {

// Where a section stands in its world: level and index in that level's walkway list.
void Write_Way(behaviour_io::Writer& w, const DSection* way, const AIWorldSmall* world) {
    w.B(way && world ? 1 : 0);
    if (!way || !world)
        return;
    w.I(way->level);
    const auto& levels = world->container->levels;
    w.I(way->level >= 0 && size_t(way->level) < levels.size()
            ? Index_Of(levels[size_t(way->level)].walkways, way)
            : -1);
}

// A level or index outside the world's lists gives null, so the -1 of an unlisted walkway loads as
// no walkway.
WalkWay* Way_Of(const AIWorldSmall* world, int32_t level, int32_t index) {
    if (!world || level < 0 || size_t(level) >= world->container->levels.size())
        return nullptr;
    const auto& list = world->container->levels[size_t(level)].walkways;
    return index >= 0 && size_t(index) < list.size() ? list[size_t(index)].get() : nullptr;
}

} // namespace

// Writes the fields in exactly the order Load reads them. Whether the walker is walking is not
// part of this record; that bit is in the body's state word.
void MovementExecutor::Save(FileClass& file) const {
    behaviour_io::Writer w(file);
    w.B(program ? 1 : 0);
    if (program) {
        w.I(int32_t(program->waypoints.size()));
        for (const Waypoint& p : program->waypoints) {
            w.I(int32_t(p.flags));
            w.F(p.point.x);
            w.F(p.point.y);
            // Here 0 means that a world id follows and 1 that there is none, the reverse of the
            // other presence bytes.
            w.B(p.world ? 0 : 1);
            if (p.world)
                w.I(p.world->location_id);
            Write_Way(w, p.element, p.world);
            // A node has no index of its own, so it is saved as its first walkway and which end of
            // that it is. The end byte follows under the same condition as Write_Way's presence
            // byte, which Load relies on.
            WalkWay* first = p.node && !p.node->ways.empty() ? p.node->ways.front() : nullptr;
            Write_Way(w, first, p.world);
            if (first && p.world)
                w.B(first->start_node == p.node ? 1 : 0);
            w.B(WAYPOINT_MARK);
        }
        w.I(program->mode);
        w.F(program->tolerance);
        w.B(PROGRAM_MARK);
    }
    w.I(index);
    w.F(approach.x);
    w.F(approach.y);
    w.I(pace);
    w.F(timer);
    w.B(EXECUTOR_MARK);
}

void MovementExecutor::Load(FileClass& file) {
    behaviour_io::Reader r(file, "?", nullptr, "movement executor");
    program.reset();
    if (r.B()) {
        // Filled apart and handed over when complete: if the reader throws halfway, the executor
        // is left without a program rather than with part of one.
        auto loaded = std::make_unique<MovementProgram>();
        // The smallest waypoint record: flags, x, y, no world, no element, no node, marker.
        const uint32_t count = r.Count(4 + 8 + 1 + 1 + 1 + 1, "waypoint");
        loaded->waypoints.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            Waypoint p;
            p.flags = uint32_t(r.I());
            p.point.x = r.F();
            p.point.y = r.F();
            // The world comes first because the walkway and node lookups below need it; with a
            // null world they leave both pointers null.
            if (!r.B())
                p.world = GetAIWorldById(r.I());
            if (r.B()) {
                const int32_t l = r.I(), k = r.I();
                p.element = Way_Of(p.world, l, k);
            }
            if (r.B()) {
                const int32_t l = r.I(), k = r.I();
                const bool back = r.B() != 0;
                if (WalkWay* way = Way_Of(p.world, l, k))
                    p.node = back ? way->start_node : way->end_node;
            }
            r.B();
            loaded->waypoints.push_back(p);
        }
        loaded->mode = r.I();
        loaded->tolerance = r.F();
        r.B();
        program = std::move(loaded);
    }
    // Taken as saved; Steer, Set_Approach and OnSpaceChanged check it against the list before they
    // use it.
    index = r.I();
    approach.x = r.F();
    approach.y = r.F();
    pace = r.I();
    timer = r.F();
    r.B();
}
