// The cars' place in the game object: the factory's class line, the people's services of the
// cars, the world file's car placements, the console's car spawners, the camera position and
// the player's location by which the cars choose their physics level (not while the transport
// replays another player's packet), the driver by whom a car kills a player and whom the
// damage of a car compares with the player, the kernel's reset of the frame's counts of cars
// and NPC humans by level, and the cars' joints with the running game (drawing, the Alt key,
// the colour table, occupied cars).
#pragma once

void Install_Cars();
