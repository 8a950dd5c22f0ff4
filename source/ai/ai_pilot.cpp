// The pilot of an AI car: route builders, approach legs, direct paths, wandering (ai_pilot.h).
#include "ai/ai_pilot.h"

#include "ai/ai_queries.h"
#include "ai/ai_world.h"

#include "sys/random.h"

#include <cmath>
#include <unordered_set>

namespace {

// Both search loops count failed and successful SearchRoute calls together, so a leg or direct
// path whose 101st search still succeeds is given up all the same.
constexpr int MAX_SEARCHES = 100;
constexpr int WANDER_ATTEMPTS = 10;

// Exact comparison: points that differ in the last bit count as different, unlike in Near_Both.
bool Differs(const DPoint2& a, const DPoint2& b) {
    return a.x != b.x || a.y != b.y;
}
// The tolerance holds per axis, so two points 0.001 apart in both x and y, about 0.0014 in a
// straight line, still match.
bool Near_Both(const DPoint2& a, const DPoint2& b) {
    return std::fabs(a.x - b.x) <= 0.001f && std::fabs(a.y - b.y) <= 0.001f;
}

// Resets the marked lawns when a leg or a direct path ends, however it ends.
struct Marks_Reset {
    // Runs on each return and also while Pilot_Failure unwinds out of ApproachLeg, so marks set by
    // one leg's searches don't reach the next leg.
    ~Marks_Reset() { Reset_Marked_Lawns(Marked_Lawns()); }
};

// The working end of a leg's list: the tail of a start list, the head of an end list.
DPoint2& Working_End(std::deque<DPoint2>& list, bool join) {
    return join ? list.back() : list.front();
}
// A start list grows forwards from the car and an end list backwards from the target, so both end
// up in driving order.
void Add_At_Working_End(std::deque<DPoint2>& list, bool join, const DPoint2& p) {
    if (join)
        list.push_back(p);
    else
        list.push_front(p);
}
void Drop_Working_End(std::deque<DPoint2>& list, bool join) {
    if (join)
        list.pop_back();
    else
        list.pop_front();
}

// An across value of 0 counts as the backward side. On a one-way road the other group is taken,
// and the result is null only if the section has neither.
DLaneGroup* Start_Group(RoadSection* s, float across) {
    DLaneGroup* g = across >= 0 ? s->backward_group.get() : s->forward_group.get();
    return g ? g : (across >= 0 ? s->forward_group.get() : s->backward_group.get());
}

bool Is_Forward(const DLaneGroup* g) {
    return g && g->section && g->section->forward_group.get() == g;
}

} // namespace

DPilot::DPilot(CCarAI* owner_, float front_, float rear_, float left_, float right_)
    : DPathPlanner(front_, rear_, left_, right_, TRAVELLER_CAR), owner(owner_) {}

DPilot::~DPilot() {
    Clear();
}

bool DPilot::Attach(int32_t level_, AIWorldSmall* world_) {
    level = level_;
    world = world_;
    return true;
}

// Call this after the last change to the three lists: each cursor is set to the first entry or to
// NONE by whether its list is empty at this moment.
void DPilot::Finish(int32_t kind) {
    active_route = &route;
    route_cursor = route.empty() ? NONE : 0;
    start_cursor = start_points.empty() ? NONE : 0;
    end_cursor = end_points.empty() ? NONE : 0;
    route_kind = kind;
}

