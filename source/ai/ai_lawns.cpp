// Lawn and obstacle queries, and the lawn's exit and detour points.
#include "ai/ai_queries.h"

#include "ai/ai_query_cells.h"
#include <algorithm>
#include <cmath>

namespace {

// The visit marks of lawns: set while a query tests them, cleared when it ends. The list grows
// with the lawns a query meets (no fixed bound).
class Lawn_Marks {
  public:
    // Runs on every way out of a query, early returns included. A mark left behind would hide the
    // lawn from later queries.
    ~Lawn_Marks() { Clear(); }
    // Returns true once per lawn for as long as the mark stands. The mark sits on the lawn itself,
    // not in this object, so two queries alive at the same time hide lawns from each other. End
    // one before starting the next.
    bool Take(Gazoon* lawn) {
        if (lawn->flags & LAWN_VISITED)
            return false;
        lawn->flags |= LAWN_VISITED;
        marked.push_back(lawn);
        return true;
    }
    void Clear() {
        // Only lawns this object marked are reset, and their other flag bits stay as they are.
        for (Gazoon* lawn : marked)
            lawn->flags &= uint16_t(~LAWN_VISITED);
        marked.clear();
    }

  private:
    std::vector<Gazoon*> marked;
};

// Reads the container without a test, so callers run Usable first.
void Clamp_Into(const AIWorldSmall& world, DPoint2& p) {
    const AIWorldData& d = *world.container;
    p.x = std::clamp(p.x, d.min_x, d.max_x);
    p.y = std::clamp(p.y, d.min_y, d.max_y);
}

// The container is tested before its levels are read. Queries that fail this test give their
// "nothing found" answer instead of touching the world.
bool Usable(const AIWorldSmall& world, int level) {
    return world.container && level >= 0 && size_t(level) < world.container->levels.size();
}

// Lawns of the cells a segment passes, each once, in cell order and list order; visit (lawn)
// returns false to stop.
template <class Visit>
void Lawns_On_Segment(const AIWorldSmall& world, const DPoint2& a, const DPoint2& b, int level,
                      Lawn_Marks& marks, uint16_t skip, Visit visit) {
    // The order of the tests matters: a lawn dropped by its flags is never marked, and visit runs
    // only for a lawn that was just marked.
    For_Cells_On_Segment(world, a, b, level, [&](const DGraphContainer& cell) {
        for (Gazoon* lawn : cell.lawns)
            if (!(lawn->flags & skip) && marks.Take(lawn) && !visit(*lawn))
                return false;
        return true;
    });
}

// Lawns of every cell between the cells of two corners.
template <class Visit>
void Lawns_In_Rect(const AIWorldSmall& world, const DPoint2& lo, const DPoint2& hi, int level,
                   Lawn_Marks& marks, uint16_t skip, Visit visit) {
    int32_t c0, r0, c1, r1;
    // The corners may come in either order, since the loops below take the smaller and larger
    // index of each pair.
    world.PointToCell(lo.x, lo.y, c0, r0);
    world.PointToCell(hi.x, hi.y, c1, r1);
    for (int32_t r = std::min(r0, r1); r <= std::max(r0, r1); ++r)
        for (int32_t c = std::min(c0, c1); c <= std::max(c0, c1); ++c) {
            // A place with no cell is stepped over and the scan goes on, so a rectangle may reach
            // past the grid.
            const DGraphContainer* cell = world.GetCell(level, c, r);
            if (!cell)
                continue;
            for (Gazoon* lawn : cell->lawns) {
                if ((lawn->flags & skip) || !marks.Take(lawn))
                    continue;
                if (!visit(*lawn))
                    return;
            }
        }
}

// Lawns of the cells within the radius of a point.
template <class Visit>
void Lawns_Near(const AIWorldSmall& world, const DPoint2& p, float radius, int level,
                Lawn_Marks& marks, uint16_t skip, Visit visit) {
    // The cursor of the cell walk: NextCellNearPoint keeps its place in it between calls, so it
    // starts at 0 and is left alone in the loop.
    int state = 0;
    while (const DGraphContainer* cell = world.NextCellNearPoint(p.x, p.y, radius, state, level))
        for (Gazoon* lawn : cell->lawns) {
            if ((lawn->flags & skip) || !marks.Take(lawn))
                continue;
            if (!visit(*lawn))
                return;
        }
}

// Adds the visited bit to the caller's mask, so one flag test drops both the unwanted lawns and
// those already seen.
uint16_t Skip_Of(uint16_t mask) {
    return uint16_t(mask | LAWN_VISITED);
}

// Compares x and y separately, so this is a square around the point and not a circle. The bound is
// strict: a difference equal to it is not near.
bool Near(const DPoint2& a, const DPoint2& b, float within) {
    return std::fabs(a.x - b.x) < within && std::fabs(a.y - b.y) < within;
}

} // namespace

