// The speed grid at the end of every car characteristics record, and its trilinear lookup.
//
// The grid holds CHAR_GRID_CELLS single-precision floats; cell (i, j, k) lies at
// (i x 25 + j) x 16 + k (the first axis slowest). The car calibration experiments fill it with
// the highest speed (metres per second) at which a car made a lane transition; a cell without a
// speed holds 0 or -1 and is weighted like any other.
//
//   axis  input                                  cells  cell n stands at   scaled coordinate
//   1     a: distance along the road, metres     25     -10 + n x 50/24    (a + 10) x 0.48
//   2     b: lateral distance, metres (>= 0)     25     n x 50/24          b x 0.48
//   3     c: angle between the roads, radians    16     n x pi/8           c x 8/pi
//
// The car characteristics table's lookup (CarCharacteristics::Interpolate) is this function
// over a record's grid.
#pragma once

constexpr int CHAR_GRID_SIZE_A = 25;
constexpr int CHAR_GRID_SIZE_B = 25;
constexpr int CHAR_GRID_SIZE_C = 16;
constexpr int CHAR_GRID_CELLS = CHAR_GRID_SIZE_A * CHAR_GRID_SIZE_B * CHAR_GRID_SIZE_C;

// Index of cell (i, j, k).
constexpr int Char_Grid_Index(int i, int j, int k) {
    return (i * CHAR_GRID_SIZE_B + j) * CHAR_GRID_SIZE_C + k;
}

// The grid's value at (a, b, c), blended from the eight cells around the point, the third axis
// innermost. Each axis is clamped to its cells: below its range it reads its first cell, above
// it its last (the angle does not wrap round to 0); an input that is not a number reads the
// first cell of its axis. The result is not clamped. Pure: reads grid[0 .. CHAR_GRID_CELLS).
float Interpolate_Char_Grid(const float* grid, float a, float b, float c);
