// The mission system in the running game: the mission list "Data\Missions\Missions.dat" read
// with the game tables of every game object (a data folder without it plays without
// employers) and emptied with the game data, and the missions' record of the saved game
// (SAVED_RECORD_MISSIONS, form in mission_records.h) through its owner slot.
#pragma once

void Install_Missions();
