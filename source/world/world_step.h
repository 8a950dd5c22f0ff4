// The game object's world step (ENTITY_STEP_WORLD, "  World: " + World): it loads the world
// file named by the setting `World` as the engine module "Geometry Storage"
// (World_Geometry_Storage), then makes the world layer "Portal World" (Portal_World_class).
// Both register with the game object, which owns them and deletes them with itself; a restart
// loads the world again.
//
// A world that does not load throws its text ("Obsolete TKW Version: <file>: <reason>") out of
// the step: the game object is not built and the main window reports the text.
//
// Main thread only.
#pragma once

// Installs the builder of the world step (kernel/game_application.h), the frame step's world
// reload (Game_Services::world_reload), and what a restart forgets of the old game's world
// once it is gone (Game_Services::reset_after_restart): the placed entities' table and the
// respawn points of the placements.
void Install_World_Step();

// The frame step's world reload (the console's "Reload", the world layer's F2 key): the world
// storage is deleted and built anew for `World`, and the cells within 150 units of the start
// point (PlayerX, PlayerY, PlayerZ) load at once. A world that no longer loads is logged as
// "World reload failed: <text>" and the game runs on without one.
void Reload_World();
