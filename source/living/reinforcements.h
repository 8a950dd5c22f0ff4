// Police and gang reinforcements: when the player kills a cop or a bandit, the dead person's
// side records a reinforcement call at the place of the kill (on that level of the person's AI
// world). Every ReinforcementPeriod seconds the main AI world sends, for each call with recent
// kills, cars full of people like the dead one: a car of the side's cars with a driver and
// passengers, made on a ring square of the life zone and driven to the place, where the
// passengers get out and attack the player.
//
// Times are seconds of the reinforcement clock (Reinforcement_Clock), which runs with the main
// AI world's frames. A call is live while its newest kill is at most max(period, period x
// ReinforcementStrengthFactor) old; kills count for sending cars while they are at most
// period x factor old.
//
// Saved record of one call (little-endian), after the level's i32 call count:
//   f32 x, f32 y; i32 kind; the characteristics' record (CHumanCharacteristics::Save);
//   i32 more (not 0: a stamp follows); per stamp, newest first: f64 time, i32 more;
//   u8 0.
// A cut or broken record throws an Engine_Error naming what is wrong.
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "mission/human_characteristics.h"

#include <cstdint>
#include <vector>

class AIWorldSmall;
class CarEntity;
class FileClass;
class HumanEntity;

struct ReinforcementCall {
    std::vector<double> stamps; // kill times, newest first
    float x = 0, y = 0;         // the first kill
    int32_t kind = 0;           // the human kind code of the dead
    CHumanCharacteristics characteristics;
};

// The calls of a world, per level (made on the world's first call).
struct ReinforcementCallList {
    std::vector<std::vector<ReinforcementCall>> levels;
};

// The clock the kills are stamped with (seconds).
double Reinforcement_Clock();
void Set_Reinforcement_Clock(double now);

bool Within_Time_Limit(const ReinforcementCall& call, double now);
// The kills of the call in the last period x factor seconds: false when none; else strength =
// count x 0.1 (at most 1.0) and count at least 2.
bool Count_Recent_Kills(const ReinforcementCall& call, double now, int32_t& count, float& strength);

// The level's calls of a world (null: the world has none on it).
std::vector<ReinforcementCall>* Reinforcement_Calls(AIWorldSmall& world, size_t level);
// A kill at x, y: a live call of the same kind within ReinforcementZoneRadius gets a stamp,
// else a new call is appended; dead calls met on the way are deleted.
void Register_Reinforcement_Call(AIWorldSmall& world, size_t level, float x, float y, int32_t kind,
                                 const CHumanCharacteristics& dead, double now);

void Write_Reinforcement_Calls(const std::vector<ReinforcementCall>& calls, FileClass& file);
std::vector<ReinforcementCall> Read_Reinforcement_Calls(FileClass& file);

// Whether a live call of the level lies in a square of the life zone; the calls that are no
// longer live are deleted on the way.
bool Is_Reinforcement_Near(AIWorldSmall& world, size_t level);
// A car with a driver like `person` (of that kind) on a ring square of the main AI world's life
// zone; null when the population is off, outside the main world's level 0 or when no square
// takes one (10 attempts). Without a count (a person removed from a car): a cop or bandit the
// player got rid of files a reinforcement call at `at` instead and nothing is made; else the
// square is chosen by how many of the kind its district expects and the car is the person's
// own choice. With a count (a reinforcement): a square at random, the side's car with the
// fewest seats that hold the count, the reinforcement bit, and up to its seats of passengers,
// by which the count falls. Killed by the player: the copy is hardened by factor. The ring is
// the life zone's unless one is given.
CarEntity* Make_Car_With_Driver(const CHumanCharacteristics& person, AIWorldSmall& world,
                                size_t level, const Vector3D& at, int32_t kind,
                                bool killed_by_player, float factor, int32_t* count,
                                const std::vector<int32_t>* ring = nullptr);
// A car of the side of `person` (the fewest seats that hold `count`) with a hardened copy of
// the person as its driver and up to the car's seats of copies as passengers, on a ring square
// of the main AI world; count falls by the passengers. Null when none could be made.
CarEntity* Make_Reinforcement_Car(const CHumanCharacteristics& person, AIWorldSmall& world,
                                  size_t level, int32_t kind, float factor, int32_t& count);
// The reinforcement step of the main AI world (its timer counts down by the frame time).
void Reinforcement_Step(AIWorldSmall& world, float frame_time);
// The car reached its call: it brakes and its passengers get out and attack the player.
void On_Reinforcement_Arrived(CarEntity& car);
// A cop or bandit the player killed: true when it filed a call (no replacement then).
bool File_Reinforcement_Call(HumanEntity& human, bool killed_by_player);
// The running game's reinforcements: the step, the saved calls.
void Install_Reinforcements();
