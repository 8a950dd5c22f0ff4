// What the HUD asks of the world: the player character and the cars behind kernel objects,
// and the values its panels show (hud_world.cpp). Kept apart so the drawing and the commands
// stand on plain values and ids.
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "hud/overhead.h"

#include <cstdint>
#include <vector>

class ExecuteObject;
class Model_Entity_class;

// The entity behind a kernel object when it is a car (car true) or a player character (car
// false); null otherwise.
Model_Entity_class* Hud_Entity_Of(ExecuteObject* object, bool car);
uint32_t Hud_Entity_Id(Model_Entity_class* entity);
// The local player character, or null.
Model_Entity_class* Hud_Local_Player();
// The car the player sits in as its driver, or null.
Model_Entity_class* Hud_Car_Of(Model_Entity_class* player);
// The entity's position in outdoor-world coordinates; false (out unchanged) when it is in a
// location and no way out is known.
bool Hud_Outdoor_Position(Model_Entity_class& entity, Vector3D& out);
// The player's carried inventory, or null.
class CInventory;
CInventory* Hud_Carried(Model_Entity_class& player);
// The panels' values of a car and of a player character.
void Hud_Gather_Car(Model_Entity_class& car, Hud_Car_Values& out);
void Hud_Gather_Player(Model_Entity_class& player, Hud_Player_Values& out);

class Base_server;
// The radar's people: the NPCs of the location (0: the outdoor world) on foot inside the
// rectangle of its coordinates, each in its colour (those without one are left out).
void Hud_Collect_Radar_Dots(Base_server& kernel, float x0, float y0, float x1, float y1,
                            float blink_clock, std::vector<Hud_Radar_Dot>& out,
                            uint32_t location = 0);
// Where the radar stands for an entity inside a location: its location id, whether the
// location's space has an AI world, the square about the location geometry's box (its
// polygons' corners; a location without geometry: the square of HUD_INDOOR_MAP_HALF_SIZE
// around the entity) and the entity's position and heading. False for the outdoor world.
constexpr float HUD_INDOOR_MAP_HALF_SIZE = 50.0f;
bool Hud_Map_Location_Of(Model_Entity_class& entity, Hud_Map_Location& out);
// The map colour of a person of a behaviour type (0 civilian, 1 neutral, 2 bandit, 3 cop)
// under the game options' map bits (0x1 bandits shown, 0x8 cops shown); false: not drawn.
bool Hud_Person_Colour(int type, uint8_t options, float& red, float& green, float& blue);
// The blinking colour of a person in a behaviour state (0 panicked .. 6 neutral; others none)
// at the HUD's blink clock t (0..2.4 s): panicked, frightened and fleeing white when t > 1.8;
// attacking black when 0.6 < t <= 1.2 and white when t > 1.8; seriously annoyed black when
// t > 1.8. False when the state does not blink now (the person's own colour stands).
bool Hud_Blink_Colour(int state, float t, float& red, float& green, float& blue);

// Who a person is to the missions and the traders, which the HUD cannot ask itself: the mission
// list (employers) and the sellers table fill these in the running game; unset: nobody is.
struct Hud_Map_People {
    bool (*is_employer)(const Model_Entity_class& person) = nullptr;
    bool (*is_seller)(const char* person_name) = nullptr;
};
Hud_Map_People& Hud_Map_People_Hooks();

// The map colour of a person of a behaviour type and state (state -1: none) at the blink clock
// t: the state's blink while it blinks; else an employer green (0, 200, 0), a seller white;
// else by type (Hud_Person_Colour). Civilians (type 0) are never drawn.
bool Hud_Map_Colour(int type, int state, float t, bool employer, bool seller, uint8_t options,
                    float& red, float& green, float& blue);

// The player's mission arrow, or null.
Model_Entity_class* Hud_Mission_Arrow(Model_Entity_class* player);
// The HUD's own pointer arrow where the player has none (a network game keeps no entity of
// this machine's own loose in the world): the player's arrow model in an entity of no space,
// with no kernel id (so no id of the player's range), asleep and never saved. Owned by the
// caller; null when the model cannot be made.
Model_Entity_class* Hud_Make_Pointer_Arrow();

// The map colour of a person: none for the dead, for civilians (behaviour type 0) and for
// types the map bits hide; blinking by the behaviour's state (Hud_Blink_Colour) while it
// blinks; else as an employer or a seller (Hud_Map_People_Hooks); else by type
// (Hud_Person_Colour). The behaviour's own account of its type and state
// is used when the person has one.
bool Hud_Person_Map_Colour(Model_Entity_class& person, float blink_clock, float& red, float& green,
                           float& blue);
// The kernel ids of the cars and of the people of the outdoor world within the square of
// `radius` around (x, y).
void Hud_Collect_Near(Base_server& kernel, float x, float y, float radius,
                      std::vector<uint32_t>& cars, std::vector<uint32_t>& people);
// The dot of a car (by its driver's colour; none without a driver) or a person on foot (none
// in a car) named by kernel id, at its current position and heading; false: not drawn.
bool Hud_Live_Dot(Base_server& kernel, uint32_t id, bool car, float blink_clock,
                  Hud_Radar_Dot& out);
