// The game object's sky step (ENTITY_STEP_SKY_DOME, "  Sky dome\n"): it makes the sky dome
// (render/sky_dome.h) and the lit windows' manager (world/window_manager.h), which register
// with the game object; the game object owns them and deletes them with itself. The installer also
// answers the panorama's question about the world's cells through the world storage
// (Geometry_Storage); the scene's services answer whether the AI universe exists
// (Install_Scene_Services, scene/render_all.h).
//
// Main thread only.
#pragma once

// Installs the builder of the sky step (kernel/game_application.h) and the sky's cell query.
void Install_Sky_Dome_Step();
