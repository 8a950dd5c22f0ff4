// The world's cell grid: GRID_SIZE x GRID_SIZE square cells of GRID_SQUARE world units, the
// first from (GRID_ORIGIN, GRID_ORIGIN) in x and y. Cell index = column + GRID_SIZE x row.
// Shared by the spatial database, the world storage and the renderer's sky.
#pragma once

constexpr int GRID_SIZE = 256;
constexpr float GRID_SQUARE = 64.0f;
constexpr float GRID_ORIGIN = -8192.0f;
