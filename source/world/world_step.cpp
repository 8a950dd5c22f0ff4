// The game object's world step: see world_step.h.
#include "world/world_step.h"

#include "core/settings.h"
#include "kernel/game_application.h"
#include "world/geometry_storage.h"
#include "world/portal_world.h"

namespace {

void Build_World(GameApplication&, bool) {
    // Both register with the game object (the current kernel), which owns them from here on.
    new World_Geometry_Storage(Settings().World.Text());
    new Portal_World_class(Settings().World.Text());
}

} // namespace

void Install_World_Step() {
    Set_Entity_Step_Builder(ENTITY_STEP_WORLD, Build_World);
}
