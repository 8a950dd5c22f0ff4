/*
 * Builds a 2D convex hull by sorting the points in place by x, then y, and adding them in that
 * order. Each new point lies beyond the earlier ones, so it is always a corner, and the search for
 * corners it hides starts at the last one added. The hull array must be empty on entry.
 */
#include "core/convex_hull.h"

#include <cstring>
#include <vector>

namespace {

bool Less(const Point2D& a, const Point2D& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

// Quicksort without recursion. The stack of (lo, hi) ranges is local to the call (room for 32
// entries at first), so the sort is re-entrant.
void Sort_Points(Point2D* p, int n) {
    if (n <= 0)
        return;
    std::vector<int> stack;
    stack.reserve(32);
    stack.push_back(0);
    stack.push_back(n - 1);
    while (!stack.empty()) {
        int hi = stack.back();
        stack.pop_back();
        int lo = stack.back();
        stack.pop_back();
        // A copy, because the swaps may move the pivot element.
        const Point2D pivot = p[(lo + hi) / 2];
        int i = lo, j = hi;
        do {
            while (Less(p[i], pivot))
                ++i;
            while (Less(pivot, p[j]))
                --j;
            // Swapping at i == j too moves both indices on, so the ranges shrink.
            if (i <= j) {
                Point2D t = p[i];
                p[i] = p[j];
                p[j] = t;
                ++i;
                --j;
            }
        } while (i < j);
        if (lo < j) {
            stack.push_back(lo);
            stack.push_back(j);
        }
        if (i < hi) {
            stack.push_back(i);
            stack.push_back(hi);
        }
    }
}

// Positive when the turn from a to b about origin is counter-clockwise: (1, 0) and (0, 1) about
// (0, 0) give 1.
float Cross(const Point2D& a, const Point2D& b, const Point2D& origin) {
    float ax = a.x - origin.x, ay = a.y - origin.y;
    float bx = b.x - origin.x, by = b.y - origin.y;
    return ax * by - ay * bx;
}

} // namespace

void Convex_Hull_2D(DArray<Point2D>& points, DArray<Point2D>& hull) {
    const int n_points = points.Count();
    if (n_points == 0)
        return;
    Sort_Points(points.Data(), n_points);

    hull.Append(points[0]);
    int c = 0;
    for (int p = 1; p < n_points; ++p) {
        const Point2D P = points[p];
        // Sorting puts equal points side by side, so comparing with the last added corner finds
        // every duplicate.
        if (P.x == hull[c].x && P.y == hull[c].y)
            continue;
        int k = c;
        // Walks back, then forward, over edges that P sees or is in line with. For hull (0,0),
        // (1,0), (1,1) and P = (2,0), k falls to 0 and i stays 2, so P replaces (1,0).
        while (k > 0 && Cross(hull[k], hull[k - 1], P) >= 0)
            --k;
        const int n = hull.Count();
        int i = c;
        while (i < n && Cross(hull[i], hull[i + 1 < n ? i + 1 : 0], P) <= 0)
            ++i;
        const int e = k + 1;
        if (e < i) {
            // Corners e .. i - 1 give way to P.
            hull[e] = P;
            int removed = i - 1 - e;
            if (removed > 0) {
                for (int r = 0; r < removed; ++r)
                    hull.Remove_At(e + 1);
            }
        } else {
            // Insert P at e.
            hull.Append(P);
            // Fetched after Append, which may move the block.
            Point2D* h = hull.Data();
            int moved = hull.Count() - 1 - e;
            if (moved > 0) {
                std::memmove(static_cast<void*>(h + e + 1), static_cast<const void*>(h + e),
                             sizeof(Point2D) * size_t(moved));
                h[e] = P;
            }
        }
        c = e;
    }
}
