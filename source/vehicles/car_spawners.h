// The cars that developer commands and settings put into the world: the console's car
// spawners (Car, Tipcar, ... PoliceCar), which drop a car of a fixed model in front of the
// player, "CarCop" (such a car and a cop beside it), the calibration command "CarExperiments"
// (car_experiments.h), and the two free cars that the setting "FreeCars" parks for the player at
// start-up.
//
// Main thread only.
#pragma once

#include "core/math3d.h"

class CConsoleBase;
class CarEntity;
class HumanEntity;
class Space_class;

// One spawner command of the console and the car model it makes.
struct Car_Spawner {
    const char* command;
    const char* model_file;
};
constexpr int CAR_SPAWNER_COUNT = 10;
extern const Car_Spawner CAR_SPAWNERS[CAR_SPAWNER_COUNT];

// A car of the model file at the spawn point ahead of the local player (Spawn_Point of the
// people's spawners), named with a generated name and " (summoned)", dropped toward the floor
// and held awake; null when there is no player or no spawn point. Throws the car's texts for a
// model that is not a car.
CarEntity* Spawn_Car_By_Model(const char* model_file);

// "CarCop": a car of CAR_COP_MODEL as Spawn_Car_By_Model makes it (a model that is no car is
// logged), then one cop (kind SPAWN_COP of the people's spawners) at the spawn point moved by
// CAR_COP_OFFSET along x. The cop, or null when none was made.
inline constexpr char CAR_COP_MODEL[] = "ago.tkm";
constexpr float CAR_COP_OFFSET = 5.0f;
HumanEntity* Spawn_Car_Cop();

// The two free cars "Free car" in the root space, dropped onto the floor, owned by the local
// player (when one exists). A model that cannot be made a car is logged and skipped.
void Create_Free_Cars(Space_class* root);

// Registers the console entry of a name the cars own (a spawner of CAR_SPAWNERS, "CarCop" or
// "CarExperiments"); other names are left alone.
void Register_Car_Console_Entry(CConsoleBase* console, const char* name);

// Installs the cars' console entries (through the console's table) and the free cars' step of
// the game object's start-up.
void Install_Car_Spawners();
