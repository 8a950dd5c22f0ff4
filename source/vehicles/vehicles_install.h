// The cars' place in the game object: the factory's class line, the people's services of the
// cars, the world file's car placements, the console's car spawners, the camera position by
// which the cars choose their physics level, and the driver by whom a car kills a player.
#pragma once

void Install_Cars();
