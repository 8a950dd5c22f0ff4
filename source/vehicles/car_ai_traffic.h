// The AI traffic of the game: AI cars made on the roads of the AI world (the car hook of the
// AI queries that FindFreeSpot calls), the console commands that make them ("AiRandomCreateCar
// <count>": cars in random squares of the life zone; "AiCreateCarAt <x> <y>": one car in the
// square under the point), and the car AI moving its car at the kinematic physics levels.
//
// Main thread only.
#pragma once

#include <cstdint>

class CConsoleBase;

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
// The car hook of the AI queries: a CarEntity of the description, dropped and awake, given to
// its AI on the level of the AI world of its space.
void Install_AI_Traffic();