// Builds the way between p and the nearest road as a chain of searches and moves p to the road
// point. It returns the length, or -1 without a world, without a road or after too many searches.
// When no alternative is left it throws Pilot_Failure, so callers need a try block around it.
float DPilot::ApproachLeg(DPoint2& p, int32_t on_level, std::deque<DPoint2>& list,
                          RoadSection*& section, const AIWorldSmall* on_world, bool join, int& code,
                          int mode) {
    Marks_Reset reset;
    if (!on_world)
        return -1.0f;
    DPoint2 cur = p, prev = p, out = p, r(0, 0);
    float length = 0;
    int iterations = 0;
    std::vector<DRouteStep> steps;
    std::vector<DSearchNode> nodes;
    // Working_End needs a non-empty list; the first point also stays through all backtracking
    // below.
    if (list.empty())
        Add_At_Working_End(list, join, p);
    for (;;) {
        const DPoint2 r_before = r;
        // The nearest road is looked up again on each turn, from the point reached so far, so the
        // target may change on the way.
        code = FindNearestRoad(cur.x, cur.y, on_level, &section, &r, join, mode, *on_world);
        if (code == 0)
            return -1.0f;
        // With code 2 the road point goes back through p but not into the list, and the leg counts
        // as length 0.
        if (code == 2) {
            Working_End(list, join) = out;
            p = r;
            return 0.0f;
        }
        // A new road point makes the steps towards the old one useless, so the stack shrinks to a
        // single step. That step keeps the kind, index and object of the last one.
        if (Differs(r, r_before) || steps.empty()) {
            DRouteStep step{r, 0, -1, nullptr};
            if (!steps.empty())
                step = {r, steps.back().kind, steps.back().index, steps.back().object};
            steps.assign(1, step);
        }
        // The search gets the point before cur in out, and on success leaves the next point of the
        // leg there.
        out = prev;
        const bool found = SearchRoute(cur, steps.back(), on_level, out, steps, length, nodes,
                                       on_world, PILOT_LAWN_MASK, Marked_Lawns());
        ++iterations;
        if (!found) {
            // Backtracking: the newest alternative still in use, on its lawn's other side.
            while (!nodes.empty() && !nodes.back().in_use)
                nodes.pop_back();
            if (nodes.empty())
                throw Pilot_Failure{};
            DSearchNode& n = nodes.back();
            steps.assign(1, DRouteStep{n.start.point, n.start.kind, -1, nullptr});
            // Each alternative is tried once: if the search on the other side fails too, the loop
            // above pops this node and goes on to an older one.
            n.in_use = false;
            n.lawn->side = n.lawn->side == 0 ? 1 : 0;
            cur = n.target;
            // Takes back the points added since this alternative was opened, until cur is at the
            // working end again.
            while (list.size() > 1 && Differs(Working_End(list, join), cur))
                Drop_Working_End(list, join);
            // prev must again be the neighbour of the working end. For a start list A, B, C that
            // is B; for an end list C, B, A it is list[1], also B.
            prev = list.size() > 1 ? (join ? list[list.size() - 2] : list[1]) : cur;
            // The length falls back together with the points, or the abandoned detour would still
            // be counted.
            length = n.length;
            continue;
        }
        if (iterations > MAX_SEARCHES)
            return -1.0f;
        // A search that ends where it began adds nothing, which keeps equal neighbours out of the
        // list.
        if (Differs(out, cur)) {
            Add_At_Working_End(list, join, out);
            prev = cur;
            cur = out;
        }
        if (Near_Both(out, steps.back().point))
            steps.pop_back();
        if (!steps.empty())
            continue;
        // The leg is complete: a road point in the middle part reached from over the lanes
        // (widened by one lane on each side) is left out, so that the car drives straight on.
        if (section && !Differs(Working_End(list, join), r)) {
            const DPoint2 rl = section->Frame_Of(r.x, r.y);
            const DPoint2 pl = section->Frame_Of(prev.x, prev.y);
            const float w = section->lane_width;
            // Frame x runs across the road and y along it. With a lane width of 4 and one lane
            // each way, prev may lie from -8 to 8 across; on a road 50 long, a road point at y 20
            // is left out, while one at 0 or 50 stays.
            if (rl.y > 0.001f && rl.y < section->GetLength() - 0.001f &&
                pl.x >= -float(section->Negative_Lanes() + 1) * w &&
                pl.x <= float(section->Positive_Lanes() + 1) * w && list.size() > 1)
                Drop_Working_End(list, join);
        }
        p = r;
        return length;
    }
}

