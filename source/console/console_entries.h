// The console's table of commands and variables.
//
// Register_Console_Entries registers the console's own entries in their one fixed order (the
// order shows in completion lists until Commands sorts the table). Each entry is either
// registered here or marked as waiting for the subsystem whose handler or storage it needs;
// that subsystem fills in its row in console_entries.cpp, so the order stays in one place.
// Other subsystems register their own entries later (Register_Console_Function/Variable).
#pragma once

#include <string>

#include "core/console_entry.h"

class ConsoleText;

// Registers the console's entries on console (names already used are skipped).
void Register_Console_Entries(ConsoleText* console);

// The handler of Commands: sorts the table by name (ASCII case ignored; the order stays) and
// prints it as "Name  Type  Value" rows on the active console.
void ListConsoleEntries(ConsoleValue* value, int32_t extra);

// The settings file that FinalMission reads over the current settings (an engine name).
inline constexpr char CONSOLE_FINAL_MISSION_SETTINGS[] = "final_mission.ini";

// Registers the network transport's entries (EnumConnections .. SetPort) at their place in the
// order, with the settings as they stand when the console is built. Installed by the program's
// service wiring before the console is made; null: the transport registers them itself when it
// is created, after every entry of the console.
extern void (*Console_Register_Network_Entries)(CConsoleBase* console);

// Registers the entry of a name the cars own (the car spawners, CarCop, CarExperiments) at its
// place in the order; the names of others are ignored. Installed by the cars
// (vehicles/car_spawners.h); null: those names wait.
extern void (*Console_Register_Car_Entry)(CConsoleBase* console, const char* name);
// Registers an entry of the AI world by its name (null: the entry waits for its owner).
extern void (*Console_Register_AI_Entry)(CConsoleBase* console, const char* name);
// Registers an entry of the missions by its name (MissionComplete, MissionPrice,
// MissionPriceStatistics; null: left out).
extern void (*Console_Register_Mission_Entry)(CConsoleBase* console, const char* name);
// Registers an entry of the physical entities by its name (BoomPath; null: left out).
extern void (*Console_Register_Physics_Entry)(CConsoleBase* console, const char* name);
extern void (*Console_Register_Behaviour_Entry)(CConsoleBase* console, const char* name);

// Registers an entry of the HUD's windows by its name (IconWindow; null: left out).
extern void (*Console_Register_HUD_Entry)(CConsoleBase* console, const char* name);

// Storage of the flag SaveDynamicLightmaps, which the console owns and nothing reads.
extern uint8_t Console_Save_Dynamic_Lightmaps;

// Recomputes the glare terms of every material of the model library's table after the console
// changed GlareMaxAngle or GlareSpotMaxAngle (the settings already hold the new values):
// re-derived from each material's angle with previous_maximum, the GlareMaxAngle in force
// before the change. Installed by the program's service wiring; null: nothing to recompute.
extern void (*Console_Recompute_Glare)(float previous_maximum);

// The player's entries (Cash, Experience, Teleport, GetAverageFireRate, Frags, Statistics) reach
// the player through these; installed by the program's service wiring. A null hook: there is no
// player to act on.
struct Console_Player_Hooks {
    // CHand::SetMoney of the local player.
    void (*set_cash)(float value) = nullptr;
    // The local player's experience := the value.
    void (*set_experience)(float value) = nullptr;
    // The player entity stands at the point (world units, its own space).
    void (*teleport)(float x, float y, float z) = nullptr;
    // The player entity stands at the origin of the world's root space (TeleportToLocation);
    // false when there is no player entity.
    bool (*teleport_to_world_origin)() = nullptr;
    // The shots per second of the last fire burst of the weapon the player character holds;
    // false when the player entity is no player character or holds no weapon.
    bool (*average_fire_rate)(float* rate) = nullptr;
    // The kill statistics of every player character (the execute list, then the sleeping
    // list): Frags' table ("name frags kills killed" and one line a player) and Statistics'
    // lists (each player's victims and killers with their counts), as the lines to print.
    std::string (*frags_text)() = nullptr;
    std::string (*statistics_text)() = nullptr;
};
Console_Player_Hooks& Console_Player_Services();

// The people entries (Bandit, Civilian, Cop, Mycop, NeutralNPC, GoodGuard, EvilGuard, the four
// Create... counts, Robot, RobotOpenGate) reach the people through these; installed by the
// program's service wiring. A null hook: the entry does nothing.
struct Console_People_Hooks {
    // One person of a kind (0 civilian, 1 neutral, 2 bandit, 3 cop) where the player looks,
    // scattered by up to +-spread and moved by offset along x.
    void (*spawn_person)(int kind, bool friendly_guard, bool aggressive_guard, float spread,
                         float offset) = nullptr;
    // count persons of a kind (nobody below 1).
    void (*spawn_people)(int count, int kind) = nullptr;
    // AvoidCollision: a cop where the player looks and a civilian beside it.
    void (*avoid_collision)() = nullptr;
    // The final mission's scene; the robot "Goelro" lets the player through its gate.
    void (*robot)() = nullptr;
    void (*robot_open_gate)() = nullptr;
};
Console_People_Hooks& Console_People_Services();

// The spawn commands whose makers exist reach the game through these; installed by the game
// object's spawners. A null hook: the command does nothing.
struct Console_Spawn_Hooks {
    // Piano: the piano in front of the player.
    void (*piano)() = nullptr;
    // Create (model name): a physical object of that model in front of the player.
    void (*create)(const char* model) = nullptr;
    // Get (model name): an object of that model into the player's inventory.
    void (*get)(const char* model) = nullptr;
};
Console_Spawn_Hooks& Console_Spawn_Services();
