// The world file's pedestrians (placement class 3): the factory that makes a HumanEntity of a
// placement record, entered into the placement table of the world layer
// (Placed_Entity_Factories) by Install_Npc_Placements.
//
// A placed pedestrian is a civilian (preference type 0) owned here, made awake with the kernel
// priority 10 in the request's space, with the record's model file, name, position and
// orientation. Without a brain it stands where it is placed and reacts to what befalls it.
//
// Main thread only.
#pragma once

#include <cstdint>

class Placed_Entity;
struct Placement_Request;

// The preference type of a placed pedestrian.
constexpr int PLACED_NPC_PREFERENCE = 0;

// The NPC of a class-3 placement.
Placed_Entity* Create_Placed_Npc(const Placement_Request& request);

// Fills the class-3 slot of Placed_Entity_Factories.
void Install_Npc_Placements();