// The caller must already have put s into start_points and t into end_points. The path belongs to
// no road, so both sections are reset.
float DPilot::DirectPath(const DPoint2& s, const DPoint2& t, int32_t on_level,
                         const AIWorldSmall* on_world) {
    start_section = end_section = nullptr;
    const float length = FreeSpaceRoute(s, t, on_level, on_world, PILOT_LAWN_MASK);
    if (length < 0)
        return length;
    // The first point is the car's own position; it is kept only when it is the sole point, so
    // that there is something to drive to.
    if (start_points.size() > 1)
        start_points.pop_front();
    route_kind = ROUTE_LANES;
    start_cursor = start_points.empty() ? NONE : 0;
    end_cursor = end_points.empty() ? NONE : 0;
    return length;
}

// Works through a stack of steps with the goal t at the bottom, and is done when the stack is
// empty. Unlike ApproachLeg it keeps the stack when backtracking, and it turns its own failures
// into -1 instead of throwing.
float DPathPlanner::FreeSpaceRoute(const DPoint2& s, const DPoint2& t, int32_t on_level,
                                   const AIWorldSmall* on_world, uint16_t mask) {
    struct Pilot_Failure {};
    Marks_Reset reset;
    std::vector<DRouteStep> steps{DRouteStep{t, 0, -1, nullptr}};
    std::vector<DSearchNode> nodes;
    DPoint2 cur = s, out = s;
    float length = 0;
    int iterations = 0;
    try {
        if (!on_world)
            throw Pilot_Failure{};
        for (;;) {
            const bool found = SearchRoute(cur, steps.back(), on_level, out, steps, length, nodes,
                                           on_world, mask, Marked_Lawns());
            ++iterations;
            if (!found) {
                // Backtracking: drop alternatives of steps given up; retry the newest one in use
                // that starts at the last step on its lawn's other side.
                for (;;) {
                    const int32_t k = steps.back().kind;
                    // Alternatives of a higher kind than the last step belong to steps already
                    // popped, so they can't be used any more.
                    while (!nodes.empty() && nodes.back().start.kind > k)
                        nodes.pop_back();
                    if (nodes.empty())
                        throw Pilot_Failure{};
                    // The newest alternative starts elsewhere, so the last step has none left.
                    // With steps P0, P1, P2 and the newest node starting at P1, P2 is popped and
                    // the next turn tries that node.
                    if (Differs(nodes.back().start.point, steps.back().point)) {
                        steps.pop_back();
                        if (steps.empty())
                            throw Pilot_Failure{};
                        continue;
                    }
                    while (!nodes.empty() && !nodes.back().in_use &&
                           !Differs(nodes.back().start.point, steps.back().point))
                        nodes.pop_back();
                    if (nodes.empty())
                        throw Pilot_Failure{};
                    DSearchNode& n = nodes.back();
                    if (n.in_use && !Differs(n.start.point, steps.back().point)) {
                        // Marked as used before the retry, so a second failure passes over it.
                        n.in_use = false;
                        n.lawn->side = n.lawn->side == 0 ? 1 : 0;
                        cur = n.target;
                        // Points beyond the alternative's target are taken back; the start point
                        // remains.
                        while (start_points.size() > 1 && Differs(start_points.back(), cur))
                            start_points.pop_back();
                        length = n.length;
                        break;
                    }
                    steps.pop_back();
                    if (steps.empty())
                        throw Pilot_Failure{};
                }
                if (iterations > MAX_SEARCHES)
                    throw Pilot_Failure{};
                continue;
            }
            if (iterations > MAX_SEARCHES)
                throw Pilot_Failure{};
            if (Differs(out, cur)) {
                start_points.push_back(out);
                cur = out;
            }
            // If the search stopped short of the step, the step stays and the next search goes on
            // towards it from the new cur.
            if (Near_Both(cur, steps.back().point)) {
                steps.pop_back();
                if (!steps.empty())
                    continue;
                // The goal has been reached through start_points, so its copy in end_points would
                // be a second visit.
                if (!end_points.empty())
                    end_points.pop_back();
                // Only the route is cleared here, not everything as after a failure: DirectPath
                // still needs start_points.
                ClearRoute();
                active_route = &route;
                return length;
            }
        }
    } catch (const Pilot_Failure&) {
        Clear();
        return -1.0f;
    }
}

