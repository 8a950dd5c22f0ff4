// The behaviour's services in the running game.
#include "behaviour/behaviour_install.h"

#include "behaviour/car_ai_adapter.h"
#include "behaviour/npc_controller.h"
#include "physics/contacts.h"

namespace {

// The people's own NPCs (action table 0) get a controller of their template's type; bodies
// of other tables (the robot walker) keep the brain they were made with.
HumanController* Make_Controller(HumanEntity& npc, int table_choice) {
    if (table_choice != 0)
        return nullptr;
    return new NpcController(&npc, 0.45f, npc.characteristics.type);
}

// A body or car that hit an NPC in a contact pushed it: its behaviour hears of the push with
// the share of its hit points.
void Tell_Push(Dynamic_Entity_class& npc, Dynamic_Entity_class* by, float share) {
    if (!(npc.class_bits & CLASS_NPC_HUMAN))
        return;
    auto& human = static_cast<HumanEntity&>(npc);
    if (auto* c = dynamic_cast<NpcController*>(human.Controller()))
        if (BehaviourState* b = c->Behaviour())
            b->OnPushed(by, share);
}

} // namespace

Behaviour_Services_Hooks& Behaviour_Services() {
    static Behaviour_Services_Hooks hooks;
    return hooks;
}

void Install_Npc_Behaviour() {
    Npc_Services().make_controller = Make_Controller;
    Contact_Hooks().tell_hit = Tell_Push;
    Behaviour_Services().car_ai = Npc_Car_AI;
    Behaviour_Services().describe = Describe_Car;
}
