// Fills the missions' window slots (mission_windows.h) with the running game's windows, and
// the map window's mission marks with the mission list's (called by Install_Missions).
#pragma once

void Install_Mission_Windows();