// Brings both ends onto roads, moving s and t to the road points. True means that both sections
// are set and planning can go on; false means that a direct path was tried, with its result,
// possibly -1, in joined.direct. A failed leg throws Pilot_Failure.
bool DPilot::Join_Network(DPoint2& s, DPoint2& t, int32_t target_level, AIWorldSmall* target_world,
                          int mode, Joined& joined) {
    start_section = static_cast<RoadSection*>(FindSectionAt(s.x, s.y, level, 1, *world));
    end_section =
        static_cast<RoadSection*>(FindSectionAt(t.x, t.y, target_level, 1, *target_world));
    start_points.push_front(s);
    end_points.push_back(t);
    // A direct path needs all of this: both ends off the road, the same world and level, and no
    // road across the straight line between them.
    if (!start_section && !end_section && target_world == world && target_level == level &&
        !SegmentHitsRoads(s, t, level, *world)) {
        joined.direct = DirectPath(s, t, target_level, target_world);
        return false;
    }
    if (!start_section) {
        joined.start_leg = ApproachLeg(s, level, start_points, start_section, world, true,
                                       joined.start_zone, mode);
        if (joined.start_leg < 0)
            throw Pilot_Failure{};
    }
    if (!end_section) {
        // This leg is built from the target back to the road, hence join is false and its points
        // go in at the front.
        joined.end_leg = ApproachLeg(t, target_level, end_points, end_section, target_world, false,
                                     joined.end_zone, mode);
        if (joined.end_leg < 0)
            throw Pilot_Failure{};
    }
    return true;
}

float DPilot::RouteToPoint(const DPoint2& s_in, const DPoint2& t_in, int32_t target_level,
                           AIWorldSmall* target_world) {
    Clear();
    active_route = &route;
    if (!world || !target_world)
        return -1.0f;
    // The legs move s and t, so the inputs stay untouched for the direct path further down.
    DPoint2 s = s_in, t = t_in;
    Joined j;
    try {
        if (!Join_Network(s, t, target_level, target_world, 1, j))
            return j.direct;
        // Kept to see afterwards whether the planner has moved an end to another section.
        RoadSection* const found_start = start_section;
        RoadSection* const found_end = end_section;
        float cost = 0;
        if (start_section != end_section) {
            const DPoint2 sl = start_section->Frame_Of(s.x, s.y);
            const DPoint2 tl = end_section->Frame_Of(t.x, t.y);
            cost = PlanCrossroadRoute(start_section, end_section, j.start_zone, j.end_zone, sl, tl);
            if (cost < 0)
                throw Pilot_Failure{};
            // The last approach point led to the old section. For points A, B the B is dropped and
            // A is clamped onto the new section, giving A, A'. The size check keeps back() valid
            // after the pop.
            if (start_section != found_start && start_points.size() > 1) {
                start_points.pop_back();
                DPoint2 clamped;
                start_section->ClampPoint(start_points.back().x, start_points.back().y, clamped);
                start_points.push_back(clamped);
            }
            if (end_section != found_end && end_points.size() > 1) {
                end_points.pop_front();
                DPoint2 clamped;
                end_section->ClampPoint(end_points.front().x, end_points.front().y, clamped);
                end_points.push_front(clamped);
            }
        } else {
            ClearRoute();
            const DPoint2 sl = start_section->Frame_Of(s.x, s.y);
            const DPoint2 tl = start_section->Frame_Of(t.x, t.y);
            // On a shared section the route is just the crossroad ahead: going from y 10 to 40
            // gives forward_cross, from 40 to 10 back_cross. If there is none, the route stays
            // empty and the direct path below takes over.
            if (DCrossroad* c =
                    sl.y < tl.y ? start_section->forward_cross : start_section->back_cross)
                route.push_back(c);
        }
        if (route.empty()) {
            Clear();
            start_points.push_front(s_in);
            end_points.push_back(t_in);
            const float result = DirectPath(s_in, t_in, target_level, target_world);
            if (result >= 0) {
                // DirectPath has set ROUTE_LANES; the kind is put back to the one this builder
                // gives, with no crossroad to point at.
                route_kind = ROUTE_CROSSROADS;
                route_cursor = NONE;
            }
            return result;
        }
        // Drops the car's own position; it must happen before Finish, which sets start_cursor by
        // what is left.
        start_points.pop_front();
        Finish(ROUTE_CROSSROADS);
        return j.start_leg + j.end_leg + cost;
    } catch (const Pilot_Failure&) {
        Clear();
        return -1.0f;
    }
}

