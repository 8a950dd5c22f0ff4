// The demo district's AI universe, made from the district's table (demo_district.h), the same one
// the world writer builds the ground from, so that the AI's roads, walkways, lights and doors lie
// on the carriageways, kerbs, traffic-light posts and doors of the world. make_demo writes it
// (Write_Demo_Ai_Universe, ai_world_writer.h) into "data/ai/":
//   universe.txt     the universe: geometry "demo_city" (location 0, the streets) and one
//                    geometry per interior ("house", "shop", "office": their logic locations)
//   demo_city.aiw    the streets' AI world (Demo_Ai_World), below
//   <interior>.aiw   an interior's AI world (Demo_Ai_Interior_World), in its own coordinates
//   lights.txt       the traffic-light programs (Demo_Ai_Programs)
//   properties.txt, names.txt   no district sounds; the location names
//
// The streets' world, level 0 (x -120..240, y -190..190, squares of 20, lanes of 4 m, walkway
// lanes of 2 m):
// - Crossroads: one per junction, numbered as District_Junctions() (the bends at the district's
//   corners are crossroads of two arms).
// - Roads: a section per street between two neighbouring junctions, street by street in table
//   order, each from the west (south) junction's box to the next one's; forward runs east
//   (north), its lanes on the right of the section's line. Half the street's lanes go each way,
//   the line in the street's middle; the avenue between Chapel and Ferry Street has three lanes
//   east and one west, its line 4 m from the north kerb. At a crossroad every way coming in turns
//   into every other arm (lane i into lane i, the lanes beyond the other way's into its last lane,
//   the other way's further lanes from the last lane).
// - Traffic lights: a group at every crossroad of three or four arms (the bends have none), its
//   program the one of its arms (DEMO_SIGNAL_* seconds: the east-west arms green, yellow, then
//   the north-south arms); a road lamp on each arm's section 5 m before the junction, facing
//   the traffic coming in, its lamp model the arm's post (District_Signals: the placed entity
//   of the world that shows it), numbered in the junction's arm order.
// - Walkways: along both kerbs of every street section (the walkway's middle, 2 m from the
//   kerb), between the corner nodes 2 m out from each junction box's corners; along the sides of
//   a junction without an arm; a crossing on every zebra of the table (from corner to corner,
//   governed by a crossing marker on the road it crosses); the park's paths (their middle
//   lines, to the walkways they meet); a walkway from the walkway before each door to the door,
//   where it ends at the door's portal. Walkways are split where they meet, every meeting point
//   a shared node.
// - Obstacles: every building's footprint and the park's lawns between its paths and plazas,
//   clockwise.
// - Parking: a parking section of one lane running east along the aisle beside each of the
//   lot's five rows of bays, 2 m from the row (a box of the row's depth and 2.5 m for every
//   2.5 m of it, on the row's side); the sections follow the streets' roads and stand on their
//   own, joined to no road or crossroad.
// - Portals: one per door (District_Doors order = port id), leading to port 0 of its interior.
// An interior's world: one level per floor; a walkway from its door into the room's middle and
// one across the room on every floor; its fixtures (not the stair and shaft) as obstacles; the
// door's portal (port 0) leading back to the street's port of its door. A shaft (the house's)
// is an elevator of every floor, its cabin the placed entity DEMO_ELEVATOR_CABIN_ID; on each
// floor a walkway from the one across the room ends at the cabin, with the floor's door object
// (id DEMO_ELEVATOR_DOOR_ID + floor, floors from 0) at its end.
#pragma once

#include "writers/actors_writer.h"
#include "writers/ai_world_writer.h"
#include "writers/demo_district.h"

#include <string>
#include <vector>

namespace writers {

constexpr const char* DEMO_AI_PROGRAMS_FILE = "Data\\AI\\lights.txt";
// The action-name prefix of the traffic-light posts' actions ("svet_red_turn_on" ...).
constexpr const char* DEMO_SIGNAL_PREFIX = "svet";
// A traffic light's cycle: green, yellow, then red while the crossing arms run theirs; 40 s in
// all, red half of it, so that a light seen 20 s apart shows another colour (but at the instant
// of a change).
constexpr float DEMO_SIGNAL_GREEN_SECONDS = 16, DEMO_SIGNAL_YELLOW_SECONDS = 4;
// Where a road lamp stands before its junction along its section (metres).
constexpr float DEMO_SIGNAL_STOP_DISTANCE = 5;
// The ids of an interior's elevator cabin and of its floor doors (before the location's offset).
constexpr uint32_t DEMO_ELEVATOR_CABIN_ID = 900, DEMO_ELEVATOR_DOOR_ID = 910;

// The AI cars the game makes at start ("data/ai/traffic.ini", read by the AI traffic).
constexpr int DEMO_START_CARS = 4;
std::string Demo_Traffic_Text();

// The AI world of an interior of the district's table.
Ai_World_Desc Demo_Ai_Interior_World(const District_Interior& interior);
// The traffic-light programs file's programs.
std::vector<Ai_Program_Desc> Demo_Ai_Programs();
// The universe file's description.
Ai_Universe_Desc Demo_Ai_Universe();
// The streets' actors file (location 0) and its actors: the shop's keeper on the walkway before
// the shop and the employer of the missions before the offices, each 4 m aside of the door, then
// the car trader on Chapel Street's west walkway (x 9.5, y 140), facing the carriageway.
inline constexpr char DEMO_ACTORS_FILE[] = "Data\\AI\\demo_city_actors.txt";
std::vector<Actor_Place_Desc> Demo_Actor_Places();
// The data path of an interior's AI world file.
std::string Demo_Ai_Interior_File(const District_Interior& interior);

} // namespace writers
