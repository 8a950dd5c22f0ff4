// The menu layer in the running game: what Install_UI puts into the game object's creation
// table and into the service hooks of the subsystems below.
//   "  Interface" (ENTITY_STEP_INTERFACE, chained with what stood there): the language file is
//       checked (the game does not start without its fonts and menu screens), the font list is
//       read with the render device's textures (current font 0), the main-menu spawn object on
//       COMMON_MAIN_MENU and the statistics window on COMMON_STATISTICS are made;
//   "  Initial menu" (ENTITY_STEP_INITIAL_MENU, not restarting, InitialMenu on): the main menu;
//   the game data's release: the font list and its textures;
//   the multiplayer world's start of a network game: the kills info (once) and a message window;
//   the player's services: the kills info's rank factors and kill announcements, the end of a
//       game that may not go on (the game-over flag and the main menu), the final mission's
//       message box, the closing of message boxes before a use or a barter;
//   the cars' closing of message boxes.
#pragma once

void Install_UI();
// What Install_UI's end-of-game service does: sets the game-over flag and opens the main menu.
void UI_Game_Over();
