// The speed grid lookup: corners, clamping on each axis, the angle that does not wrap, values
// that are not numbers, midpoints and the cells without a speed.
#include "world/char_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float PI = 3.14159265358979f;

// Cell (i, j, k) holds 10000 i + 100 j + k: a linear function of the indices, so the blend of
// any point reads 10000 s1 + 100 s2 + s3 of its clamped scaled coordinates.
std::vector<float> Linear_Grid() {
    std::vector<float> grid(CHAR_GRID_CELLS);
    for (int i = 0; i < CHAR_GRID_SIZE_A; ++i)
        for (int j = 0; j < CHAR_GRID_SIZE_B; ++j)
            for (int k = 0; k < CHAR_GRID_SIZE_C; ++k)
                grid[size_t(Char_Grid_Index(i, j, k))] = float(10000 * i + 100 * j + k);
    return grid;
}

float Cell(int i, int j, int k) {
    return float(10000 * i + 100 * j + k);
}

} // namespace

TEST(CharGrid, CellIndexRunsTheThirdAxisFastest) {
    EXPECT_EQ(Char_Grid_Index(0, 0, 0), 0);
    EXPECT_EQ(Char_Grid_Index(0, 0, 1), 1);
    EXPECT_EQ(Char_Grid_Index(0, 1, 0), 16);
    EXPECT_EQ(Char_Grid_Index(1, 0, 0), 400);
    EXPECT_EQ(Char_Grid_Index(24, 24, 15), CHAR_GRID_CELLS - 1);
}

TEST(CharGrid, InterpolateTable) {
    const std::vector<float> grid = Linear_Grid();
    const float spacing = 50.0f / 24.0f;
    struct Case {
        float a, b, c, expected;
    } cases[] = {
        // The first and last cells alone.
        {-10, 0, 0, Cell(0, 0, 0)},
        {40, 50, 15 * PI / 8, Cell(24, 24, 15)},
        // Grid points.
        {-10 + 3 * spacing, 7 * spacing, 5 * PI / 8, Cell(3, 7, 5)},
        {-10 + 12 * spacing, 0, 15 * PI / 8, Cell(12, 0, 15)},
        // Below and above each range: the first and the last cell of the axis.
        {-25, 0, 0, Cell(0, 0, 0)},
        {1000, 0, 0, Cell(24, 0, 0)},
        {-10, -3, 0, Cell(0, 0, 0)},
        {-10, 500, 0, Cell(0, 24, 0)},
        // The angle does not wrap: 2 pi and 6.0 read layer 15, a negative angle layer 0.
        {-10, 0, 2 * PI, Cell(0, 0, 15)},
        {-10, 0, 6.0f, Cell(0, 0, 15)},
        {-10, 0, -1.0f, Cell(0, 0, 0)},
        // Not a number: the first cell of its axis.
        {NaN, 7 * spacing, 0, Cell(0, 7, 0)},
        {-10 + 3 * spacing, NaN, 0, Cell(3, 0, 0)},
        {-10 + 3 * spacing, 0, NaN, Cell(3, 0, 0)},
        {NaN, NaN, NaN, Cell(0, 0, 0)},
        // Halfway between two neighbours of one axis on grid points of the others: the mean.
        {-10 + 4.5f * spacing, 2 * spacing, 0, (Cell(4, 2, 0) + Cell(5, 2, 0)) / 2},
        {-10, 10.5f * spacing, 3 * PI / 8, (Cell(0, 10, 3) + Cell(0, 11, 3)) / 2},
        {-10, 0, 7.5f * PI / 8, (Cell(0, 0, 7) + Cell(0, 0, 8)) / 2},
        // Anywhere inside: the linear function itself.
        {1.0f, 13.0f, 1.0f, 10000 * 11 * 0.48f + 100 * 13 * 0.48f + 8 / PI},
        {33.3f, 0.7f, 2.9f, 10000 * 43.3f * 0.48f + 100 * 0.7f * 0.48f + 2.9f * 8 / PI},
    };
    for (const Case& c : cases) {
        const float v = Interpolate_Char_Grid(grid.data(), c.a, c.b, c.c);
        EXPECT_NEAR(v, c.expected, 0.05f + std::fabs(c.expected) * 2e-7f)
            << c.a << ", " << c.b << ", " << c.c;
    }
}

TEST(CharGrid, CellsWithoutASpeedAreWeightedLikeAnyOther) {
    std::vector<float> grid(CHAR_GRID_CELLS, 10.0f);
    const float spacing = 50.0f / 24.0f;
    grid[size_t(Char_Grid_Index(6, 3, 2))] = -1.0f;
    grid[size_t(Char_Grid_Index(7, 3, 2))] = 0.0f;
    const float b = 3 * spacing, c = 2 * PI / 8;
    struct Case {
        float a, expected;
    } cases[] = {
        {-10 + 6 * spacing, -1.0f},   {-10 + 6.5f * spacing, -0.5f},  {-10 + 7 * spacing, 0.0f},
        {-10 + 7.5f * spacing, 5.0f}, {-10 + 5.75f * spacing, 1.75f},
    };
    for (const Case& k : cases)
        EXPECT_NEAR(Interpolate_Char_Grid(grid.data(), k.a, b, c), k.expected, 1e-4f) << k.a;
}