// Returns true when no lawn edge crosses the segment, and also when the world or level cannot be
// used. Both end points are clamped into the world in place, so the caller gets the moved points
// back.
bool TraceObstacles(DPoint2& a, DPoint2& b, int level, const AIWorldSmall& world) {
    if (!Usable(world, level))
        return true;
    Clamp_Into(world, a);
    Clamp_Into(world, b);
    Lawn_Marks marks;
    bool clear = true;
    Lawns_On_Segment(world, a, b, level, marks, LAWN_VISITED | LAWN_BLOCKER,
                     [&](const Gazoon& lawn) {
                         for (int i = 0; i < lawn.Knot_Count(); ++i)
                             if (SegmentsCross(a, b, lawn.Knot(i), lawn.Next_Knot(i))) {
                                 clear = false;
                                 return false;
                             }
                         return true;
                     });
    return clear;
}

// Returns the smallest hit fraction along a to b, or -1 for no hit. The fraction refers to the
// clamped segment, which is why a and b are handed back changed. Lawns flagged LAWN_BLOCKER count
// here, while TraceObstacles skips them.
float FirstObstacleHit(DPoint2& a, DPoint2& b, int level, const AIWorldSmall& world) {
    if (!Usable(world, level))
        return -1;
    Clamp_Into(world, a);
    Clamp_Into(world, b);
    Lawn_Marks marks;
    // A negative value doubles as "no hit yet", so the first hit is taken whatever its fraction.
    float best = -1;
    // No cell after the first in which a lawn was hit is looked at.
    For_Cells_On_Segment(world, a, b, level, [&](const DGraphContainer& cell) {
        for (Gazoon* lawn : cell.lawns) {
            if (!marks.Take(lawn))
                continue;
            for (int i = 0; i < lawn->Knot_Count(); ++i) {
                float t = -1;
                if (IntersectSegments(a, b, lawn->Knot(i), lawn->Next_Knot(i), nullptr, &t) &&
                    (best < 0 || t < best))
                    best = t;
            }
        }
        // Checked only after the whole cell is done: lawns are listed in no order of distance, so
        // a later one in the same cell may be hit sooner.
        return best < 0;
    });
    return best;
}

// Appends pairs of knot pointers, first and second knot of an edge, without emptying the list
// first. They point into the lawns, so they hold only while those knots stay where they are. The
// rectangle's corners are clamped and written back to the caller.
void CollectFacingEdges(const DPoint2& viewer, float& x0, float& y0, float& x1, float& y1,
                        int level, std::vector<const DPoint2*>& edges, const AIWorldSmall& world) {
    if (!Usable(world, level))
        return;
    DPoint2 lo(x0, y0), hi(x1, y1);
    Clamp_Into(world, lo);
    Clamp_Into(world, hi);
    x0 = lo.x, y0 = lo.y, x1 = hi.x, y1 = hi.y;
    Lawn_Marks marks;
    Lawns_In_Rect(world, lo, hi, level, marks, LAWN_VISITED | LAWN_BLOCKER, [&](Gazoon& lawn) {
        const int n = lawn.Knot_Count();
        // The closing edge first, then the others in order.
        for (int k = 0; k < n; ++k) {
            // With four knots the edges come in the order 3, 0, 1, 2.
            const int i = k == 0 ? n - 1 : k - 1;
            const DPoint2& p = lawn.Knot(i);
            const DPoint2& q = lawn.Next_Knot(i);
            // Compares the edge's bounding box with the rectangle, touching included. A slanted
            // edge can pass this test without entering the rectangle itself.
            const bool overlaps = std::min(p.x, q.x) <= std::max(lo.x, hi.x) &&
                                  std::max(p.x, q.x) >= std::min(lo.x, hi.x) &&
                                  std::min(p.y, q.y) <= std::max(lo.y, hi.y) &&
                                  std::max(p.y, q.y) >= std::min(lo.y, hi.y);
            // The sign tells the side of the edge the viewer is on. For p (0,0) and q (10,0), a
            // viewer at (5,3) gives -30 and the edge is taken; at (5,-3) it gives 30 and is not. A
            // viewer in line with the edge gives 0 and is not taken either.
            if (overlaps && (q.y - p.y) * (viewer.x - p.x) - (q.x - p.x) * (viewer.y - p.y) < 0) {
                edges.push_back(&p);
                edges.push_back(&q);
            }
        }
        return true;
    });
}

