// The player's elevator window in the running game (player_elevator.cpp).
#pragma once

// Fills the player's elevator_window slot.
void Install_Player_Elevator_Window();
