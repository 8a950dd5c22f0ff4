// The speed grid lookup; see char_grid.h.
#include "world/char_grid.h"

#include <cmath>

namespace {

struct Axis_Cells {
    int lo, hi;
    float t;
};

// The two cells around the scaled coordinate s and the fraction between them; both indices
// clamped to 0..last, and the fraction to 0..1 (not a number: 0).
Axis_Cells Cells_Of(float s, int last) {
    float lo = std::floor(s), hi = std::ceil(s);
    if (!(lo >= 0))
        lo = 0;
    if (lo > float(last))
        lo = float(last);
    if (!(hi >= 0))
        hi = 0;
    if (hi > float(last))
        hi = float(last);
    float t = s - lo;
    if (!(t >= 0))
        t = 0;
    if (t > 1)
        t = 1;
    return {int(lo), int(hi), t};
}

} // namespace

float Interpolate_Char_Grid(const float* grid, float a, float b, float c) {
    const Axis_Cells x = Cells_Of((a + 10.0f) * 0.48f, CHAR_GRID_SIZE_A - 1);
    const Axis_Cells y = Cells_Of(b * 0.48f, CHAR_GRID_SIZE_B - 1);
    const Axis_Cells z = Cells_Of(c * 2.5464790f, CHAR_GRID_SIZE_C - 1);
    auto v = [&](int i, int j) {
        return (1.0f - z.t) * grid[Char_Grid_Index(i, j, z.lo)] +
               z.t * grid[Char_Grid_Index(i, j, z.hi)];
    };
    auto w = [&](int i) { return (1.0f - y.t) * v(i, y.lo) + y.t * v(i, y.hi); };
    return (1.0f - x.t) * w(x.lo) + x.t * w(x.hi);
}
