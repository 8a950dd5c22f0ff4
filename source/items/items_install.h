// The items' place in the game object: the item classes, weapons, table services and
// inventories; the three item tables ("Data\DoorKeys.dat", "Data\Preferences.dat",
// "Data\Items.dat") read anew for every game object and freed with it (a table that cannot be
// read is left empty and logged); the doors closer made with the interface step.
#pragma once

// Installs them into the game object's service table and creation steps
// (kernel/game_application.h); the hooks that stood there before run after the items' own.
void Install_Items();
