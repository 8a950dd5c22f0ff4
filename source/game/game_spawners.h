// Spawners of the game object: what Create_Entities places beside the world when the settings
// ask for it, and the console entries it registers for them.
//
// Create_Debug_Entities (DebugEntities on): the console variables HumanMMVD, CarMMVD and
// HumanInCarMMVD bound to the settings of the same names, and with UseBarrels the 22 barrels
// "B" ("barrel.tkm") around the start point (PlayerX, PlayerY, PlayerZ): a block of 15 at x
// offsets -20, -22, -24 and y offsets +2, 0, -2, +4, -4, z offset -9, and a column of 7 at x
// offset -20, y offset +7, z offsets -9 to 0 in steps of 1.5, whose top five are left free to
// fall (not pinned). The map builder's entry (CreateMap) belongs to the HUD, the AI traffic's
// entries and the free cars to the AI and the cars; they register themselves.
//
// Main thread only.
#pragma once

#include "core/math3d.h"

#include <vector>

class CConsoleBase;
class Dynamic_Entity_class;
class Space_class;

inline constexpr char GAME_BARREL_MODEL[] = "barrel.tkm";
inline constexpr char GAME_BARREL_NAME[] = "B";
constexpr int GAME_BARREL_COUNT = 22;

// The world root of the current world storage (null without one): where the game object's
// placements stand.
Space_class* Game_World_Root();

// The barrels' offsets from the start point, in placing order.
std::vector<Vector3D> Debug_Barrel_Offsets();
// Registers the trade map's "CreateMap" command (installed by the HUD; null: left out).
extern void (*Game_Register_Create_Map)(CConsoleBase* console);
// Registers the three view-distance variables and CreateMap on the console.
void Register_Debug_Entries(CConsoleBase* console);
// Places the barrels (the world root); the barrels made, in order.
std::vector<Dynamic_Entity_class*> Place_Debug_Barrels();
// The Debug Entities step: the console entries, then the barrels with UseBarrels.
void Create_Debug_Entities();

// The console's spawn commands. Every summoned object appears where the line of sight of the
// local player meets the world within 100 units (nothing appears when it meets nothing or there
// is no player), raised by GAME_PIANO_RAISE or GAME_CREATE_RAISE, in the player's space, named
// by a generated name and " (summoned)".
inline constexpr char GAME_PIANO_MODEL[] = "data\\models\\features\\s_bar_royal.tkm";
inline constexpr char GAME_SUMMONED_SUFFIX[] = " (summoned)";
constexpr float GAME_SPAWN_REACH = 100.0f;
constexpr float GAME_PIANO_RAISE = 1.0f;
constexpr float GAME_CREATE_RAISE = 0.4f;
class Model_Entity_class;
// Piano: the piano, awake at once.
Dynamic_Entity_class* Spawn_Piano();
// Create: an object of the model (the name's extension replaced by "tkm"), neither resting nor
// pinned, dropped onto the floor.
Dynamic_Entity_class* Spawn_Created(const char* model);
// Get: the same object made at the player's own place, named by the text, handed to the
// player's inventory; a model that the item table lists becomes that item (a weapon model a
// weapon the player can draw); null without a player.
Dynamic_Entity_class* Spawn_Taken(const char* model);

// Installs the Debug Entities step of Create_Entities and the console's spawn commands.
void Install_Game_Spawners();
