/*
 * Turns placement records into people through a factory function, which the install call must
 * first put into the world layer's table.
 */
#include "people/npc_placements.h"

#include "people/npc.h"
#include "world/placed_entities.h"

Placed_Entity* Create_Placed_Npc(const Placement_Request& request) {
    auto* npc =
        new HumanEntity(request.model_file, request.name, request.space, 0, &request.position,
                        &request.orientation, PLACED_NPC_PREFERENCE, false, true);
    return npc;
}

void Install_Npc_Placements() {
    Placed_Entity_Factories[PLACEMENT_PEDESTRIAN] = Create_Placed_Npc;
}
