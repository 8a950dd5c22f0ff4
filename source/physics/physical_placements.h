// The world file's placements that are plain physical entities (placement class 1): the
// factory that makes a Dynamic_Entity_class of a placement record, entered into the placement
// table of the world layer (Placed_Entity_Factories) by Install_Physical_Placements. The world
// layer does not know the physics: the physics fills its slot.
//
// A placed physical entity is made asleep (kernel flag EXEC_SLEEPING) with the kernel priority
// 10, in the request's space, with the record's model file (the entity's own copy of the
// model library's prototype), name, position and orientation, and skin 0. It stands pinned
// and resting (physics flags PHYSICS_PINNED | PHYSICS_RESTING): it does not step until
// something sets it going (damage through StartSimulation, or its creator). Its own copy of
// the root body descriptor loses the hull flags PLACED_PHYSICAL_CLEARED_HULL_FLAGS; the
// prototype keeps them. A placed body whose model has a node named HINGE_NODE_NAME stands on
// that hinge: it swings about its z axis at the node, within PLACED_HINGE_MINIMUM to
// PLACED_HINGE_MAXIMUM degrees, when something touches it (a door in its frame).
//
// Main thread only.
#pragma once

#include <cstdint>

class ExecuteObject;
class Placed_Entity;
class Space_class;
struct Placement_Request;
struct Vector3D;

// Kernel flags and priority a placed physical entity is made with.
constexpr uint16_t PLACED_PHYSICAL_KERNEL_FLAGS = 0x0008; // EXEC_SLEEPING
constexpr int32_t PLACED_PHYSICAL_PRIORITY = 10;
// The physics flags it gets (resting, pinned) and the hull flags its descriptor loses.
constexpr uint32_t PLACED_PHYSICAL_FLAGS = 0xC;
constexpr uint32_t PLACED_PHYSICAL_CLEARED_HULL_FLAGS = 0x30 | 0x18000000;
// The swing of a placed hinged body either way from where it was placed, degrees; the hinge
// holds at its limits.
constexpr float PLACED_HINGE_MINIMUM = -90.0f;
constexpr float PLACED_HINGE_MAXIMUM = 90.0f;

// The physical entity of a class-1 placement (never null for a request with a model).
Placed_Entity* Create_Placed_Physical_Entity(const Placement_Request& request);

// The lighting commands' test entity (world/lighting_commands.h): a physical entity of the
// model, awake (kernel flags 0), without orientation, at kernel priority TEST_ENTITY_PRIORITY,
// skin index -1. A model that cannot be made is logged and gives null.
ExecuteObject* Make_Lighting_Test_Entity(const char* model, const char* name, Space_class* space,
                                         const Vector3D& position);

// Fills the class-1 slot of Placed_Entity_Factories, and Lighting_Test_Entity_Maker.
void Install_Physical_Placements();
