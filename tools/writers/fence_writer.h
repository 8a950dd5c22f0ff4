// The fence of a network game's playing field ("fence.tkm", MULTIPLAYER_FENCE_MODEL): a wall
// standing on its origin, thin along x and long along y (a fence stands on a field cell's side,
// turned so that its y axis runs along the side), tall enough that a player does not step over
// it, and heavy enough that a player does not push it away. One node holds it, whose points
// stay below 16 model units: a fence covers the middle 30 of a cell side's 64 units.
#pragma once

#include "writers/model_writer.h"

namespace writers {

constexpr float FENCE_HALF_LENGTH = 15.0f; // along y; model points stay below 16
constexpr float FENCE_HALF_THICKNESS = 0.1f;
constexpr float FENCE_HEIGHT = 3.0f;
constexpr float FENCE_MASS = 100000.0f; // kg

Tkm_Model Multiplayer_Fence_Model();

} // namespace writers
