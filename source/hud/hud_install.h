// The HUD in the running game: Install_HUD puts the display into the game object's creation
// table ("  Overhead display", ENTITY_STEP_OVERHEAD: one COverhead over the current texture
// manager) and the help window ("  Help", ENTITY_STEP_HELP), plugs its 17-byte record into the
// saved game (SAVED_RECORD_HUD) and gives the player's damage-diagram service to it.
#pragma once

void Install_HUD();
