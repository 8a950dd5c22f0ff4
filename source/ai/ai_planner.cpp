// The path planner: graph routes and the detour search around lawns (ai_pilot.h).
#include "ai/ai_pilot.h"

#include "ai/ai_queries.h"
#include "ai/ai_search.h"
#include "ai/ai_universe.h"
#include "ai/ai_world.h"

#include "core/error.h"
#include "core/file.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a start and a destination into the route and points that a follower walks. The graph
// planners search over crossroads, lane vertices or walkway nodes and copy the path into the
// route; the crossroad and walkway planners then trim end elements the traveller need not visit.
// SearchRoute works without the graph and steps round a lawn corner by corner, leaving its side
// decisions on the lawns and in the marked list, so the marks have to be reset before an unrelated
// search. Save and Load carry the footprint, level and world, but not the lists or cursors.
constexpr uint8_t PLANNER_END_MARK = 0x7b;

void Set_Route(std::deque<DGraphNode*>& route, const DPathList& path) {
    route.assign(path.begin(), path.end());
}

// A box test, not a circle: with e 0.001, offsets of 0.0009 on both axes still count as near,
// though the points lie about 0.0013 apart.
bool Near_Both(const DPoint2& a, const DPoint2& b, float e) {
    return std::fabs(a.x - b.x) <= e && std::fabs(a.y - b.y) <= e;
}

float Distance(const DPoint2& a, const DPoint2& b) {
    return std::sqrt(Length_Sq(a - b));
}

// The along of P in the frame of the segment a -> b.
float Along_On(const DPoint2& p, const DPoint2& a, const DPoint2& b) {
    // WorldToSegmentFrame rewrites x and y in place, so it gets copies; y then runs along the
    // segment and x across it.
    float x = p.x, y = p.y;
    WorldToSegmentFrame(x, y, a, b);
    return y;
}

} // namespace

// One list for the whole process, made on the first call. It holds plain pointers and does not own
// the lawns, so it must be emptied before a marked lawn is destroyed.
std::vector<Gazoon*>& Marked_Lawns() {
    static std::vector<Gazoon*> lawns;
    return lawns;
}

// Side 2 is what makes SearchRoute choose a side afresh; a lawn left at 0 or 1 would bind the next
// search to the old choice.
void Reset_Marked_Lawns(std::vector<Gazoon*>& lawns) {
    for (Gazoon* lawn : lawns) {
        lawn->flags &= uint16_t(~LAWN_GONE_AROUND);
        lawn->users = 0;
        lawn->side = 2;
    }
    lawns.clear();
}

DPathPlanner::DPathPlanner(float front_, float rear_, float left_, float right_, int32_t kind)
    : front(front_), rear(rear_), right(right_), left(left_), traveller_kind(kind) {}

// The cursor goes with the list, else it would index elements that are gone. active_route stays as
// it is, even when it points at another list.
void DPathPlanner::ClearRoute() {
    route.clear();
    route_cursor = NONE;
}

void DPathPlanner::ClearStartPoints() {
    start_points.clear();
    start_cursor = NONE;
}

void DPathPlanner::ClearEndPoints() {
    end_points.clear();
    end_cursor = NONE;
}

void DPathPlanner::Clear() {
    ClearRoute();
    ClearStartPoints();
    ClearEndPoints();
}

float DPathPlanner::Clearance() const {
    return std::max(std::max(front, rear), std::max(right, left));
}

