// The population of the squares of the main AI world and of the location worlds without
// squares: whom a square gets (the people table's district of the square, scaled by UseHumans),
// drivers in cars on the square's lanes, walkers on its walkways, parked cars owned by people of
// the square, and the square registration of everyone made.
//
// Counts follow the 4/9 rule (Count_Rule). Of the n people of a square, Count_Rule(n x
// RidingPerTotal) get a car each (the first riders; one whose car finds no lane ends the drivers,
// and the riders left are not made), the others walk; a walker that finds no spot passes the rest
// to the ring neighbours (the first half of the rest to the left one, the other half to the
// right one). Count_Rule(n x CarsPerPerson) - riders cars are parked for the walkers.
//
// Registration: every person and car made is entered once in the square it stands in (the
// walker's placement square, the car's square by its position) on level 0, and watched: when it
// is destroyed it leaves that square (Population_Forget, run by the life zone's destroy
// listener). Re-registration of people and cars that move is their controllers' own.
//
// Main thread only.
#pragma once

#include "core/math3d.h"

#include <cstdint>
#include <vector>

class AIWorldSmall;
class CHumanCharacteristics;
class CCarInfo;
class ExecuteObject;
class Space_class;
struct AI_Car_Description;

// The integer part of x, plus 1 when the fractional part is at least 0.44444445 (x >= 0; 0 below).
int32_t Count_Rule(float x);

// What the population makes people with (the running game's are installed by
// Install_Population; tests put their own).
struct Population_Makers {
    // A pedestrian of the characteristics in the space at the point, turned to the heading
    // (radians about z), of that kind and on that level; null when none could be made.
    ExecuteObject* (*walker)(const CHumanCharacteristics& person, Space_class* space,
                             const Vector3D& at, float heading, int kind, int level) = nullptr;
    // The driver of a car that the car hook made: the car given to its AI, the person seated as
    // driver and owner, the engine started. Null (the car stays without driver) when none.
    ExecuteObject* (*driver)(ExecuteObject* car, const CHumanCharacteristics& person, int kind,
                             int level) = nullptr;
    // The car type (for the AI car hook) the person would drive, or null (no car).
    const void* (*car_type)(const CHumanCharacteristics& person) = nullptr;
    // The characteristics of a person registered in a square, or null when it is none.
    const CHumanCharacteristics* (*person_of)(ExecuteObject* entity) = nullptr;
};
Population_Makers& Population_Services();

// The car description (for the AI car hook) of a car of the car table; kept for the process.
const AI_Car_Description* Car_Description_Of(const CCarInfo* car);

// A free point on a walkway of the level's cell `square` (10 tries) and the heading along its
// way; false when none.
bool Find_Walker_Spot(AIWorldSmall& world, int32_t square, int level, float& heading,
                      Vector3D& position);
// One pedestrian on a free walkway point of the square, registered there; false when no spot
// or nobody was made.
bool Place_Walker(AIWorldSmall& world, int32_t square, const CHumanCharacteristics& person,
                  int kind, int level);

// A car of the type on a free lane of the level-0 square with a driver of the person, both
// registered; null (nothing made) when the square has no free lane.
ExecuteObject* Place_Car_And_Driver(AIWorldSmall& world, int32_t square,
                                    const CHumanCharacteristics& person, const void* type);
// The same with the car the person would drive; null also when the person would drive none.
ExecuteObject* Place_Driver(AIWorldSmall& world, int32_t square,
                            const CHumanCharacteristics& person);

// Fills the level-0 square s of a world with squares with the people list (drivers, walkers
// with the overflow into a and b (-1: none), parked cars). The list is the square's already
// scaled people.
void Populate_People(AIWorldSmall& world, int32_t s, int32_t a, int32_t b,
                     const std::vector<CHumanCharacteristics>& people);
// The square entering the life zone: its district's people, when the population is on.
void Populate_Cell(AIWorldSmall& world, int32_t s, int32_t a, int32_t b);

// World-type bit of a location world without squares whose population was forgotten when its
// space was dropped (AI_WORLD_POPULATED is the populated mark); the next load populates it again.
constexpr int32_t AI_WORLD_POPULATION_FORGOTTEN = 0x20;

// A location world without squares gets its people on its levels, spread by their share of the
// walkways: one spot per try on a random way (not of kind 'x') of the level, ten tries in all
// for the run; the world is marked populated when the run reaches its last person. The list is
// the location's already scaled people.
void Populate_Location_People(AIWorldSmall& world, Space_class* space,
                              const std::vector<CHumanCharacteristics>& people);
// The location's space was loaded: its district's people (the default square's people-table
// district, above 0), once per load, when the population is on and the world has walkways.
void Populate_Location(AIWorldSmall& world, Space_class* space);
// The locations whose spaces were loaded before their AI worlds existed (the start-up's first
// load): each populated as its load would have.
void Populate_Loaded_Locations();
// The location's space is dropped: the populated mark goes (the forgotten mark is set) and the
// people it got that still live and are not persistent are deleted, so that a new load does not
// find them twice.
void Forget_Population(AIWorldSmall& world);
// How many people the location world got since it was last forgotten.
int32_t Location_Population_Count(const AIWorldSmall& world);
// The kernel ids of the people the location's population made (empty: none made).
const std::vector<uint32_t>& Location_Population_Ids(const AIWorldSmall& world);

// The entity made by the population leaves the square it was registered in (nothing for
// others).
void Population_Forget(ExecuteObject* dying);
// The square an entity of the population is registered in, -1 when none (level 0).
int32_t Population_Square_Of(uint32_t id);
// Forgets every registration record (a new game).
void Population_Reset();

// Fills the life zone's population slot, the car AI's car choice and the geometry storage's
// location load/drop hooks with the above.
void Install_Population();