namespace {

// Counts the edges met going from the point towards larger y; an odd count means inside. In the
// square (0,0), (4,0), (4,4), (0,4) the point (2,1) meets only the edge at y 4, so it is held.
bool Lawn_Holds(const Gazoon& lawn, float x, float y) {
    int above = 0;
    for (int i = 0; i < lawn.Knot_Count(); ++i) {
        const DPoint2& p = lawn.Knot(i);
        const DPoint2& q = lawn.Next_Knot(i);
        // The first knot's x included, the second's excluded: a vertical edge never counts.
        const bool in_range = p.x <= q.x ? (p.x <= x && x < q.x) : (q.x < x && x <= p.x);
        if (!in_range)
            continue;
        // The division cannot be by zero, because an edge with equal x values has already failed
        // the range test.
        const float at = p.y + (x - p.x) * (q.y - p.y) / (q.x - p.x);
        if (at >= y)
            ++above;
    }
    return (above % 2) == 1;
}

} // namespace

// Returns the first lawn found to hold the point, so where lawns overlap the cell and list order
// decides. Lawns with a flag from mask are passed over.
Gazoon* LawnContaining(float x, float y, int level, uint16_t mask, const AIWorldSmall& world) {
    if (!Usable(world, level))
        return nullptr;
    int32_t column, row;
    world.PointToCell(x, y, column, row);
    // A point whose own cell does not exist is in no lawn. Further along the column a missing cell
    // is merely skipped.
    if (!world.GetCell(level, column, row))
        return nullptr;
    Lawn_Marks marks;
    // Goes through one column from the point's row to row 0. A lawn listed in several of these
    // cells is tested once, thanks to the marks.
    for (int32_t r = row; r >= 0; --r) {
        const DGraphContainer* cell = world.GetCell(level, column, r);
        if (!cell)
            continue;
        for (Gazoon* lawn : cell->lawns) {
            if ((lawn->flags & Skip_Of(mask)) || !marks.Take(lawn))
                continue;
            if (Lawn_Holds(*lawn, x, y))
                return lawn;
        }
    }
    return nullptr;
}

// Measures against edges only, so a point deep inside a lawn, further than radius from its edges,
// finds nothing. The result is the first lawn met in cell order, not the nearest.
Gazoon* LawnNearPoint(const DPoint2& point, float radius, int level, uint16_t mask,
                      const AIWorldSmall& world) {
    if (!Usable(world, level))
        return nullptr;
    Lawn_Marks marks;
    Gazoon* found = nullptr;
    Lawns_Near(world, point, radius, level, marks, Skip_Of(mask), [&](Gazoon& lawn) {
        for (int i = 0; i < lawn.Knot_Count(); ++i)
            if (PointNearSegment(point, lawn.Knot(i), lawn.Next_Knot(i), radius)) {
                found = &lawn;
                return false;
            }
        return true;
    });
    return found;
}

// Adds up a push from each edge closer than radius, over the lawns of the nearby cells, so at a
// corner two edges can both contribute. The result says whether an edge pushed, not whether the
// sum differs from zero.
bool LawnPush(const DPoint2& p, float radius, int level, DPoint2& push, uint16_t mask,
              const AIWorldSmall& world) {
    push = DPoint2(0, 0);
    if (!Usable(world, level))
        return false;
    Lawn_Marks marks;
    bool any = false;
    Lawns_Near(world, p, radius, level, marks, Skip_Of(mask), [&](Gazoon& lawn) {
        for (int i = 0; i < lawn.Knot_Count(); ++i) {
            const DPoint2& a = lawn.Knot(i);
            const DPoint2& b = lawn.Next_Knot(i);
            if (Length_Sq(b - a) <= 1e-12f)
                continue; // a point pushes nothing
            // Keeps points on the side the push will point to, and those exactly in line with the
            // edge. For a (0,0) and b (10,0), p (5,3) gives 30 and stays, while (5,-3) gives -30
            // and is skipped.
            if ((p.y - a.y) * (b.x - a.x) + (p.x - a.x) * (a.y - b.y) < 0)
                continue;
            const float d2 = SegmentDistanceSq(p, a, b);
            if (!(d2 < radius * radius))
                continue;
            // The edge turned by a quarter, pointing to the side kept above. With radius 5 and p 3
            // away from the edge, the push is 5 - 3 + 0.5 = 2.5, which leaves p 5.5 away. The
            // extra 0.5 puts it past the strict distance test, so the same edge does not push
            // again.
            const DPoint2 n = Unit(DPoint2(a.y - b.y, b.x - a.x));
            push = push + n * (radius - std::sqrt(d2) + 0.5f);
            any = true;
        }
        return true;
    });
    return any;
}

