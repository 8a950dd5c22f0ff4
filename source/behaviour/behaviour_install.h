// The behaviour's place in the running game: every NPC body made without a brain gets an
// NpcController of its template's type, and the slots through which the behaviour reaches
// the subsystems that are built beside it (the car AI of the traffic, the vehicles' view of
// a car's driver).
//
// Main thread only.
#pragma once

#include "behaviour/behaviour_state.h"

class HumanEntity;

struct Behaviour_Services_Hooks {
    // The car AI of the car the NPC sits in (null: none).
    Behaviour_Car_AI* (*car_ai)(HumanEntity& npc) = nullptr;
    // Adds what other subsystems know of an entity (a car's driver, whether a cop chases it,
    // whether the player drives it, whether a person is a mission employer).
    void (*describe)(Model_Entity_class* entity, Behaviour_Target_Info& info) = nullptr;
};
Behaviour_Services_Hooks& Behaviour_Services();

// Makes NPC bodies get their controllers (Npc_Services().make_controller), and fills the car
// AI and describe slots with the cars' (car_ai_adapter.h).
void Install_Npc_Behaviour();

// Gives the final mission's robot guard its brain (Npc_Services().make_robot_guard).
void Install_Robot_Brain();