// Like RouteToPoint but planned over lanes, with mode 0 for the legs. The result is the lane cost
// alone, without the leg lengths.
float DPilot::RouteToPointOnLevel(const DPoint2& s_in, const DPoint2& t_in, int32_t target_level,
                                  AIWorldSmall* target_world) {
    Clear();
    active_route = &route;
    if (!world || !target_world)
        return -1.0f;
    DPoint2 s = s_in, t = t_in;
    Joined j;
    try {
        if (!Join_Network(s, t, target_level, target_world, 0, j))
            return j.direct;
        if (start_section == end_section) {
            // Both ends on one section need no lane route, so the lists are rebuilt from the
            // unmoved inputs for a direct path.
            Clear();
            start_points.push_front(s_in);
            end_points.push_back(t_in);
            return DirectPath(s_in, t_in, target_level, target_world);
        }
        const DPoint2 sl = start_section->Frame_Of(s.x, s.y);
        const DPoint2 tl = end_section->Frame_Of(t.x, t.y);
        const float cost = PlanLaneRoute(start_section, end_section, sl.x, sl.y, tl.x, tl.y);
        if (cost < 0)
            throw Pilot_Failure{};
        start_points.pop_front();
        Finish(ROUTE_LANES);
        return cost;
    } catch (const Pilot_Failure&) {
        Clear();
        return -1.0f;
    }
}

// The goal is a section and a selector, handed to the lane planner in place of the target's x,
// with y 0. On success p comes back in the start section's local frame, so the caller can't go on
// using it as a world position.
float DPilot::RouteToPlace(DPoint2& p, RoadSection* end, int32_t selector) {
    Clear();
    active_route = &route;
    if (!world || !end)
        return -1.0f;
    try {
        start_section = static_cast<RoadSection*>(FindSectionAt(p.x, p.y, level, 1, *world));
        end_section = end;
        start_points.push_front(p);
        int code = 2;
        if (!start_section &&
            ApproachLeg(p, level, start_points, start_section, world, true, code, 0) < 0)
            throw Pilot_Failure{};
        start_section->WorldToLocal(p);
        const float cost = PlanLaneRoute(start_section, end, p.x, p.y, float(selector), 0.0f);
        if (cost < 0)
            throw Pilot_Failure{};
        start_points.pop_front();
        Finish(ROUTE_LANES);
        return cost;
    } catch (const Pilot_Failure&) {
        Clear();
        return -1.0f;
    }
}

// Leaves a route of exactly one in-vertex, the state from which ExtendWander can grow it. As in
// RouteToPlace, p ends up in local coordinates.
bool DPilot::StartWander(DPoint2& p) {
    Clear();
    active_route = &route;
    if (!world)
        return false;
    end_section = nullptr;
    try {
        start_section = static_cast<RoadSection*>(FindSectionAt(p.x, p.y, level, 1, *world));
        start_points.push_front(p);
        int code = 2;
        if (!start_section &&
            ApproachLeg(p, level, start_points, start_section, world, true, code, 0) < 0)
            throw Pilot_Failure{};
        end_section = start_section;
        start_section->WorldToLocal(p);
        // p is local by now, so its x tells on which side of the road the car stands.
        DLaneGroup* g = Start_Group(start_section, p.x);
        if (!g || !g->in_vertex)
            throw Pilot_Failure{};
        route.push_back(g->in_vertex);
        start_points.pop_front();
        Finish(ROUTE_WANDER);
        return true;
    } catch (const Pilot_Failure&) {
        Clear();
        return false;
    }
}

