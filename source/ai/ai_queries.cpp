// Nearest and random points, locating, occupancy, area collections and parked cars.
#include "ai/ai_queries.h"

#include "ai/ai_query_cells.h"
#include "ai/ai_universe.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "kernel/entity_view.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>

namespace {

// The cell of a point by the queries' conversion (no upper clamp); false outside the bounds.
bool Query_Cell(const AIWorldSmall& world, float x, float y, int32_t& column, int32_t& row) {
    return world.Raw_Cell(x, y, column, row);
}

// A world without a container counts as having no levels, so Ring_Search turns every level away
// and the Locate functions skip their loops and return 0.
int Level_Count(const AIWorldSmall& world) {
    return world.container ? int(world.container->levels.size()) : 0;
}

// The ring search (start cell, then square rings; the first ring with a candidate ends it).
// `scan` looks at one cell's candidates; `found` tells whether any was accepted so far.
template <class Scan, class Found>
void Ring_Search(const AIWorldSmall& world, float x, float y, int level, Scan scan, Found found) {
    // Leaving here, or below for a point outside the bounds, means scan is not called at all. The
    // caller's Best then stays empty, which is how the queries report that nothing was found.
    if (level < 0 || level >= Level_Count(world))
        return;
    int32_t cx, cy;
    if (!Query_Cell(world, x, y, cx, cy))
        return;
    const AIWorldLevel& grid = world.container->levels[size_t(level)];
    // Rings can reach cells that GetCell has no container for. Those are skipped here, so the scan
    // callbacks can use their cell without a test.
    const auto visit = [&](int32_t column, int32_t row) {
        if (const DGraphContainer* cell = world.GetCell(level, column, row))
            scan(*cell);
    };
    visit(cx, cy);
    // Left, down, right and up radii grow separately, because the start cell is seldom in the
    // middle of the grid. Each one stops at one more than the distance to its edge (el, ed, er,
    // eu), which marks that side as used up. With 4 columns and cx = 1, el is 1 and er is 2: after
    // the first ring the left side is done while the right side still has column 3 to visit.
    int32_t rl = 1, rd = 1, rr = 1, ru = 1;
    const int32_t el = cx, ed = cy, er = grid.cols - 1 - cx, eu = grid.rows - 1 - cy;
    for (;;) {
        // The bottom and top rows include the corners. Once a side is used up, c also takes the
        // value one column outside the grid, so visit is called with that column too and relies on
        // its null test.
        for (int32_t c = cx - rl; c <= cx + rr; ++c) {
            if (rd <= ed)
                visit(c, cy - rd);
            if (ru <= eu)
                visit(c, cy + ru);
        }
        // The side columns leave out the two corner rows, which the loop above has already
        // visited, so a ring does not scan a cell twice.
        for (int32_t r = cy - rd + 1; r <= cy + ru - 1; ++r) {
            if (rl <= el)
                visit(cx - rl, r);
            if (rr <= er)
                visit(cx + rr, r);
        }
        // The test comes after the ring, so the start cell and the first ring are both scanned
        // before the search can end. A section in a neighbouring cell can therefore beat one in
        // the start cell. The result is the nearest among the cells scanned so far, not among
        // those of the whole level.
        if (found())
            return;
        // Until all four sides are used up, at least one radius still grows on each pass, so the
        // loop ends even when nothing is ever accepted.
        if (rl > el && rd > ed && rr > er && ru > eu)
            return;
        if (rl <= el)
            ++rl;
        if (rd <= ed)
            ++rd;
        if (rr <= er)
            ++rr;
        if (ru <= eu)
            ++ru;
    }
}

// The candidate with the smallest measure (the first one taken; later ones only when strictly
// smaller), with what its measure gave.
template <class T> struct Best {
    T* element = nullptr;
    float measure = 0;
    DPoint2 point;
    int code = 0, side = 1;
    // Returns true only when the candidate was taken, so the caller knows when to store the point,
    // code or side that belongs to it. On a tie the earlier one stays: after 4.0, another 4.0 is
    // refused and 3.9 is taken. A section listed in several cells is thus harmless, since its
    // second offer has the same measure.
    bool Offer(T* candidate, float value) {
        if (element && !(value < measure))
            return false;
        element = candidate;
        measure = value;
        return true;
    }
};

// The section of a cell list nearest by ApproachPoint (mode, join); sections without a target
// (code 0) are not taken.
template <class T, class List>
Best<T> Nearest_By_Approach(const AIWorldSmall& world, float x, float y, int level, List list,
                            int mode, bool join) {
    Best<T> best;
    Ring_Search(
        world, x, y, level,
        [&](const DGraphContainer& cell) {
            for (T* element : list(cell)) {
                // Target and code are fresh for each element, so a section that reports no target
                // can't pass on the values of the one before it.
                DPoint2 target;
                int code = 0;
                const float d = element->ApproachPoint(x, y, mode, join, target, &code);
                if (code != 0 && best.Offer(element, d)) {
                    best.point = target;
                    best.code = code;
                }
            }
        },
        [&] { return best.element != nullptr; });
    return best;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Nearest and random points

RoadSection* FindClosestRoad(float x, float y, int level, int* side_sign,
                             const AIWorldSmall& world) {
    Best<RoadSection> best;
    Ring_Search(
        world, x, y, level,
        [&](const DGraphContainer& cell) {
            for (RoadSection* road : cell.roads) {
                // The side is kept per road and copied to best only when the offer is accepted.
                // Otherwise a farther road measured later would overwrite the winner's side.
                int side = 1;
                const float d = road->DistanceSq(x, y, &side);
                if (best.Offer(road, d))
                    best.side = side;
            }
        },
        [&] { return best.element != nullptr; });
    // With no road found, side_sign is left as the caller set it, so test the returned pointer
    // before using it.
    if (best.element && side_sign)
        *side_sign = best.side;
    return best.element;
}

// Only roads of kind 'p' are offered, so rings holding nothing but other roads don't end the
// search. It goes on widening, and scans the whole level when there is no such road.
RoadSection* FindClosestRoadTypeP(const DPoint2& point, int level, const AIWorldSmall& world) {
    Best<RoadSection> best;
    Ring_Search(
        world, point.x, point.y, level,
        [&](const DGraphContainer& cell) {
            for (RoadSection* road : cell.roads)
                if (road->kind == 'p')
                    best.Offer(road, road->DistanceSq(point.x, point.y, nullptr));
        },
        [&] { return best.element != nullptr; });
    return best.element;
}

WalkWay* FindClosestWalkWay(float x, float y, int level, const AIWorldSmall& world) {
    Best<WalkWay> best;
    Ring_Search(
        world, x, y, level,
        [&](const DGraphContainer& cell) {
            for (WalkWay* way : cell.walkways)
                best.Offer(way, way->DistanceSq(x, y, nullptr));
        },
        [&] { return best.element != nullptr; });
    return best.element;
}

// Returns the winner's nonzero ApproachPoint code, or 0 when no section gave a target. On 0
// neither section nor point is written. Both may be null if the caller doesn't need them.
int FindNearestRoad(float x, float y, int level, RoadSection** section, DPoint2* point, bool join,
                    int mode, const AIWorldSmall& world) {
    const Best<RoadSection> best = Nearest_By_Approach<RoadSection>(
        world, x, y, level, [](const DGraphContainer& c) -> const auto& { return c.roads; }, mode,
        join);
    if (!best.element)
        return 0;
    if (section)
        *section = best.element;
    if (point)
        *point = best.point;
    return best.code;
}

// Works like FindNearestRoad but with the mode fixed at 2, and it returns a plain 1 in place of
// the approach code.
int FindNearestWalkWay(float x, float y, int level, WalkWay** way, DPoint2* point, bool join,
                       const AIWorldSmall& world) {
    const Best<WalkWay> best = Nearest_By_Approach<WalkWay>(
        world, x, y, level, [](const DGraphContainer& c) -> const auto& { return c.walkways; }, 2,
        join);
    if (!best.element)
        return 0;
    if (way)
        *way = best.element;
    if (point)
        *point = best.point;
    return 1;
}

// Measures as FindClosestRoad does, but over a cell list that the caller has already gathered,
// with no ring order or level. The pointers in the list must not be null. On equal distances the
// road met first wins.
RoadSection* NearestRoadInCells(const std::vector<const DGraphContainer*>& cells,
                                const DPoint2& point, int* side_sign) {
    Best<RoadSection> best;
    for (const DGraphContainer* cell : cells)
        for (RoadSection* road : cell->roads) {
            int side = 1;
            const float d = road->DistanceSq(point.x, point.y, &side);
            if (best.Offer(road, d))
                best.side = side;
        }
    if (best.element && side_sign)
        *side_sign = best.side;
    return best.element;
}

namespace {

constexpr double RANDOM_ANGLE_UNIT = 0.00019175345567263243; // 2 pi / 32767
// The tries are limited because a ring may hold no usable section at all. The random point
// functions then return false instead of looping forever.
constexpr int RANDOM_POINT_TRIES = 201;

DPoint2 Random_Probe(const Vector3D& centre, float inner, float outer) {
    const double angle = double(Random_Int()) * RANDOM_ANGLE_UNIT;
    // The radius is drawn evenly between inner and outer, not evenly by area, so probes lie denser
    // towards the inside. With inner 20, outer 60 and a draw of 16384 the radius is 20 + 16384 *
    // 40 / 32768 = 40.
    const float radius = inner + float(Random_Int()) * (outer - inner) / 32768.0f;
    return {centre.x + radius * float(std::cos(angle)), centre.y + radius * float(std::sin(angle))};
}

// The centre of the outermost lane of the point's side and the heading of that side's
// traffic.
void Outer_Lane(const DSection& s, float across, float& lane_across, float& heading) {
    // Forward lanes lie at negative across and run along the section's direction; backward lanes
    // lie at positive across and run against it. With 2 forward lanes of width 3 the result is
    // (0.5 - 2) * 3 = -4.5, the middle of the lane from -6 to -3. An across of exactly 0 counts as
    // the backward side.
    if (across < 0) {
        lane_across = (0.5f - float(s.forward_lanes)) * s.lane_width;
        heading = std::atan2(s.direction.y, s.direction.x);
    } else {
        lane_across = (float(s.backward_lanes) - 0.5f) * s.lane_width;
        heading = std::atan2(-s.direction.y, -s.direction.x);
    }
}

// Keeps points 10 units clear of a crossroad where more than two roads meet. An open end, or a
// mere joint of two roads, needs no distance.
float Margin_At(const DCrossroad* crossroad) {
    return crossroad && crossroad->road_count > 2 ? 10.0f : 0.0f;
}

} // namespace

// Each try snaps a random probe to the nearest road on level 0, shifts it to the outermost lane
// and then finds the stretch of that lane which lies inside the ring. Point and heading are
// written only on success, so they keep their old values when false is returned.
bool RandomRoadPointInRing(const Vector3D& centre, Vector3D& point, float& heading, float inner,
                           float outer, float height_tolerance, const AIWorldSmall& world) {
    for (int attempt = 0; attempt < RANDOM_POINT_TRIES; ++attempt) {
        const DPoint2 probe = Random_Probe(centre, inner, outer);
        RoadSection* s = nullptr;
        DPoint2 p;
        if (!FindNearestRoad(probe.x, probe.y, 0, &s, &p, true, 0, world) || !s)
            continue;
        const float start_margin = Margin_At(s->back_cross),
                    end_margin = Margin_At(s->forward_cross);
        // The two margins would leave no usable stretch between them: a road of length 15 between
        // two larger crossroads would need 20.
        if (start_margin + end_margin > s->length)
            continue;
        const DPoint2 local = s->Frame_Of(p.x, p.y);
        float across = 0, h_angle = 0;
        Outer_Lane(*s, local.x, across, h_angle);
        const DPoint2 q = s->World_Of(across, local.y);
        const DPoint2 c(centre.x, centre.y);
        // This is the distance from the centre to the line of the lane, which holds because
        // direction is a unit vector. along_q is the signed distance along that line from the
        // point nearest the centre to q.
        const float h = std::fabs(Cross(c - q, s->direction));
        const float along_q = Dot(q - c, s->direction);
        // The line misses the outer circle. This test must stay ahead of the square root for
        // outer_chord, which would otherwise get a negative number.
        if (h > outer)
            continue;
        // These are half the lengths the circles cut from the lane's line; the inner one is 0 when
        // the line misses the inner circle. For h = 30, inner = 34 and outer = 50 they are 16 and
        // 40. With foot at 100 the lane is inside the ring from 116 to 140 and from 60 to 84.
        const float inner_chord = h < inner ? std::sqrt(inner * inner - h * h) : 0.0f;
        const float outer_chord = std::sqrt(outer * outer - h * h);
        const float foot = local.y - along_q;
        float along = 0;
        // The stretch beyond the foot is tried first, and the one before it only when the first
        // has no overlap with the road between its margins.
        if (!IntervalOverlap(start_margin, s->length - end_margin, foot + inner_chord,
                             foot + outer_chord, &along) &&
            !IntervalOverlap(start_margin, s->length - end_margin, foot - outer_chord,
                             foot - inner_chord, &along))
            continue;
        const float height = s->Height_At(along);
        // The ring is tested in the ground plane only, so a road passing far above or below the
        // centre has to be dropped here.
        if (std::fabs(height - centre.z) > height_tolerance)
            continue;
        const DPoint2 at = s->World_Of(across, along);
        point = Vector3D(at.x, at.y, height);
        heading = h_angle;
        return true;
    }
    return false;
}

// Works by tries like RandomRoadPointInRing, but keeps the place nearest the probe if it already
// lies in the ring and moves it along the walkway only if it does not.
bool RandomWalkWayPointInRing(const Vector3D& centre, Vector3D& point, float& heading, float inner,
                              float outer, float height_tolerance, const AIWorldSmall& world) {
    for (int attempt = 0; attempt < RANDOM_POINT_TRIES; ++attempt) {
        const DPoint2 probe = Random_Probe(centre, inner, outer);
        WalkWay* w = nullptr;
        DPoint2 p;
        if (!FindNearestWalkWay(probe.x, probe.y, 0, &w, &p, true, world) || !w)
            continue;
        const DPoint2 local = w->Frame_Of(p.x, p.y);
        float across = 0, h_angle = 0;
        Outer_Lane(*w, local.x, across, h_angle);
        const float length = w->length;
        float along = local.y;
        // Keeps the point 5 units away from an end with a door, or at the middle when the walkway
        // is too short for that. At the front door a length of 30 gives max(25, 15) = 25, and a
        // length of 8 gives max(3, 4) = 4.
        if (w->GetFrontDoor(world) && along > length - 5)
            along = std::max(length - 5, length / 2);
        else if (w->GetBackDoor(world) && along < 5)
            along = std::min(5.0f, length / 2);
        DPoint2 q = w->World_Of(across, along);
        const DPoint2 c(centre.x, centre.y);
        const float d2 = Length_Sq(q - c);
        if (!(inner * inner <= d2 && d2 < outer * outer)) {
            const float h = std::fabs(Cross(c - q, w->direction));
            const float s = Dot(q - c, w->direction);
            // Only walkways whose line clears the inner circle and still reaches the outer one are
            // moved along. The upper limit also keeps the square root below from getting a
            // negative number.
            if (h < inner || h > outer)
                continue;
            const float chord = std::sqrt(outer * outer - h * h);
            // along - s is the place on the line nearest the centre, so k and l are the two places
            // where the line meets the outer circle. With that place at 10, h = 30 and outer = 50,
            // the chord is 40 and k = 50, l = -30; a walkway of length 60 takes k.
            const float k = along - s + chord, l = along - s - chord;
            if (0 <= k && k <= length)
                along = k;
            else if (0 <= l && l <= length)
                along = l;
            else
                continue;
            q = w->World_Of(across, along);
        }
        const float height = w->Height_At(along);
        if (std::fabs(height - centre.z) > height_tolerance)
            continue;
        point = Vector3D(q.x, q.y, height);
        heading = h_angle;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Locating

namespace {

// Clears the visit marks a query set.
struct Marks {
    // The marks are bits in the shared sections and crossroads themselves, and these lists
    // remember which ones to clear. Clearing in the destructor covers the early returns of the
    // queries. Two Marks alive at the same time would see each other's bits and skip elements, so
    // queries using them must not be nested.
    std::vector<DSection*> sections;
    std::vector<DCrossroad*> crossroads;
    ~Marks() {
        for (DSection* s : sections)
            s->kind_flags &= uint16_t(~SECTION_VISITED);
        for (DCrossroad* c : crossroads)
            c->flags &= uint16_t(~NODE_VISITED);
    }
    bool Section(DSection* s) {
        if (s->kind_flags & SECTION_VISITED)
            return false;
        s->kind_flags |= SECTION_VISITED;
        sections.push_back(s);
        return true;
    }
    bool Crossroad(DCrossroad* c) {
        if (c->flags & NODE_VISITED)
            return false;
        c->flags |= NODE_VISITED;
        crossroads.push_back(c);
        return true;
    }
};

const DGraphContainer* Query_Cell_Of(const AIWorldSmall& world, float x, float y, int level) {
    int32_t column, row;
    if (!Query_Cell(world, x, y, column, row))
        return nullptr;
    return world.GetCell(level, column, row);
}

} // namespace

// Kind 1 searches roads and any other value searches walkways. Only the cell holding the point is
// looked at, and the first section in its list that contains the point is returned, without
// comparing it to the rest.
DSection* FindSectionAt(float x, float y, int level, int kind, const AIWorldSmall& world) {
    const DGraphContainer* cell = Query_Cell_Of(world, x, y, level);
    if (!cell)
        return nullptr;
    if (kind == 1) {
        for (RoadSection* road : cell->roads)
            if (road->Contains(x, y))
                return road;
    } else {
        for (WalkWay* way : cell->walkways)
            if (way->Contains(x, y))
                return way;
    }
    return nullptr;
}

bool PointOnRoadArea(float x, float y, int level, const AIWorldSmall& world) {
    const DGraphContainer* cell = Query_Cell_Of(world, x, y, level);
    if (!cell)
        return false;
    Marks marks;
    for (RoadSection* road : cell->roads) {
        if (road->Contains(x, y))
            return true;
        // Crossroads are reached through the roads of the cell. Several roads share one, so the
        // mark lets its outline be tested just once.
        for (DCrossroad* crossroad : {road->forward_cross, road->back_cross})
            if (crossroad && marks.Crossroad(crossroad) &&
                crossroad->Contains(crossroad->road_count, x, y))
                return true;
    }
    return false;
}

// Picks the closest road on each level and returns the level whose road scores lowest. Equal
// scores keep the lower level. The result is also 0 when no level has a road, so it is no proof
// that one was found.
int LocateOnRoad(const Vector3D& position, const AIWorldSmall& world) {
    int best_level = 0;
    bool found = false;
    float best_score = 0;
    for (int level = 0; level < Level_Count(world); ++level) {
        const RoadSection* s = FindClosestRoad(position.x, position.y, level, nullptr, world);
        if (!s)
            continue;
        DPoint2 p = s->Frame_Of(position.x, position.y);
        float along_over = 0, across_over = 0;
        // The along position is brought back onto the road before Height_At is asked for it, and
        // the distance cut off is kept for the score.
        if (p.y <= AI_EPSILON) {
            along_over = p.y;
            p.y = 0;
        } else if (p.y >= s->length + AI_EPSILON) {
            along_over = p.y - s->length;
            p.y = s->length;
        }
        const float negative = float(s->forward_lanes) * s->lane_width;
        const float positive = float(s->backward_lanes) * s->lane_width;
        if (p.x < -negative)
            across_over = p.x + negative;
        else if (p.x > positive)
            across_over = p.x - positive;
        const float dz = s->Height_At(p.y) - position.z;
        // Height weighs more than distance in the plane, so that stacked roads are told apart. A
        // height difference of 3 scores 12 + 9 = 21, more than being 4 units off to the side,
        // which scores 16. Being within the lanes adds nothing.
        const float score =
            4 * std::fabs(dz) + dz * dz + across_over * across_over + along_over * along_over;
        if (!found || score < best_score) {
            found = true;
            best_score = score;
            best_level = level;
        }
    }
    return best_level;
}

// Scores each level by the squared distance in space to its nearest walkway point, with no extra
// weight on height as LocateOnRoad has. The point is written only when a walkway was found; the
// level alone can't show that, since 0 is also the answer for none.
int LocateOnWalkWay(const Vector3D& position, const AIWorldSmall& world, Vector3D* point) {
    int best_level = 0;
    bool found = false;
    float best_score = 0;
    Vector3D best_point;
    for (int level = 0; level < Level_Count(world); ++level) {
        WalkWay* w = nullptr;
        DPoint2 p;
        if (!FindNearestWalkWay(position.x, position.y, level, &w, &p, true, world) || !w)
            continue;
        const float along = w->Frame_Of(p.x, p.y).y;
        const Vector3D at(p.x, p.y, w->Height_At(along));
        const Vector3D d = at - position;
        const float score = d.x * d.x + d.y * d.y + d.z * d.z;
        if (!found || score < best_score) {
            found = true;
            best_score = score;
            best_level = level;
            best_point = at;
        }
    }
    if (found && point)
        *point = best_point;
    return best_level;
}

namespace {

template <class List, class Test>
bool Segment_Hits(const DPoint2& a, const DPoint2& b, int level, const AIWorldSmall& world,
                  List list, Test test) {
    Marks marks;
    bool hit = false;
    // The callback returns false to end the walk along the segment and true to go on to the next
    // cell. A long section is listed in many of the cells crossed, and the mark keeps it from
    // being tested again in each.
    For_Cells_On_Segment(world, a, b, level, [&](const DGraphContainer& cell) {
        for (auto* section : list(cell))
            if (marks.Section(section) && test(*section)) {
                hit = true;
                return false;
            }
        return true;
    });
    return hit;
}

} // namespace

bool SegmentHitsRoads(const DPoint2& a, const DPoint2& b, int level, const AIWorldSmall& world) {
    return Segment_Hits(
        a, b, level, world, [](const DGraphContainer& c) -> const auto& { return c.roads; },
        [&](RoadSection& road) {
            if (road.IntersectOutline(a, b, nullptr, nullptr))
                return true;
            // The crossroads at both ends count as road surface too. They aren't marked, so one
            // shared by two roads may be tested twice, which costs time but doesn't change the
            // answer.
            for (const DCrossroad* crossroad : {road.forward_cross, road.back_cross})
                if (crossroad && crossroad->SegmentCrossesOutline(a, b))
                    return true;
            return false;
        });
}

bool SegmentHitsWalkWays(const DPoint2& a, const DPoint2& b, int level, const AIWorldSmall& world) {
    return Segment_Hits(
        a, b, level, world, [](const DGraphContainer& c) -> const auto& { return c.walkways; },
        [&](WalkWay& way) { return way.IntersectOutline(a, b, nullptr, nullptr); });
}

bool LaneOccupied(int lane, const RoadSection& section, float along, float window) {
    // Lanes are signed, and 0 is no lane. Lane 1 uses bit 16 and lane 16 bit 31; lane -1 uses bit
    // 15 and lane -16 bit 0. The range test below keeps the shift within the 32 bits of the mask,
    // and a lane outside it is reported as free.
    const int bit = lane > 0 ? 15 + lane : 16 + lane;
    if (lane == 0 || bit < 0 || bit > 31)
        return false;
    for (const DPoolNode* n = section.occupants.head; n; n = n->next) {
        const auto* user = static_cast<const DRoadUser*>(n->item);
        if (!(user->lanes & (uint32_t(1) << bit)))
            continue;
        const float centre = (user->rear + user->front) / 2;
        // Compares the distance of the middles with the sum of the half lengths. A user from 10 to
        // 14 has its middle at 12 and half length 2, so with a window of 10 a place at 18 is taken
        // (6 < 7) and one at 20 is free.
        if (std::fabs(centre - along) < std::fabs(user->rear - centre) + window / 2)
            return true;
    }
    return false;
}

// Squares store ids, not pointers, so an entity has to be looked up at each use. Callers must
// expect null.
ExecuteObject* Registered_Entity(uint32_t id) {
    Base_server* kernel = Current_Kernel();
    return kernel ? kernel->Find_Execute_By_ID(id) : nullptr;
}

bool Entity_Footprint(ExecuteObject* entity, DPoint2& centre, DPoint2& heading, float& across,
                      float& along) {
    if (!entity)
        return false;
    const AI_World_Hooks& hooks = AI_World_Services();
    // An installed hook replaces the whole calculation below, its result included.
    if (hooks.entity_footprint)
        return hooks.entity_footprint(entity, centre, heading, across, along);
    Model_Entity_class* model = Model_Entity_class::From_Execute(entity);
    if (!model)
        return false;
    const Model_Entity_Fields& f = model->fields;
    centre = DPoint2(f.position.x, f.position.y);
    // Takes the model's x axis seen from above. If it has no length in the plane, a fixed heading
    // is used so that the overlap test still gets a usable direction.
    heading = Unit(DPoint2(f.orientation.m[0][0], f.orientation.m[1][0]));
    if (heading.x == 0 && heading.y == 0)
        heading = DPoint2(1, 0);
    const CModel* m = f.model;
    // Bounds whose minimum exceeds their maximum are taken as unset, and the model's radius then
    // gives a square of twice its size. Without a model both extents are 0.
    if (m && m->bounds.min.x <= m->bounds.max.x) {
        along = m->bounds.max.x - m->bounds.min.x;
        across = m->bounds.max.y - m->bounds.min.y;
    } else {
        along = across = m ? 2 * m->radius : 0.0f;
    }
    return true;
}

namespace {

bool Overlaps_Entity(ExecuteObject* entity, const DPoint2& centre, float across_extent,
                     float along_extent, const DPoint2& direction) {
    DPoint2 c, u;
    float a = 0, b = 0;
    if (!Entity_Footprint(entity, c, u, a, b))
        return false;
    return BoxesOverlap(centre, across_extent, along_extent, direction, c, a, b, u);
}

bool Occupants_Overlap(const RoadSection& section, const DPoint2& centre, float across_extent,
                       float along_extent, const DPoint2& direction) {
    for (const DPoolNode* n = section.occupants.head; n; n = n->next)
        if (Overlaps_Entity(static_cast<const DRoadUser*>(n->item)->owner, centre, across_extent,
                            along_extent, direction))
            return true;
    return false;
}

} // namespace

// Tests the road's own users first, then those of the other roads at its two crossroads, since a
// vehicle there may reach into the box. Last come the cars and humans of the nearby squares, which
// also covers entities that aren't listed as road users.
bool BoxOccupied(const DPoint2& centre, float across_extent, float along_extent,
                 const DPoint2& direction, const RoadSection& section, int level,
                 AIWorldSmall& world) {
    if (Occupants_Overlap(section, centre, across_extent, along_extent, direction))
        return true;
    for (const DCrossroad* crossroad : {section.forward_cross, section.back_cross}) {
        if (!crossroad)
            continue;
        for (int i = 0; i < crossroad->road_count; ++i)
            if (crossroad->roads[i] != &section &&
                Occupants_Overlap(*crossroad->roads[i], centre, across_extent, along_extent,
                                  direction))
                return true;
    }
    // NextSquareNearPoint keeps its place in state between calls, so it must start at 0 and not be
    // changed in the loop.
    int state = 0;
    const float margin = std::max(across_extent, along_extent);
    while (DSquare* square = world.NextSquareNearPoint(centre.x, centre.y, margin, state, level)) {
        for (uint32_t id : square->cars)
            if (Overlaps_Entity(Registered_Entity(id), centre, across_extent, along_extent,
                                direction))
                return true;
        for (uint32_t id : square->humans)
            if (Overlaps_Entity(Registered_Entity(id), centre, across_extent, along_extent,
                                direction))
                return true;
    }
    return false;
}

// Clips the line that runs along the section at offset across to one cell of the level 0 grid, and
// gives the part inside as distances along the section. Start and end are meaningful only when
// true is returned.
bool CellSpanOnSection(const DSection& section, float across, int32_t cell, float& start,
                       float& end, const AIWorldSmall& world) {
    if (!world.container || world.container->levels.empty() || cell < 0)
        return false;
    const AIWorldData& d = *world.container;
    const int32_t cols = d.levels[0].cols;
    if (cols <= 0)
        return false;
    // Cells are numbered row by row: with 10 columns, cell 23 is column 3 of row 2.
    const int32_t column = cell % cols, row = cell / cols;
    const float size = d.square_size;
    // The cell is shrunk by 1 on each side, so a place found in the span keeps off the cell's
    // border.
    const float lo[2] = {d.min_x + size * float(column) + 1, d.min_y + size * float(row) + 1};
    const float hi[2] = {d.min_x + size * float(column + 1) - 1,
                         d.min_y + size * float(row + 1) - 1};
    const DPoint2 p0 = section.World_Of(across, 0), p1 = section.World_Of(across, section.length);
    const float origin[2] = {p0.x, p0.y}, delta[2] = {p1.x - p0.x, p1.y - p0.y};
    const float dir[2] = {section.direction.x, section.direction.y};
    float t0 = 0, t1 = 1;
    for (int axis = 0; axis < 2; ++axis) {
        // The line hardly moves on this axis, so dividing by delta could fail or give huge values.
        // It is enough to check that its start lies between the two borders.
        if (std::fabs(dir[axis]) <= 0.01f) {
            if (!(lo[axis] + 0.01f < origin[axis] && origin[axis] < hi[axis] - 0.01f))
                return false;
            continue;
        }
        float ta = (lo[axis] - origin[axis]) / delta[axis];
        float tb = (hi[axis] - origin[axis]) / delta[axis];
        // A section running towards smaller coordinates meets the high border first, so the two
        // have to be put in order before they narrow the range.
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    // t0 and t1 are fractions of the length: 0.2 and 0.5 on a section of 100 give 20 to 50. If the
    // line misses the cell, t1 does not exceed t0 and the result is false.
    start = section.length * t0;
    end = section.length * t1;
    return end > start;
}

// ---------------------------------------------------------------------------------------------
// Area collections

namespace {

// Fails for an id that is no longer registered and for an entity without a view. The entity may
// already be set when false is returned, so callers must go by the result.
bool Position_Of(uint32_t id, ExecuteObject*& entity, Vector3D& position) {
    entity = Registered_Entity(id);
    const Entity_View* view = entity ? entity->Get_Entity_View() : nullptr;
    if (!view)
        return false;
    position = view->Entity_Position();
    return true;
}

// Appends to out without clearing it. Squares on the rectangle's edge need a test for each entity,
// while those inside are taken whole. For columns 2 to 5 and rows 1 to 3, only columns 3 and 4 of
// row 2 are inside.
void Collect_In_Rect(AIWorldSmall& world, float x0, float y0, float x1, float y1,
                     std::vector<ExecuteObject*>& out, int level, bool cars) {
    if (!world.container)
        return;
    const AIWorldData& d = *world.container;
    x0 = std::clamp(x0, d.min_x, d.max_x);
    x1 = std::clamp(x1, d.min_x, d.max_x);
    y0 = std::clamp(y0, d.min_y, d.max_y);
    y1 = std::clamp(y1, d.min_y, d.max_y);
    int32_t c0, r0, c1, r1;
    world.PointToCell(x0, y0, c0, r0);
    world.PointToCell(x1, y1, c1, r1);
    const auto ids = [cars](const DSquare& s) -> const std::vector<uint32_t>& {
        return cars ? s.cars : s.humans;
    };
    // Border squares: every entity tested against all four bounds.
    const auto border = [&](int32_t column, int32_t row) {
        const DSquare* square = world.GetSquare(level, column, row);
        if (!square)
            return;
        for (uint32_t id : ids(*square)) {
            ExecuteObject* entity;
            Vector3D p;
            if (Position_Of(id, entity, p) && x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1)
                out.push_back(entity);
        }
    };
    for (int32_t c = c0; c <= c1; ++c)
        border(c, r0);
    // In a rectangle one row high the first loop has done everything; going over the same row
    // again would add its entities twice. The column test below does the same for a width of one.
    if (r1 != r0)
        for (int32_t c = c0; c <= c1; ++c)
            border(c, r1);
    for (int32_t r = r0 + 1; r < r1; ++r) {
        border(c0, r);
        if (c1 != c0)
            border(c1, r);
    }
    // No position is read here, so an entity is taken as long as its id is still registered, even
    // without a view.
    for (int32_t r = r0 + 1; r < r1; ++r)
        for (int32_t c = c0 + 1; c < c1; ++c)
            if (const DSquare* square = world.GetSquare(level, c, r))
                for (uint32_t id : ids(*square))
                    if (ExecuteObject* entity = Registered_Entity(id))
                        out.push_back(entity);
}

} // namespace

void AIWorldSmall::CollectHumansInRect(float x0, float y0, float x1, float y1,
                                       std::vector<ExecuteObject*>& out, int level) {
    Collect_In_Rect(*this, x0, y0, x1, y1, out, level, false);
}

void AIWorldSmall::CollectCarsInRect(float x0, float y0, float x1, float y1,
                                     std::vector<ExecuteObject*>& out, int level) {
    Collect_In_Rect(*this, x0, y0, x1, y1, out, level, true);
}

// Takes the squares touched by the box around the point and filters by mode alone. There is no
// distance test for each car, so cars beyond the radius can be included. Without the car_ai_mode
// hook nothing is collected.
void AIWorldSmall::CollectCarsInMode(float x, float y, float radius,
                                     std::vector<ExecuteObject*>& out, int level, int mode) {
    if (!container)
        return;
    const AIWorldData& d = *container;
    const auto car_mode = AI_Car_Services().car_ai_mode;
    const float lx = std::max(x - radius, d.min_x), ly = std::max(y - radius, d.min_y);
    const float hx = std::min(x + radius, d.max_x), hy = std::min(y + radius, d.max_y);
    int32_t c0, r0, c1, r1;
    PointToCell(lx, ly, c0, r0);
    PointToCell(hx, hy, c1, r1);
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c)
            if (const DSquare* square = GetSquare(level, c, r))
                for (uint32_t id : square->cars)
                    if (ExecuteObject* car = Registered_Entity(id))
                        if (car_mode && car_mode(car) == mode)
                            out.push_back(car);
}

// ---------------------------------------------------------------------------------------------
// Parked cars

AI_Car_Hooks& AI_Car_Services() {
    // One set of hooks, made on the first call and shared by all callers. The reference can be
    // written to, which is how hooks are installed; this code tests each hook for null before
    // calling it.
    static AI_Car_Hooks hooks;
    return hooks;
}

ExecuteObject* CreateCarAt(const void* car_type, Space_class* space, const Vector3D& point,
                           const Matrix3D& rotation, int level) {
    const auto create = AI_Car_Services().create_car_at;
    return create ? create(car_type, space, point, rotation, level) : nullptr;
}

namespace {
void Car_Measures(ExecuteObject* car, float& half_width, float& ground_offset) {
    // The defaults are set before the hook runs, so callers get usable numbers when none is
    // installed.
    half_width = 1.0f;
    ground_offset = 0.0f;
    if (const auto measures = AI_Car_Services().car_measures)
        measures(car, half_width, ground_offset);
}
} // namespace

// Makes up to 10 tries, each with a newly drawn side and place, to put a car at the outer edge of
// the road within the given cell. Null means that no try fitted or that the car could not be
// created.
ExecuteObject* PlaceParkedCar(RoadSection& s, const void* car_type, AIWorldSmall& world,
                              Space_class* space, int32_t cell) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const bool forward_side = Random_Int() / 16384 == 0;
        const int32_t lanes = forward_side ? s.forward_lanes : s.backward_lanes;
        // A side with fewer than three lanes gets no parked car, and the try is used up.
        if (lanes < 3)
            continue;
        const float w = s.lane_width;
        const float test =
            forward_side ? 1.5f - float(s.forward_lanes) * w : float(s.backward_lanes) * w - 1.5f;
        const int lane = forward_side ? -s.forward_lanes : s.backward_lanes;
        float from = 0, to = 0;
        if (!CellSpanOnSection(s, test, cell, from, to, world))
            continue;
        // Keeps 5 units clear of an end where other roads join. The span can become empty through
        // this, hence the test that follows.
        if (s.back_cross && s.back_cross->road_count > 1)
            from = std::max(from, 5.0f);
        if (s.forward_cross && s.forward_cross->road_count > 1)
            to = std::min(to, s.length - 5);
        if (from >= to)
            continue;
        const float along = from + float(Random_Int()) * (to - from) / 32767.0f;
        if (LaneOccupied(lane, s, along, 10))
            continue;
        const float height = s.Height_At(along);
        const float angle = forward_side ? Angle_Of(s.direction.y, s.direction.x)
                                         : Angle_Of(-s.direction.y, -s.direction.x);
        const DPoint2 at = s.World_Of(test, along);
        ExecuteObject* car = CreateCarAt(car_type, space, Vector3D(at.x, at.y, height + 0.5f),
                                         Matrix3D::Rotation_Z(angle), s.level);
        // A failed creation ends the search at once, unlike an unsuitable place, which only costs
        // a try.
        if (!car)
            return nullptr;
        float half_width, ground_offset;
        Car_Measures(car, half_width, ground_offset);
        // Now that the width is known, the car's side is lined up with the road's edge: half a
        // width of 0.9 in the example above gives 0.9 - 12 = -11.1.
        const float across = forward_side ? half_width - float(s.forward_lanes) * w
                                          : float(s.backward_lanes) * w - half_width;
        const DPoint2 final_at = s.World_Of(across, along);
        if (const auto park = AI_Car_Services().park_at_kerb)
            park(car, Vector3D(final_at.x, final_at.y, height - ground_offset), world, s.level);
        return car;
    }
    return nullptr;
}

ExecuteObject* PlaceCarInBox(ParkingSection& s, const void* car_type, AIWorldSmall& world,
                             Space_class* space) {
    if (!car_type)
        return nullptr;
    if (!space)
        space = GetSpaceOfAIWorld(&world);
    const int32_t n = s.box_count, total = s.Total_Boxes();
    // A section without boxes has no box to draw (the draw would divide by its count).
    if (!space || n <= 0 || total <= 0)
        return nullptr;
    // Scales the draw to a box number from 0 to total - 1; the 64-bit product can't overflow. With
    // boxes on both sides, the remainder is the place along the road and the quotient picks the
    // side: n = 6, total = 12 and k = 8 give box 2 on the positive side.
    const int32_t k = int32_t(int64_t(Random_Int()) * total / 32768);
    const int32_t b = k % n;
    const bool both = (s.box_sides & BOXES_LEFT) && (s.box_sides & BOXES_RIGHT);
    const int f = both ? (k < n ? -1 : 1) : ((s.box_sides & BOXES_LEFT) ? 1 : -1);
    const float lanes = float(f < 0 ? s.forward_lanes : s.backward_lanes) * s.lane_width;
    const float l = s.box_length, w = s.box_width;
    DPoint2 local;
    // Boxes begin where the lanes end. For square boxes with lanes = 6, l = 5, w = 2.5 and b = 2
    // the centre is 8.5 across and 6.25 along. Angled boxes use the factor for 45 degrees in both
    // directions.
    if (s.box_sides & BOXES_ANGLED)
        local = DPoint2(float(f) * (lanes + 0.70710677f * l), (l + w) * float(b) * 0.70710677f);
    else
        local = DPoint2(float(f) * (lanes + 0.5f * l), (float(b) + 0.5f) * w);
    const DPoint2 d = s.direction;
    // A quarter turn from the road's direction, opposite for the two sides: direction (0, 1) gives
    // (1, 0) for f = 1 and (-1, 0) for f = -1.
    const DPoint2 heading = f > 0 ? DPoint2(d.y, -d.x) : DPoint2(-d.y, d.x);
    const DPoint2 centre = s.World_Of(local.x, local.y);
    // One box is drawn per call. If it is taken the call just fails, and FillBoxes counts that as
    // one of its tries.
    if (BoxOccupied(centre, w, l, heading, s, s.level, world))
        return nullptr;
    const float height = s.Height_At(local.y);
    ExecuteObject* car = CreateCarAt(car_type, space, Vector3D(centre.x, centre.y, height + 0.5f),
                                     Matrix3D::Rotation_Z(Angle_Of(heading.y, heading.x)), s.level);
    if (!car)
        return nullptr;
    float half_width, ground_offset;
    Car_Measures(car, half_width, ground_offset);
    if (const auto idle = AI_Car_Services().idle_in_box)
        idle(car, height - ground_offset);
    return car;
}

// Returns the new running total, not the number added here. Placed and wanted are totals too, and
// capacity is the number of boxes in all the sections that share the demand. The end conditions
// come after the try, so every call makes at least one.
int FillBoxes(ParkingSection& s, int placed, int wanted, int capacity, AIWorldSmall& world,
              Space_class* space, const void* population, std::vector<ExecuteObject*>& created) {
    const int c = s.Total_Boxes();
    const auto choose = AI_Car_Services().choose_car;
    for (int i = 1;; ++i) {
        const void* type = choose ? choose(population, placed) : nullptr;
        if (type)
            if (ExecuteObject* car = PlaceCarInBox(s, type, world, space)) {
                created.push_back(car);
                ++placed;
            }
        if (placed == wanted)
            break;
        // Stops after tries worth 80 percent of the boxes, since free ones get harder to hit by
        // chance: with 10 boxes the eighth try is the last.
        if (float(i) >= 0.8f * float(c))
            break;
        // A cell without box capacity gives no share to wait for (the share divides by it).
        if (capacity <= 0 || float(c - i) / float(capacity) * float(wanted - placed) < 1.0f)
            break;
    }
    return placed;
}

int AIWorldSmall::FillParkingAreas(int count, int limit, const void* population,
                                   std::vector<ExecuteObject*>& created) {
    Space_class* space = GetSpaceOfAIWorld(this);
    if (!space || !container)
        return count;
    // The capacity of all levels has to be summed before the first section is filled, because
    // FillBoxes works out each section's share from it.
    int capacity = 0;
    for (const AIWorldLevel& level : container->levels)
        for (const auto& road : level.roads)
            if (road->kind == 'p')
                capacity += static_cast<const ParkingSection&>(*road).Total_Boxes();
    for (const AIWorldLevel& level : container->levels)
        for (const auto& road : level.roads)
            if (road->kind == 'p' && count != limit)
                count = FillBoxes(static_cast<ParkingSection&>(*road), count, limit, capacity,
                                  *this, space, population, created);
    return count;
}

// Fills parking behind doors first, then the boxes of this cell, and then, if moving is set, the
// edges of its other roads. Count is a running total that every stage raises towards limit, and it
// is returned unchanged when the world has no space or the cell doesn't exist.
int AIWorldSmall::PopulateCarsInSquare(int32_t square, int count, int limit, const void* population,
                                       bool moving) {
    Space_class* space = GetSpaceOfAIWorld(this);
    if (!space || !container || container->levels.empty())
        return count;
    const DGraphContainer* cell = GetCellByIndex(0, square);
    if (!cell)
        return count;
    // Needed only as the target of the fill calls; the list is dropped on return and the caller
    // learns just the count.
    std::vector<ExecuteObject*> created;
    // Doors into whole-location worlds whose ends lie in this cell.
    for (RoadSection* road : cell->roads)
        for (int end = 0; end < 2; ++end) {
            const DPoint2 at = end == 0 ? road->GetStart() : road->GetEnd();
            DDoorNode* door = end == 0 ? road->GetBackDoor(*this) : road->GetFrontDoor(*this);
            if (!door || door->door_kind != 'o')
                continue;
            int32_t column, row;
            PointToCell(at.x, at.y, column, row);
            const DPortal* partner = static_cast<DPortal*>(door)->partner;
            // A road can be listed in several cells. Comparing the cell of this very end with the
            // square makes one cell alone responsible for the world behind the door.
            if (column + row * container->levels[0].cols == square && partner && partner->world &&
                (partner->world->world_type & AI_WORLD_HAS_DEFAULT_SQUARE))
                count = partner->world->FillParkingAreas(count, limit, population, created);
            if (count >= limit)
                return count;
        }
    // The draw further down picks from this list and would index an empty one.
    if (cell->roads.empty())
        return count;
    // Here the share is taken over the cell's own parking sections, not over the whole level as in
    // FillParkingAreas.
    int capacity = 0;
    for (RoadSection* road : cell->roads)
        if (road->kind == 'p')
            capacity += static_cast<ParkingSection*>(road)->Total_Boxes();
    for (RoadSection* road : cell->roads)
        if (road->kind == 'p') {
            count = FillBoxes(*static_cast<ParkingSection*>(road), count, limit, capacity, *this,
                              space, population, created);
            if (count >= limit)
                return count;
        }
    if (!moving)
        return count;
    const auto choose = AI_Car_Services().choose_car;
    while (count < limit) {
        const void* type = choose ? choose(population, count) : nullptr;
        if (type) {
            bool placed = false;
            for (int attempt = 0; attempt < 10 && !placed; ++attempt) {
                // Scales the draw to an index below the number of roads. A parking section may be
                // drawn as well, and then uses up one of the 10 attempts.
                const size_t pick =
                    size_t(int64_t(Random_Int()) * int64_t(cell->roads.size()) / 32768);
                RoadSection* road = cell->roads[pick];
                if (road->kind == 'p')
                    continue;
                placed = PlaceParkedCar(*road, type, *this, space, square) != nullptr;
            }
            if (!placed)
                return count;
        }
        // Count also rises when no type was chosen, so the loop reaches limit even if choose gives
        // nothing. The returned value can therefore exceed the number of cars really made.
        ++count;
    }
    return count;
}