// Returns true once no edge pushes the point any more. After a false return the point may already
// have been moved.
bool PushPointOffLawns(DPoint2& point, int level, float radius, uint16_t mask,
                       const AIWorldSmall& world) {
    if (!Usable(world, level))
        return true;
    // Comes before the pushes because LawnPush sees only edges within radius and would miss a
    // point deep inside a lawn.
    if (const Gazoon* lawn = LawnContaining(point.x, point.y, level, mask, world)) {
        const DPoint2 exit = lawn->FindExitPoint(point, radius, world, mask);
        // FindExitPoint reports failure with an x left of the world's minimum. The point is then
        // left as it was.
        if (exit.x < world.container->min_x)
            return false;
        point = exit;
    }
    // Repeated because a push away from one lawn can bring the point close to another.
    for (int i = 0; i < 5; ++i) {
        DPoint2 push;
        if (!LawnPush(point, radius, level, push, mask, world))
            return true;
        // The fifth round only tests the result of the fourth push, so the point is never moved
        // without being tested afterwards.
        if (i < 4)
            point = point + push;
    }
    return false;
}

// Reports a lawn only if one of its edges crosses a side of the quad. A lawn wholly inside the
// quad, or wholly around it, is not reported. The corners must be given in ring order, since sides
// join neighbours and d joins back to a.
Gazoon* FirstLawnCrossingQuad(const DPoint2& a, const DPoint2& b, const DPoint2& c,
                              const DPoint2& d, int level, uint16_t mask,
                              const AIWorldSmall& world) {
    if (!Usable(world, level))
        return nullptr;
    // The bounding box picks the cells to look at; the crossing test below uses the real sides.
    const DPoint2 lo(std::min({a.x, b.x, c.x, d.x}), std::min({a.y, b.y, c.y, d.y}));
    const DPoint2 hi(std::max({a.x, b.x, c.x, d.x}), std::max({a.y, b.y, c.y, d.y}));
    const DPoint2 sides[4][2] = {{a, b}, {b, c}, {c, d}, {d, a}};
    Lawn_Marks marks;
    Gazoon* found = nullptr;
    Lawns_In_Rect(world, lo, hi, level, marks, Skip_Of(mask), [&](Gazoon& lawn) {
        for (int i = 0; i < lawn.Knot_Count(); ++i)
            for (const auto& side : sides)
                if (SegmentsCross(side[0], side[1], lawn.Knot(i), lawn.Next_Knot(i))) {
                    found = &lawn;
                    return false;
                }
        return true;
    });
    return found;
}

// True when the move from a to b goes against the edge from the side LawnPush pushes towards. For
// the edge (0,0) to (10,0), moving from (5,3) to (5,0) gives -30, so true; coming from (5,-3)
// gives 30, so false. A parallel move, or a lawn with a flag from mask, gives false.
bool EdgeTurnsAway(const Gazoon& lawn, int edge, const DPoint2& a, const DPoint2& b,
                   uint16_t mask) {
    if (lawn.flags & mask)
        return false;
    const DPoint2& p = lawn.Knot(edge);
    const DPoint2& q = lawn.Next_Knot(edge);
    return (a.y - b.y) * (p.x - q.x) - (a.x - b.x) * (p.y - q.y) < 0;
}

// ---------------------------------------------------------------------------------------------
// CorridorObstacle

