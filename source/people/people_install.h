// The people's joints to the game object and to the subsystems that ask them: the people table
// read with the game tables, the AI world's district names, the local player's creation step,
// the console's player and people entries, and the player's own camera of the developer's views.
#pragma once

// The people table ("Data\humans.inf") read with the game tables and freed with the game data:
// the first of them, whose services the later installs (the items') chain their own over; the
// AI world's districts answer by the table's district names. Install before the items.
void Install_People_Table();
// "Our body and weapons": the local player at the start point, in the world root; a data folder
// without the body model starts without a player, and says so.
void Install_Player_Step();
// The console's player entries act on the local player character, whose fire the console's key
// stops; the player's own camera of the developer's views (modes 2 and 3) is a game camera on
// it.
void Install_Player_Console();
// The console's people entries and the robot walker's services.
void Install_People_Console();
