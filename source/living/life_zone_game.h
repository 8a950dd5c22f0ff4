// The life zone in the running game: the kernel object "Life Zone" (priority -2, made after
// the AI universe by the game object's "AI" step) that follows the local player's square of the
// main AI world every frame while the population is on (UseHumans not 0, not a multiplayer
// game), and the end-of-frame removals of the kernel (its frame_end hook).
//
// The player's square is taken while the player stands in the world's root space (indoors the
// last outdoor square stays) and kept in the universe (its saved record); a square stored by a
// loaded game rebuilds the ring without populating. Emptying deletes what is registered in the
// square on every level of the main AI world, but neither persistent entities (entity flag
// 0x1: the console's, the missions', the actors') nor people seated in a car nor the drivers'
// persistent cars. Populating goes through Populate_Cell_Slot (null: squares are not filled).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class ExecuteObject;
class AIWorldSmall;

// Tick counters of the life zone's step (its frame: actors, the player's square, emptying and
// populating) and of the emptying of squares within it.
constexpr int LIVING_TICK_ZONE = 27;
constexpr int LIVING_TICK_EMPTYING = 29;

// The persistent mark of entities.
constexpr uint32_t LIVING_PERSISTENT_FLAG = 0x1;

// Fills a square of the main AI world entering the zone (flat index, ring neighbours or -1):
// the population of the squares, which needs the spot finder and the car AI.
extern void (*Populate_Cell_Slot)(AIWorldSmall& world, int32_t square, int32_t left, int32_t right);

// Whether the entity carries the persistent mark.
bool Living_Persistent(const ExecuteObject& e);
// Whether the population is on.
bool Population_On();
// An entity that left the zone asks to be deleted at the end of the frame (nothing without
// the life zone object).
void Schedule_Removal(ExecuteObject* entity);
// Whether the square of the main AI world lies in the life zone (true without the life zone
// object, while the player's square is not set, or while the population is off).
bool Life_Zone_Contains(int32_t column, int32_t row);
// The ring of the life zone (its border squares, -1 off the grid), or null without the life
// zone object.
const std::vector<int32_t>* Life_Zone_Ring();
// The game object's "AI" step followed by the life zone object.
void Install_Life_Zone();