namespace {

// The knot inside the corridor that comes first. along is its distance from the start line, and
// tie is the same distance for the other knot of the chosen edge, which settles equal values.
struct Intrusion {
    bool found = false;
    const Gazoon* lawn = nullptr;
    int knot = 0, edge = 0;
    float along = 0, tie = 0;
};
// The earliest place where a lawn edge cuts a corridor side. side is 1 for left and -1 for right,
// and fraction runs from 0 at the start of that side to 1 at its end.
struct Crossing {
    bool found = false;
    const Gazoon* lawn = nullptr;
    int edge = 0, side = 0;
    float fraction = 0;
    DPoint2 point, side_start, side_end;
};

int Previous(const Gazoon& lawn, int i) {
    return i == 0 ? lawn.Knot_Count() - 1 : i - 1;
}
int Next(const Gazoon& lawn, int i) {
    return i + 1 == lawn.Knot_Count() ? 0 : i + 1;
}

} // namespace

// Looks for the first lawn in a strip around s to e. Without near_edges it merely answers whether
// something blocks and stops at the first find. far_edges is emptied in either case but filled
// only along with near_edges.
Corridor_Result CorridorObstacle(const Gazoon* ignore, const DPoint2& s, const DPoint2& e,
                                 int level, float left_width, float right_width,
                                 std::vector<int>* near_edges, std::vector<int>* far_edges,
                                 uint16_t mask, const AIWorldSmall& world) {
    Corridor_Result result;
    if (near_edges)
        near_edges->clear();
    if (far_edges)
        far_edges->clear();
    if (!Usable(world, level))
        return result;
    const DPoint2 u = Unit(e - s);
    // Points to the left of the walk: heading (1,0) gives (0,1).
    const DPoint2 n(-u.y, u.x);
    DPoint2 left_start = s + n * left_width, left_end = e + n * left_width;
    DPoint2 right_start = s - n * right_width, right_end = e - n * right_width;
    Clamp_Into(world, left_start);
    Clamp_Into(world, left_end);
    Clamp_Into(world, right_start);
    Clamp_Into(world, right_end);
    // Length and width are measured after clamping, since a corridor at the world's border may
    // have become shorter or narrower than asked.
    const float corridor_length = std::sqrt(Length_Sq(left_end - left_start));
    const float width = std::sqrt(Length_Sq(right_start - left_start));
    const uint16_t skip = Skip_Of(mask);
    const auto usable = [ignore](const Gazoon& lawn) { return &lawn != ignore; };

    // 1. The start line.
    {
        // This block ends the marks' life before the sides are searched. Lawns still marked would
        // be skipped there.
        Lawn_Marks marks;
        bool cut = false;
        Lawns_On_Segment(
            world, left_start, right_start, level, marks, skip, [&](const Gazoon& lawn) {
                if (!usable(lawn))
                    return true;
                for (int i = 0; i < lawn.Knot_Count(); ++i)
                    if (SegmentsCross(left_start, right_start, lawn.Knot(i), lawn.Next_Knot(i))) {
                        cut = true;
                        return false;
                    }
                return true;
            });
        if (cut) {
            result.status = Corridor_Status::Blocked_At_Start;
            // An x left of the world's minimum says that there is no hit point, as in
            // FindExitPoint.
            result.hit = DPoint2(world.container->min_x - 1, result.hit.y);
            return result;
        }
    }

    // 2. The two sides.
    Intrusion intrusion;
    Crossing crossing;
    bool quick = false; // without edge lists the first find ends the search
    for (int pass = 0; pass < 2 && !quick; ++pass) {
        const bool left = pass == 0;
        const DPoint2 a = left ? left_start : right_start, b = left ? left_end : right_end;
        bool side_crossed = false;
        // Fresh marks for each side, so the right side meets again the lawns that the left side
        // has already visited.
        Lawn_Marks marks;
        // The rest of a side's cells are not looked at once the side crossed a lawn.
        For_Cells_On_Segment(world, a, b, level, [&](const DGraphContainer& cell) {
            for (Gazoon* lawn_p : cell.lawns) {
                const Gazoon& lawn = *lawn_p;
                if ((lawn.flags & skip) || !usable(lawn) || !marks.Take(lawn_p))
                    continue;
                for (int k = 0; k < lawn.Knot_Count(); ++k) {
                    const DPoint2& p = lawn.Knot(k);
                    const DPoint2& q = lawn.Next_Knot(k);
                    // Knots inside the corridor are looked for on the left pass alone; the right
                    // pass finds only crossings.
                    if (left && ProjectsWithinBoth(p, left_start, left_end, left_start, right_start,
                                                   corridor_length, width)) {
                        const float along = Dot(p - left_start, u);
                        const DPoint2& prev = lawn.Knot(Previous(lawn, k));
                        const DPoint2& next = lawn.Knot(Next(lawn, k));
                        // Picks, of the two edges meeting at this knot, the one whose other knot
                        // is less far along the corridor. With the previous knot at 2 and the next
                        // at 6, turn is 4, so the edge from the previous knot is chosen and tie
                        // becomes 2. When both are equally far, the direction of edge k across the
                        // corridor decides.
                        const float turn = Dot(next - prev, u);
                        int edge;
                        float tie;
                        if (turn >= 0) {
                            edge = Previous(lawn, k);
                            tie = Dot(prev - left_start, u);
                            if (turn == 0 && Cross(u, q - p) < 0) {
                                edge = k;
                                tie = Dot(next - left_start, u);
                            }
                        } else {
                            edge = k;
                            tie = Dot(next - left_start, u);
                        }
                        if (!intrusion.found || along < intrusion.along ||
                            (along == intrusion.along && tie < intrusion.tie))
                            intrusion = {true, &lawn, k, edge, along, tie};
                        if (!near_edges) {
                            quick = true;
                            result.lawn = lawn_p;
                            break;
                        }
                    }
                    DPoint2 x;
                    float t = -1;
                    // A cut at either end of the edge is not counted as a crossing.
                    if (IntersectSegments(a, b, p, q, &x, &t) && !Near(x, p, AI_EPSILON) &&
                        !Near(x, q, AI_EPSILON)) {
                        side_crossed = true;
                        // The crossing is kept over both passes, so the right side replaces the
                        // left one's only with a smaller fraction, or an equal one whose edge runs
                        // to the left of the walk.
                        const bool replaces = !crossing.found || t < crossing.fraction ||
                                              (t == crossing.fraction && Cross(u, q - p) > 0);
                        if (replaces)
                            crossing = {true, &lawn, k, left ? 1 : -1, t, x, a, b};
                        if (!near_edges) {
                            quick = true;
                            result.lawn = lawn_p;
                            break;
                        }
                    }
                }
                if (quick)
                    return false;
            }
            return !side_crossed;
        });
    }
    if (quick) {
        // A quick find fills in just the status and the lawn; hit, side and corridor_start keep
        // their defaults.
        result.status = Corridor_Status::Blocked;
        return result;
    }

    // 3. The choice.
    const bool crossing_wins =
        crossing.found &&
        (!intrusion.found || intrusion.lawn == crossing.lawn ||
         (corridor_length > 0 && intrusion.along / corridor_length >= crossing.fraction));
    int winner_edge = 0;
    DPoint2 line_end;
    // On the same lawn the crossing always beats the knot. On different lawns the earlier one
    // wins: a knot 30 along a corridor of 100 stands at 0.3, so a crossing at 0.25 is chosen and
    // one at 0.4 is not.
    if (crossing_wins) {
        result.lawn = const_cast<Gazoon*>(crossing.lawn);
        result.hit = crossing.point;
        result.corridor_start = crossing.side_start;
        result.side = crossing.side;
        winner_edge = crossing.edge;
        line_end = crossing.side_end;
    } else if (intrusion.found) {
        result.lawn = const_cast<Gazoon*>(intrusion.lawn);
        result.hit = intrusion.lawn->Knot(intrusion.knot);
        // A knot lies on neither side line, so the line for step 4 runs from s to the knot and
        // side keeps its default.
        result.corridor_start = s;
        winner_edge = intrusion.edge;
        line_end = result.hit;
    } else {
        return result;
    }
    result.status = Corridor_Status::Blocked;

    // 4. The edges to pass.
    if (near_edges) {
        const Gazoon& lawn = *result.lawn;
        // The edge that was hit comes first in the list. The others follow by falling edge number,
        // not by distance.
        near_edges->push_back(winner_edge);
        const auto listed = [](const std::vector<int>* list, int edge) {
            return list && std::find(list->begin(), list->end(), edge) != list->end();
        };
        for (int i = lawn.Knot_Count() - 1; i >= 0; --i) {
            if (i == winner_edge)
                continue;
            DPoint2 x;
            float t = -1;
            if (!IntersectLineSegment(result.corridor_start, line_end, lawn.Knot(i),
                                      lawn.Next_Knot(i), &x, &t))
                continue;
            // Drops edges met at the start of the line or behind it.
            if (t <= 0.0001f)
                continue;
            // Splits the edges at the hit point: one met at 0.6 is near, one at 1.4 lies beyond it
            // and is far. The small margin keeps an edge met at the hit point itself among the
            // near ones.
            const bool to_near = t < 1.001f;
            if (!to_near && !far_edges)
                continue;
            // Met at a knot it shares with an edge listed already: that edge stands for it.
            const int before = Previous(lawn, i), after = Next(lawn, i);
            const bool at_first = Near(x, lawn.Knot(i), AI_EPSILON);
            const bool at_second = Near(x, lawn.Next_Knot(i), AI_EPSILON);
            // A near edge is compared with the near list alone, a far edge with both lists. A line
            // through a knot meets two edges there, and code that counts crossings, as DetourPoint
            // does with its entry edges, would otherwise count that knot twice.
            const auto shared_listed = [&](int other) {
                return listed(near_edges, other) || (!to_near && listed(far_edges, other));
            };
            if ((at_first && shared_listed(before)) || (at_second && shared_listed(after)))
                continue;
            (to_near ? near_edges : far_edges)->push_back(i);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Gazoon's exit and detour points

DPoint2 Gazoon::FindExitPoint(const DPoint2& p, float r, const AIWorldSmall& instance,
                              uint16_t mask) const {
    struct Candidate {
        DPoint2 c;
        float d2;
    };
    // Holds for each edge its point nearest to p, provided the way there does not go against the
    // edge as EdgeTurnsAway defines it.
    std::vector<Candidate> candidates;
    for (int i = Knot_Count() - 1; i >= 0; --i) {
        const DPoint2& a = Knot(i);
        const DPoint2& b = Next_Knot(i);
        DPoint2 c;
        if (Dot(p - a, b - a) < 0)
            c = a;
        else if (Dot(p - b, a - b) < 0)
            c = b;
        else {
            const DPoint2 v = b - a;
            const float vv = Length_Sq(v);
            // An edge of zero length passes both end tests above and arrives here, where the guard
            // avoids dividing by zero.
            c = vv > 0 ? a + v * (Dot(p - a, v) / vv) : a;
        }
        if (!EdgeTurnsAway(*this, i, p, c, mask))
            candidates.push_back({c, Length_Sq(c - p)});
    }
    // Distances are tried in strictly rising order, which makes the loop end. Starting from 0
    // leaves out a candidate at p itself, which would give no direction to leave by. Of several at
    // the same distance only the first listed is tried.
    float taken = 0;
    for (;;) {
        const Candidate* next = nullptr;
        for (const Candidate& c : candidates)
            if (c.d2 > taken && (!next || c.d2 < next->d2))
                next = &c;
        if (!next)
            break;
        taken = next->d2;
        const DPoint2 n = Unit(next->c - p);
        // The goal lies beyond the edge on the line from p. With r 10 it is 10.5 past the edge, so
        // the near side of the square tested below still lies 0.5 outside.
        const DPoint2 g = next->c + n * (r + 0.5f);
        const DPoint2 m(n.y, -n.x);
        // A square of side 2r around the goal, its corners in the ring order that
        // FirstLawnCrossingQuad needs.
        const DPoint2 corners[4] = {g + (n + m) * r, g + (n - m) * r,
                                    g + (DPoint2(0, 0) - n - m) * r, g + (m - n) * r};
        if (!FirstLawnCrossingQuad(corners[0], corners[1], corners[2], corners[3], level, mask,
                                   instance))
            return g;
    }
    // No candidate had room. The returned point lies outside the world, which callers recognise by
    // its x.
    const AIWorldData* d = instance.container;
    return d ? DPoint2(d->min_x - 1, d->min_y - 1) : DPoint2(-1, -1);
}

// Finds a point to walk to from p so that the path passes the lawn on the given side. It gives
// back p itself when there is no entry edge or no knot.
DPoint2 Gazoon::DetourPoint(const DPoint2& p, const DPoint2& t, const DPoint2& a, const DPoint2& b,
                            const std::vector<int>& entry_edges, const std::vector<int>& exit_edges,
                            int side, float radius, float step) const {
    const int count = Knot_Count();
    if (entry_edges.empty() || count == 0)
        return p;
    const DPoint2 d = Unit(t - p);
    const DPoint2 normal(-d.y, d.x);
    const float rr = side == 1 ? 1.7f * radius : -1.7f * radius;
    // The offset from p to where a line from x touches the circle of radius 1.7 * radius around p.
    // With radius 10 and x 34 away, rr is 17 and j 0.5, so it goes 8.5 towards x and about 14.7 to
    // the left for side 1, to the right otherwise. For x inside the circle the clamp keeps the
    // root real and the offset points straight at x.
    const auto clearance = [&](const DPoint2& x) {
        const DPoint2 u = Unit(x - p);
        const float dist = std::sqrt(Length_Sq(x - p));
        const float j = dist > 0 ? std::clamp(rr / dist, -1.0f, 1.0f) : (rr < 0 ? -1.0f : 1.0f);
        const float sn = std::sqrt(1 - j * j);
        return (u * j + DPoint2(-u.y, u.x) * sn) * rr;
    };
    // True when x lies about on that circle. The touching line then has no length and gives no
    // direction, so such knots are answered by a sidestep instead of a rating.
    const auto touches = [&](const DPoint2& x) { return Near(p + clearance(x), x, 0.05f); };
    const auto sidestep = [&](const DPoint2& x, float length) {
        const DPoint2 u = Unit(x - p);
        const DPoint2 side_normal = side == 1 ? DPoint2(u.y, -u.x) : DPoint2(-u.y, u.x);
        return p + side_normal * length;
    };
    struct Rating {
        float sine = 0, cosine = 0;
    };
    // Rates the direction of the touching line to x against the direct way to t. A positive sine
    // is a turn to the right for side 1 and to the left otherwise.
    const auto rate = [&](const DPoint2& x) {
        const DPoint2 e = Unit(x - (p + clearance(x)));
        Rating r;
        r.sine = side == 1 ? -Dot(e, normal) : Dot(e, normal);
        r.cosine = Dot(e, d);
        // Rounding noise is set to exactly 0, so that a direction almost straight ahead does not
        // count as a turn when the signs are compared.
        if (std::fabs(r.sine) < 1e-6f)
            r.sine = 0;
        if (std::fabs(r.cosine) < 1e-6f)
            r.cosine = 0;
        return r;
    };
    // Wraps the index both ways: with five knots, 5 gives knot 0 and -1 gives knot 4.
    const auto knot = [&](int i) -> const DPoint2& { return Knot(((i % count) + count) % count); };
    const auto is_in = [](const std::vector<int>& list, int edge) {
        return std::find(list.begin(), list.end(), edge) != list.end();
    };
    // 1. The first candidate, by the offsets of the first entry edge's knots from A -> B.
    const int o = ((entry_edges[0] % count) + count) % count;
    const int tk = (o + 1) % count;
    // Copies, because WorldToSegmentFrame overwrites its first two arguments and the lawn's knots
    // must stay unchanged.
    float ox = knot(o).x, oy = knot(o).y, tx = knot(tk).x, ty = knot(tk).y;
    WorldToSegmentFrame(ox, oy, a, b);
    WorldToSegmentFrame(tx, ty, a, b);
    DPoint2 c = side == 1 ? knot(o) : knot(tk);
    if (std::fabs(ox) < AI_EPSILON && tx < AI_EPSILON)
        c = side == 1 ? knot(tk) : knot(o);
    // 2.
    if (touches(c))
        return sidestep(c, step);
    // 3. Around the polygon on the walk's side.
    DPoint2 best = c;
    Rating best_rating = rate(c);
    // Starts true, just past the first entry edge, and flips at each further entry edge met. Knots
    // are considered only while it is true.
    bool inside = true;
    for (int n = o;;) {
        // Side 1 goes down through the edge numbers, the other side up. With five edges and o 2,
        // side 1 visits 1, 0, 4, 3 and stops on returning to 2; an exit edge that is not also an
        // entry edge stops it sooner.
        n = side == 1 ? (n == 0 ? count - 1 : n - 1) : (n + 1 == count ? 0 : n + 1);
        if (n == o)
            break;
        if (is_in(entry_edges, n))
            inside = !inside;
        else if (is_in(exit_edges, n))
            break;
        // The knot at the far end of edge n in the direction of the walk, so the knot already held
        // by c is not taken again first.
        const DPoint2& x = side == 1 ? knot(n) : knot(n + 1);
        if (!inside)
            continue;
        if (touches(x))
            return sidestep(x, 2 * step);
        const Rating r = rate(x);
        bool better;
        if (r.sine * best_rating.sine < 0)
            better = r.sine < best_rating.sine;
        else if (best_rating.sine >= 0)
            better = r.cosine < best_rating.cosine;
        else
            better = r.cosine >= best_rating.cosine;
        if (better) {
            best = x;
            best_rating = r;
        }
    }
    // 4.
    return best - clearance(best);
}
