// The fence of a network game's playing field ("fence.tkm", MULTIPLAYER_FENCE_MODEL): a wall
// standing on its origin, thin along x and long along y (a fence stands on a field cell's side,
// turned so that its y axis runs along the side), tall enough that a player does not step over
// it, and heavy enough that a player does not push it away. It spans the whole 64-unit side, so
// the fences of two sides meet at their corner. A node's points stay below 16 model units, so
// the wall is FENCE_SECTIONS geometry nodes side by side along y, each a box with its own hull,
// each node's position the offset of its section's middle.
#pragma once

#include "writers/model_writer.h"

namespace writers {

constexpr float FENCE_HALF_LENGTH = 32.0f; // along y: half a field cell's side
constexpr int FENCE_SECTIONS = 4;
constexpr float FENCE_SECTION_HALF_LENGTH = FENCE_HALF_LENGTH / FENCE_SECTIONS; // below 16
constexpr float FENCE_HALF_THICKNESS = 0.1f;
constexpr float FENCE_HEIGHT = 3.0f;
constexpr float FENCE_MASS = 100000.0f; // kg, the whole fence's

Tkm_Model Multiplayer_Fence_Model();

} // namespace writers
