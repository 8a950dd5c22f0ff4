// The behaviour's services in the running game.
#include "behaviour/behaviour_install.h"

#include "behaviour/npc_controller.h"

namespace {

// The people's own NPCs (action table 0) get a controller of their template's type; bodies
// of other tables (the robot walker) keep the brain they were made with.
HumanController* Make_Controller(HumanEntity& npc, int table_choice) {
    if (table_choice != 0)
        return nullptr;
    return new NpcController(&npc, 0.45f, npc.characteristics.type);
}

} // namespace

Behaviour_Services_Hooks& Behaviour_Services() {
    static Behaviour_Services_Hooks hooks;
    return hooks;
}

void Install_Npc_Behaviour() {
    Npc_Services().make_controller = Make_Controller;
}