// A weight of 0 can never win the draw in ExtendWander, so a section with an 'o' door at the asked
// end is not chosen at a junction.
float DPilot::WanderWeight(const DSection* section, bool end, const AIWorldSmall& on_world) {
    if (!section)
        return 100.0f;
    const DDoorNode* door = end ? section->GetFrontDoor(on_world) : section->GetBackDoor(on_world);
    return door && door->door_kind == 'o' ? 0.0f : 100.0f;
}

// Grows the route only when it is down to a single in-vertex. Nodes are added in pairs, out-vertex
// then in-vertex, so it ends on an in-vertex again. Growth runs along stretches without a choice
// and stops after the first branch taken.
void DPilot::ExtendWander() {
    if (!active_route || active_route->size() != 1 || !world)
        return;
    DGraphNode* head = active_route->front();
    if (!(head->flags & NODE_IN_VERTEX))
        return;
    auto* v = static_cast<DInGraphVertex*>(head);
    const AIWorldSmall* w = world;
    // The in-vertices reached by this growth: a chain of single co-edges or dead ends that comes
    // back to one of them (a ring road without branches) ends the growth after one lap.
    std::unordered_set<const DInGraphVertex*> reached{v};
    // The pair is added even if its in-vertex was seen before; false then tells the caller to
    // stop, with the lap closed.
    const auto append = [&](DLaneGroup* g) {
        active_route->push_back(g->out_vertex);
        active_route->push_back(g->in_vertex);
        v = g->in_vertex;
        return reached.insert(v).second;
    };
    for (;;) {
        if (v->co_edges.size() == 1) {
            DOutGraphVertex* x = v->co_edges[0]->out_vertex;
            // append and the next turn use the group and its in-vertex unchecked, so a gap ends
            // the growth here.
            if (!x || !x->group || !x->group->in_vertex)
                return;
            if (!append(x->group))
                return;
            continue;
        }
        if (v->co_edges.empty()) {
            // A dead end may go on through a portal with a partner.
            DLaneGroup* own = v->group;
            if (!own || !own->section)
                return;
            const DDoorNode* door =
                Is_Forward(own) ? own->section->GetFrontDoor(*w) : own->section->GetBackDoor(*w);
            if (!door || door->door_kind != 'o')
                return;
            const DPortal* q = static_cast<const DPortal*>(door)->partner;
            if (!q || !q->world || !q->section || !q->section->Is_Road())
                return;
            // Later door lookups must use the partner's world; the pilot's own world member stays
            // as it is.
            w = q->world;
            auto* s = static_cast<RoadSection*>(q->section);
            // Entering by the back door means driving the section forwards, by any other door
            // backwards.
            DLaneGroup* g =
                s->GetBackDoor(*w) == q ? s->forward_group.get() : s->backward_group.get();
            if (!g || !g->in_vertex || !g->out_vertex)
                return;
            if (!append(g))
                return;
            continue;
        }
        const size_t n = v->co_edges.size();
        const bool forward = Is_Forward(v->group);
        for (int attempt = 0; attempt < WANDER_ATTEMPTS; ++attempt) {
            // Scales a draw to an index: with 3 co-edges, 16384 gives 1.5 and so index 1. The
            // clamp below keeps i in range if the result reaches n.
            size_t i = size_t(float(Random_Int()) * float(n) / 32768.0f);
            if (i >= n)
                i = n - 1;
            DOutGraphVertex* x = v->co_edges[i]->out_vertex;
            // A co-edge back onto the same section would turn the car round, so the next one is
            // taken, wrapping from the last to the first.
            if (x && x->group && v->group && x->group->section == v->group->section) {
                i = i + 1 == n ? 0 : i + 1;
                x = v->co_edges[i]->out_vertex;
            }
            if (!x || !x->group || !x->group->in_vertex)
                continue;
            DLaneGroup* g = x->group;
            const float weight = WanderWeight(g->section, forward, *w);
            // The draw is scaled to about 0 to 100: 16384 gives roughly 50, which a weight of 100
            // beats and a weight of 0 does not.
            if (weight > float(Random_Int()) * 0.0030518509476f) {
                active_route->push_back(x);
                active_route->push_back(g->in_vertex);
                end_section = g->section;
                return;
            }
        }
        // No draw was accepted; what was added before this junction stays in the route.
        return;
    }
}
