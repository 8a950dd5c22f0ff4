// The cars' place in the game object: the factory's class line, the people's services of the
// cars, the world file's car placements, the console's car spawners, the camera position by
// which the cars choose their physics level, the driver by whom a car kills a player, and the cars' joints
// with the running game (drawing, the Alt key, the colour table, occupied cars).
#pragma once

void Install_Cars();
