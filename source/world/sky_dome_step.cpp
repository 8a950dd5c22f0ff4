// The game object's sky step: see sky_dome_step.h.
#include "world/sky_dome_step.h"

#include "kernel/game_application.h"
#include "render/sky_dome.h"
#include "space/geometry_storage.h"
#include "world/window_manager.h"

namespace {

void Build_Sky_Dome(GameApplication&, bool) {
    // Registered with the game object (the current kernel), which owns it from here on.
    new CSkyDome();
    // The lit building windows are made in the same step (the storage places their instances).
    Create_Window_Manager();
}

// A cell the storage holds loaded (STORAGE_URGENT: the look-up of the panorama).
bool Cell_Loaded(int index) {
    Geometry_Storage_class* storage = Geometry_Storage();
    return storage &&
           Geometry_Storage_class::Is_Loaded_Cell(storage->Get_Cell(index, STORAGE_URGENT));
}

} // namespace

void Install_Sky_Dome_Step() {
    Set_Entity_Step_Builder(ENTITY_STEP_SKY_DOME, Build_Sky_Dome);
    Sky_World().cell_loaded = Cell_Loaded;
}