// The start's crossroads enter one search with their distance from the traveller as a head start,
// so the better way out of the section is found together with the route. The stretch from the last
// crossroads to the end point is not in the length.
float DPathPlanner::PlanCrossroadRoute(RoadSection*& start, RoadSection*& end, int start_zone,
                                       int end_zone, const DPoint2& start_point,
                                       const DPoint2& end_point) {
    (void)end_point;
    // Comes before ClearRoute, so a caller that gets 0 here still holds the former route.
    if (start == end)
        return 0.0f;
    std::vector<DGraphNode*> sources, targets;
    const float l = start->GetLength();
    const auto source = [&](DCrossroad* c, float d) {
        if (!c)
            return;
        c->distance = d;
        sources.push_back(c);
    };
    // On a section 100 long with the start at y 30, zone 1 seeds the forward crossroads with 70
    // and the back one with 30. Zones 3 and 4 seed a single crossroads with 0, the other end
    // standing in where the near one is missing.
    switch (start_zone) {
    case 1:
    case 2:
        source(start->forward_cross, std::fabs(start_point.y - l));
        source(start->back_cross, std::fabs(start_point.y));
        break;
    case 3:
        source(start->forward_cross ? start->forward_cross : start->back_cross, 0.0f);
        break;
    case 4:
        source(start->back_cross ? start->back_cross : start->forward_cross, 0.0f);
        break;
    default:
        break;
    }
    switch (end_zone) {
    case 1:
    case 2:
        if (end->forward_cross)
            targets.push_back(end->forward_cross);
        if (end->back_cross)
            targets.push_back(end->back_cross);
        break;
    case 3:
        if (DCrossroad* c = end->forward_cross ? end->forward_cross : end->back_cross)
            targets.push_back(c);
        break;
    case 4:
        if (DCrossroad* c = end->back_cross ? end->back_cross : end->forward_cross)
            targets.push_back(c);
        break;
    default:
        break;
    }
    ClearRoute();
    // An unknown zone code or a section without crossroads ends here, with the route already
    // cleared.
    if (sources.empty() || targets.empty())
        return -1.0f;
    DPathList path;
    float length = 0;
    if (!FindPathToAny(sources, targets, &path, PATH_WITH_SHORTCUT_VERTICES, &length))
        return -1.0f;
    Set_Route(route, path);

    const bool start_at_end = start_zone == 3 || start_zone == 4;
    const bool end_at_end = end_zone == 3 || end_zone == 4;
    if (route.size() > 1) {
        // The traveller already stands at the first crossroads, so the road beyond it becomes the
        // start. Route A, B, C gives road A-B as the start and leaves B, C. Where RoadTo finds no
        // road the section stays, but A is dropped all the same.
        if (start_at_end) {
            auto* first = static_cast<DCrossroad*>(route[0]);
            auto* second = static_cast<DCrossroad*>(route[1]);
            if (RoadSection* r = first->RoadTo(second))
                start = r;
            route.pop_front();
        }
        if (end_at_end) {
            // Route A, B with both ends trimmed: the start has become A-B and only B is left, so
            // the end takes the same section and the route empties.
            if (route.size() == 1) {
                end = start;
            } else {
                auto* last = static_cast<DCrossroad*>(route[route.size() - 1]);
                auto* before = static_cast<DCrossroad*>(route[route.size() - 2]);
                if (RoadSection* r = last->RoadTo(before))
                    end = r;
            }
            route.pop_back();
        }
    } else if (route.size() == 1) {
        // The traveller stands at a crossroads of the end section, so it counts as being on that
        // section already. The route becomes the section's other crossroads, the one to head for,
        // or stays empty at a dead end.
        if (start_at_end && !end_at_end) {
            DCrossroad* found = static_cast<DCrossroad*>(route[0]);
            start = end;
            route.clear();
            DCrossroad* other = end->back_cross != found ? end->back_cross : end->forward_cross;
            if (other)
                route.push_back(other);
        } else if (!start_at_end && end_at_end) {
            // The destination lies at a crossroads of the start section: that section is enough,
            // and the crossroads stays as the only element.
            end = start;
        } else if (start_at_end && end_at_end) {
            route.clear();
        }
    }
    return length;
}

float DPathPlanner::PlanLaneRoute(RoadSection* start, RoadSection* end, float start_sign,
                                  float start_along, float end_sign, float end_along) {
    // A sign of 0 or more picks the backward group. A missing group falls back to the other, so on
    // a one-way section both signs give the same group.
    const auto group_of = [](RoadSection* s, float sign) -> DLaneGroup* {
        DLaneGroup* g = sign >= 0 ? s->backward_group.get() : s->forward_group.get();
        DLaneGroup* other = sign >= 0 ? s->forward_group.get() : s->backward_group.get();
        return g ? g : other;
    };
    ClearRoute();
    if (!start || !end)
        return -1.0f;
    DLaneGroup* from = group_of(start, start_sign);
    DLaneGroup* to = group_of(end, end_sign);
    if (!from || !to || !from->in_vertex || !to->out_vertex)
        return -1.0f;
    if (from == to) {
        // The direct case is the one in which the end lies ahead in the group's direction of
        // travel (forward lanes run from the section's start to its end); an end behind the
        // traveller is reached round the block.
        const bool forward = from == start->forward_group.get();
        // On the forward group, 20 to 50 returns 30 with an empty route, while 50 to 20 goes on to
        // the search; on the backward group the two cases swap.
        const bool ahead = forward ? end_along >= start_along : end_along <= start_along;
        if (ahead)
            return std::fabs(start_along - end_along);
    }
    DPathList path;
    float length = 0;
    // The along positions do not enter the search, so the length is that of the graph path alone.
    if (!FindPath(from->in_vertex, to->out_vertex, &path, PATH_WITH_SHORTCUT_VERTICES, &length))
        return -1.0f;
    Set_Route(route, path);
    return length;
}

