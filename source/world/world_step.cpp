// The game object's world step and the frame step's world reload: see world_step.h.
#include "world/world_step.h"

#include "core/bounds.h"
#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "space/world_space.h"
#include "world/geometry_storage.h"
#include "world/placed_entities.h"
#include "world/portal_world.h"

namespace {

// Half the side of the box around the start point that a reload loads at once.
constexpr float RELOAD_PRELOAD_HALF_SIDE = 150.0f;

void Build_World(GameApplication&, bool) {
    // Both register with the game object (the current kernel), which owns them from here on.
    new World_Geometry_Storage(Settings().World.Text());
    new Portal_World_class(Settings().World.Text());
}

// After the old game object is gone: the placements it made (and the respawn points they gave)
// name nothing of the next game, which places its world anew.
void Forget_Placements() {
    Placed_Entity_Map().clear();
    Placement_Respawn_Points().clear();
}

} // namespace

void Reload_World() {
    const GameSettings& s = Settings();
    delete global_geometry_storage;
    World_Geometry_Storage* storage = nullptr;
    try {
        storage = new World_Geometry_Storage(s.World.Text());
    } catch (const Engine_Error& e) {
        // The running game goes on without a world rather than ending in the frame step.
        Log_Printf("World reload failed: %s\n", e.Text());
        return;
    }
    if (World_Space_class* root = storage->Root_Space()) {
        const Vector3D start{s.PlayerX, s.PlayerY, s.PlayerZ};
        const Vector3D half{RELOAD_PRELOAD_HALF_SIDE, RELOAD_PRELOAD_HALF_SIDE,
                            RELOAD_PRELOAD_HALF_SIDE};
        const Box3D box{start - half, start + half};
        root->Prepare_Geometry(&box, 2);
    }
}

void Install_World_Step() {
    Set_Entity_Step_Builder(ENTITY_STEP_WORLD, Build_World);
    Game_Services& services = Game_Service_Hooks();
    services.world_reload = Reload_World;
    services.reset_after_restart = Forget_Placements;
}
