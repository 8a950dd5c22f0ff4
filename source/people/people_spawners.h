// The console's spawners of people: persons of a side put into the world where the player
// looks, and the scene of the final mission (a submarine and two robot walkers).
//
// Every spawn but the scene starts at the spawn point: the segment of 100 units from the
// player's eye along its view is cast against the world polygons of the player's space; the
// point it meets, raised by 2 units, is the spawn point. No player, no space or nothing met:
// nothing is spawned.
//
// Main thread only.
#pragma once

#include "core/math3d.h"

#include <cstdint>

class HumanEntity;
class Space_class;
class CRobot;
class CHumanCharacteristics;

// The person kinds of the spawners (the people table's sides).
constexpr int SPAWN_CIVILIAN = 0;
constexpr int SPAWN_NEUTRAL = 1;
constexpr int SPAWN_BANDIT = 2;
constexpr int SPAWN_COP = 3;

// The name suffix, people table template name and model file of a kind 0..3 (null beyond).
struct Spawn_Kind {
    const char* suffix;
    const char* type_name;
    const char* model_file;
};
const Spawn_Kind* Spawn_Kind_Of(int kind);

// The spawn point and the player's space; false when there is none.
bool Spawn_Point(Vector3D& point, Space_class*& space);

// One person of the kind at the spawn point moved by a random offset of up to +-spread along x
// and y (two draws) and then by `offset` along x. It takes its values from the people table's
// template of its type name (the defaults when the table has none), is marked as placed
// (entity flag 0x1) and dropped to the floor. A guard (either flag) is a special person; its
// guard duty is the behaviour's. Null when nothing was spawned.
HumanEntity* Spawn_Human_By_Kind(int kind, bool friendly_guard, bool aggressive_guard, float spread,
                                 float offset);
// count persons of the kind with spread sqrt(count) x 0.75; nobody for a count below 1. The
// number spawned.
int Spawn_Humans(int count, int kind);
// The console's AvoidCollision: a cop at the spawn point and a civilian AVOID_COLLISION_SPACING
// further along x, each dropped to the floor, with no guard duty; false (nobody) without a
// spawn point.
constexpr float AVOID_COLLISION_SPACING = 10.0f;
bool Spawn_Avoid_Collision();

// The person becomes one of the template's kind (CHumanCharacteristics::MakeFromTemplate: its
// name is the template's, the person keeps its own entity name) and walks, runs and aims by it.
void Take_Characteristics(HumanEntity& person, CHumanCharacteristics& t);

// The final mission's scene: the "Submarine" in the space of the location "cave", then, when
// the location "robot_in010000" exists, the robot "Goelro" in the world space and "Our_Robot"
// in that location. find_space gives the space of a location name ("World": the world space),
// or null. The robot made in the world space, or null.
CRobot* Spawn_Final_Mission_Robot(Space_class* (*find_space)(const char* name));
