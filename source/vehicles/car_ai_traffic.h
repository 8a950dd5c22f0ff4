// The AI traffic of the game: AI cars made on the roads of the AI world (the car hook of the
// AI queries that FindFreeSpot calls), the console commands that make them ("AiRandomCreateCar
// <count>": cars in random squares of the life zone; "AiCreateCarAt <x> <y>": one car in the
// square under the point), and the car AI moving its car at the kinematic physics levels.
//
// Main thread only.
#pragma once

#include "core/math3d.h"

#include <cstdint>

class CConsoleBase;
class CarEntity;

// The description of the cars the console makes.
struct AI_Car_Description {
    const char* model_file;
    const char* name;
};
inline constexpr AI_Car_Description AI_CONSOLE_CAR = {"ago.tkm", "AlienCar"};

// One AI car in the main AI world's square (column, row), sent wandering; the line printed
// says whether it was made.
bool Create_AI_Car(CConsoleBase* console, int32_t column, int32_t row);
// count cars in random squares of the life zone around the player's square (at most 10 tries
// per car); the count made.
int AI_Random_Create_Cars(CConsoleBase* console, int count);
// Registers AiRandomCreateCar and AiCreateCarAt.
void Register_AI_Car_Commands(CConsoleBase* console);

// The start traffic: the file names how many AI cars the game makes at start (as many as
// "AiRandomCreateCar <count>" would), once the player's square of the AI universe is known.
//   "TRAFFIC"            header line (key-value file, core/keyvalue_file.h)
//   StartCars = <count>  0 .. AI_START_CARS_MOST; a missing file, key or header: 0
inline constexpr const char* AI_TRAFFIC_FILE = "Data\\AI\\traffic.ini";
inline constexpr int AI_START_CARS_MOST = 50;
// The count of the file (engine file name); out-of-range counts are clamped.
int Read_Start_Traffic(const char* file_name);
// The game's start step: reads AI_TRAFFIC_FILE and, for a count above 0, makes the object
// that creates the cars in the first frame that knows the player's square (it then leaves).
void Start_AI_Traffic();
// The car hooks of the AI queries: a CarEntity of the description, dropped and awake, given to
// its AI on the level of the AI world of its space; the parked cars' measures (half the model's
// width, the floor offset), parking at the kerb and standing idle in a box; a car's AI mode for
// CollectCarsInMode. And the AI network overlay of the world pass.
void Install_AI_Traffic();

// The point beside a car where a human gets out of it or into it (at the car's height): the
// car's place on its lane; while the car rolls faster than CAR_EXIT_ROLLING_SPEED on a road
// section of its AI world, that place moved CAR_EXIT_SIDE units across the section, to the
// section frame's positive side when the car heads along the section's direction and to the
// negative side against it; off every road section, CAR_EXIT_SIDE units ahead along its heading.
// The car's AI world and level are its AI's, else the AI world of its space on level 0.
inline constexpr float CAR_EXIT_ROLLING_SPEED = 1.388889f; // 5 km/h
inline constexpr float CAR_EXIT_SIDE = 7.0f;
Vector3D GetCarExitPoint(const CarEntity& car);
