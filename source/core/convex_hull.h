// Convex_Hull_2D: sorts points of the plane and builds their convex hull (the world pass uses
// it for the ground outline of the view frustum). Main thread only.
#pragma once

#include "core/darray.h"

// A point of the plane; 8 bytes, the element of the point arrays.
struct Point2D {
    float x, y;
};

// Sorts points in place, ascending by x and, for equal x, by y; then appends the corners of
// their convex hull to hull, which must be empty on entry: counter-clockwise (x right, y up),
// starting at the smallest point. Equal points count once; points on an edge of the hull are
// not corners. No points: hull stays empty.
void Convex_Hull_2D(DArray<Point2D>& points, DArray<Point2D>& hull);
