// The mission system in the running game: the mission list "Data\Missions\Missions.dat" read
// with the game tables of every game object (a data folder without it plays without
// employers) and emptied with the game data, and the missions' record of the saved game
// (SAVED_RECORD_MISSIONS, form in mission_records.h) through its owner slot; the game's
// MissionInfo made with the mission list; the HUD's target and countdown for the missions
// (mission_windows.h); the player's use of employers and mission items, the respawn's end of
// the running mission, the statistics' counts, the menu's mission names and the console's
// MissionComplete, MissionPrice and MissionPriceStatistics.
#pragma once

void Install_Missions();

#include <string>

// The console's MissionPrice answer for a bare mission file name: "Payment = %f\nExperience =
// %f\nDetails =\n%s\n" of a trial mission (its created items and people deleted after).
std::string Mission_Price_Text(const char* name);
// MissionPriceStatistics: the balance report written to "missions.txt" in the working folder.
inline constexpr char MISSION_BALANCE_FILE[] = "missions.txt";
bool Write_Mission_Balance_File();
