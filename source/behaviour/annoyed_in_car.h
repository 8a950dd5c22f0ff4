// The "AI Overhead" debug layer of the pursuits: a line from each pursuing cop's car (the
// line's owner) to what it pursues (the object's car, or the object itself on foot). A pursuit
// adds its line when it sets off and removes its car's lines when the cop gets out or the
// pursuit ends.
//
// The layer exists only where it is installed (the running game, Install_AI_Overhead): with
// its hooks null the pursuits record nothing. The installed layer keeps the ends by kernel id;
// a car drawn while "DrawCarAI" is on draws its lines (through the wire debug drawing), and a
// line whose owner or target no longer exists is dropped.
//
// Main thread only.
#pragma once

#include "core/math3d.h"

#include <cstdint>
#include <utility>
#include <vector>

class Model_Entity_class;

struct AI_Overhead_Hooks {
    void (*add_line)(Model_Entity_class* owner_car, Model_Entity_class* target) = nullptr;
    void (*remove_lines)(Model_Entity_class* owner_car) = nullptr;
};
AI_Overhead_Hooks& AI_Overhead();

// The installed layer's lines, by the ends' kernel ids, in the order they were added.
struct AI_Overhead_Line {
    uint32_t owner = 0, target = 0;
};
std::vector<AI_Overhead_Line>& AI_Overhead_Lines();

// The owner's lines whose ends still exist, as world segments from a point above the owner to
// a point above the target (AI_OVERHEAD_RAISE over each model's top); lines of ends that are
// gone are dropped from the list.
constexpr float AI_OVERHEAD_RAISE = 0.5f;
// Red, green, blue, alpha in 0..255.
constexpr float AI_OVERHEAD_COLOUR[4] = {255, 40, 200, 255};
std::vector<std::pair<Vector3D, Vector3D>> AI_Overhead_Segments(Model_Entity_class& owner);

// Fills the hooks with the layer of kernel ids and makes the cars draw their lines.
void Install_AI_Overhead();