float DPathPlanner::PlanWalkWayRoute(WalkWay* start, WalkWay* end) {
    ClearRoute();
    if (!start || !end || !start->start_node || !end->start_node)
        return -1.0f;
    DPathList path;
    float length = 0;
    if (!FindPath(start->start_node, end->start_node, &path, PATH_PLAIN, &length))
        return -1.0f;
    Set_Route(route, path);
    const auto pair_of = [](const WalkWay* w, const DGraphNode* a, const DGraphNode* b) {
        return (a == w->start_node && b == w->end_node) || (a == w->end_node && b == w->start_node);
    };
    // The destination is on the end walkway, so its far node need not be reached; likewise the
    // start walkway's first node. Route a, b, c, d with walkways a-b and c-d becomes b, c. The
    // size is tested anew each time, so one node is left at least, and the length is not reduced.
    if (route.size() >= 2 && pair_of(end, route[route.size() - 2], route.back()))
        route.pop_back();
    if (route.size() >= 2 && pair_of(start, route[0], route[1]))
        route.pop_front();
    return length;
}

// Each turn traces a corridor from cur to the target. A clear one ends the search, the same lawn
// again asks for a further corner, and a different lawn ends it with cur handed back as a new
// step. On repeats out is read before it is written, so it must hold a value on entry.
bool DPathPlanner::SearchRoute(const DPoint2& target, const DRouteStep& start, int on_level,
                               DPoint2& out, std::vector<DRouteStep>& steps, float& length,
                               std::vector<DSearchNode>& nodes, const AIWorldSmall* on_world,
                               uint16_t mask, std::vector<Gazoon*>& marked) {
    if (!on_world || !on_world->container)
        return false;
    // The corridor is a fifth wider than the footprint: a right of 1.0 is traced as 1.2.
    const float margin_right = right * 1.2f, margin_left = left * 1.2f;
    DPoint2 cur = start.point;
    int passes = 0, repeats = 0;
    Gazoon* previous = nullptr;
    Gazoon* first_lawn = nullptr;
    int32_t first_element = -1;
    bool first_trace = true;
    std::vector<int> near_edges, far_edges;
    for (;;) {
        Corridor_Result trace;
        if (cur.x != target.x || cur.y != target.y)
            trace = CorridorObstacle(nullptr, cur, target, on_level, margin_left, margin_right,
                                     &near_edges, &far_edges, mask, *on_world);
        else
            near_edges.clear(), far_edges.clear();
        Gazoon* lawn = trace.status == Corridor_Status::Clear ? nullptr : trace.lawn;
        // Only the first trace fills these; a step appended later names the lawn that forced the
        // detour, not the one met after it.
        if (first_trace) {
            first_trace = false;
            first_lawn = lawn;
            if (!near_edges.empty())
                first_element = near_edges.front();
        }
        if (trace.status == Corridor_Status::Blocked_At_Start ||
            (lawn && trace.hit.x < on_world->container->min_x))
            return false; // the trace left the world
        if (!lawn) {
            out = cur;
            length += Distance(cur, target);
            return true;
        }
        const float hit_along = Along_On(trace.hit, cur, target);
        // With front 2, a hit 1.5 ahead leaves no room for the traveller's nose; one at 0.001 or
        // less counts as touching, not as near.
        const bool hit_near = 0.001f < hit_along && hit_along <= front;
        if (passes > 0 && lawn != previous) {
            if (hit_near)
                return false;
            steps.push_back({cur, start.kind + 1, first_element, first_lawn});
            out = target;
            return true;
        }
        if (passes >= 2)
            return false;
        // The pass is taken back, so corners of one lawn are limited by repeats alone: the sixth
        // repeat gives up.
        if (lawn == previous) {
            --passes;
            ++repeats;
            // From the second repeat cur moves beyond the target, 2 * front along the line from
            // out, so the next corner is sought from the far side.
            if ((out.x != target.x || out.y != target.y) && repeats >= 2)
                cur = target + Unit(target - out) * (2 * front);
            if (repeats > 5)
                return false;
        } else if (hit_near) {
            return false;
        }
        // The detour point.
        if (lawn->side == 2) {
            const DPoint2 p0 =
                lawn->DetourPoint(cur, target, cur, target, near_edges, far_edges, 0, right, front);
            const DPoint2 p1 =
                lawn->DetourPoint(cur, target, cur, target, near_edges, far_edges, 1, right, front);
            const float d0 = Distance(p0, cur), d1 = Distance(p1, cur);
            if (d0 <= 0.001f && d1 <= 0.001f)
                return false;
            // The nearer point wins and a tie goes to side 0: distances 4 and 3 give side 1, 3 and
            // 3 give side 0.
            const int side = (d1 < d0 && d1 > 0.001f) ? 1 : 0;
            cur = side == 1 ? p1 : p0;
            lawn->flags |= LAWN_GONE_AROUND;
            lawn->side = side;
            marked.push_back(lawn);
            // Keeps the search's start rather than cur, so a retry on the other side begins where
            // this search began.
            DSearchNode node;
            node.lawn = lawn;
            node.target = target;
            node.start = {start.point, start.kind, -1, nullptr};
            node.length = length;
            nodes.push_back(node);
        } else {
            const int side = lawn->side == 1 ? 1 : 0;
            const DPoint2 p = lawn->DetourPoint(cur, target, cur, target, near_edges, far_edges,
                                                side, side == 0 ? right : left, front);
            if (Near_Both(p, cur, 0.001f))
                return false;
            cur = p;
        }
        // The traveller's footprint at the new point, facing the target (its rear behind the
        // point, away from the target), must cross no lawn border. A footprint turned the other
        // way would reach back over the corner just passed and refuse every detour point whose
        // clearance is below the traveller's rear.
        const DPoint2 u = Unit(target - cur);
        // The left-hand normal of u. With cur (10, 0), target (20, 0), rear 2 and both sides 1,
        // the corners are (8, 1), (8, -1), (10, -1) and (10, 1).
        const DPoint2 m(-u.y, u.x);
        if (FirstLawnCrossingQuad(cur - u * rear + m * left, cur - u * rear - m * right,
                                  cur - m * right, cur + m * right, on_level, mask, *on_world))
            return false;
        ++passes;
        previous = lawn;
    }
}

