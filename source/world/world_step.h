// The game object's world step (ENTITY_STEP_WORLD, "  World: " + World): it loads the world
// file named by the setting `World` as the engine module "Geometry Storage"
// (World_Geometry_Storage), then makes the engine module "Portal World" (Portal_World_class)
// for the same world. The modules register with the game object, which owns them and deletes
// them with itself; a restart loads the world again.
//
// A world that does not load throws its text ("Obsolete TKW Version: <file>: <reason>") out of
// the step: the game object is not built and the main window reports the text.
//
// Main thread only.
#pragma once

// Installs the builder of the world step (kernel/game_application.h).
void Install_World_Step();