// A cursor past the end also gives none, so a list shortened under its cursor is not read out of
// range.
std::optional<DPoint2> DPathPlanner::PeekPoint(bool start_list) const {
    const int cursor = start_list ? start_cursor : end_cursor;
    const std::deque<DPoint2>& list = start_list ? start_points : end_points;
    if (cursor < 0 || size_t(cursor) >= list.size())
        return std::nullopt;
    return list[size_t(cursor)];
}

// The point stays in the list. With three points the cursor goes 0, 1, 2, then NONE, and further
// calls give none.
std::optional<DPoint2> DPathPlanner::TakePoint(bool start_list) {
    std::optional<DPoint2> p = PeekPoint(start_list);
    if (p) {
        int& cursor = start_list ? start_cursor : end_cursor;
        const size_t size = start_list ? start_points.size() : end_points.size();
        cursor = size_t(cursor) + 1 < size ? cursor + 1 : NONE;
    }
    return p;
}

void DPathPlanner::Save(FileClass& file) const {
    // The order must match Load. Writing stops at the first failure, so a throw can leave a
    // partial record in the file.
    const bool ok = file.Write_Float(front) && file.Write_Float(rear) && file.Write_Float(right) &&
                    file.Write_Float(left) && file.Write_Int32(level) &&
                    file.Write_Int32(world ? world->location_id : -1) &&
                    file.Write_Byte(PLANNER_END_MARK);
    if (!ok)
        throw Engine_Error("Path planner: the record cannot be written");
}

void DPathPlanner::Load(FileClass& file) {
    // Everything is read into locals and assigned only after the last check, which is what keeps
    // the planner unchanged on a throw; the file position has moved on by then.
    float f = 0, r = 0, ri = 0, le = 0;
    int32_t saved_level = 0, location = 0;
    uint8_t mark = 0;
    if (!(file.Read_Float(f) && file.Read_Float(r) && file.Read_Float(ri) && file.Read_Float(le) &&
          file.Read_Int32(saved_level) && file.Read_Int32(location) && file.Read_Byte(mark)))
        throw Engine_Error("Path planner: the saved record is cut short");
    if (!std::isfinite(f) || !std::isfinite(r) || !std::isfinite(ri) || !std::isfinite(le))
        throw Engine_Error("Path planner: a saved footprint value is not a number");
    AIWorldSmall* saved_world = nullptr;
    if (location != -1) {
        saved_world = GetAIWorldById(location);
        if (!saved_world)
            throw Engine_Error("Path planner: the saved location " + std::to_string(location) +
                               " has no AI world");
    }
    front = f, rear = r, right = ri, left = le;
    level = saved_level;
    world = saved_world;
}
