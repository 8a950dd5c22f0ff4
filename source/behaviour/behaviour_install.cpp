// The behaviour's services in the running game.
#include "behaviour/behaviour_install.h"

#include "behaviour/annoyed_in_car.h"
#include "behaviour/car_ai_adapter.h"
#include "behaviour/mission_reaction.h"
#include "behaviour/npc_behaviour_types.h"
#include "behaviour/npc_controller.h"
#include "behaviour/offensive.h"
#include "console/console_entries.h"
#include "core/console_entry.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "people/player.h"
#include "physics/contacts.h"
#include "physics/shots.h"
#include "vehicles/car_entity.h"

#include <cstring>

namespace {

// The people's own NPCs (action table 0) get a controller of their template's type; bodies
// of other tables (the robot walker) keep the brain they were made with.
HumanController* Make_Controller(HumanEntity& npc, int table_choice) {
    if (table_choice != 0)
        return nullptr;
    return new NpcController(&npc, 0.45f, npc.characteristics.type);
}

// The behaviour of an NPC body, or null (another entity, the robot walker's own brain).
BehaviourState* Behaviour_Of(Model_Entity_class& npc) {
    if (!(npc.class_bits & CLASS_NPC_HUMAN))
        return nullptr;
    auto* human = dynamic_cast<HumanEntity*>(&npc);
    auto* c = human ? dynamic_cast<NpcController*>(human->Controller()) : nullptr;
    return c ? c->Behaviour() : nullptr;
}

// The guards around a car taken over hear of it from this far (the largest guarded radius).
constexpr float GUARDED_CAR_NOTICE_REACH = 200.0f;

// A human took the wheel. The player taking over a car that belongs to someone else marks it
// as guarded property (the mark stays until the player reaches a road); every NPC around a
// guarded car that got a driver hears who sits in it.
void Entered_Car(CHuman& human, Model_Entity_class& car) {
    auto* c = dynamic_cast<CarEntity*>(&car);
    if (!c)
        return;
    Record_Car_Entry(car);
    if ((human.Type_Bits() & CLASS_NPC_HUMAN) && !(human.Type_Bits() & CLASS_PLAYER))
        Give_Car_To_Npc_Driver(car);
    if ((human.Type_Bits() & CLASS_PLAYER) && c->owner && c->owner != &human)
        car.fields.flags |= ENTITY_TAKEN_MARK;
    if (!(car.fields.flags & ENTITY_TAKEN_MARK))
        return;
    Base_server* kernel = human.Kernel() ? human.Kernel() : Current_Kernel();
    if (!kernel)
        return;
    for (uint32_t id : human.Entity_Ids_Around(GUARDED_CAR_NOTICE_REACH))
        if (Model_Entity_class* e =
                Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(id)))
            if (BehaviourState* b = e != &human ? Behaviour_Of(*e) : nullptr)
                b->OnGuardedCarEntered(&human);
}

// A body or car that hit an NPC in a contact pushed it: its behaviour hears of the push with
// the share of its hit points.
void Tell_Push(Dynamic_Entity_class& npc, Dynamic_Entity_class* by, float share) {
    if (BehaviourState* b = Behaviour_Of(npc))
        b->OnPushed(by, share);
}

// The player's pellet from the weapon in its hand hit an NPC: the NPC takes it as a push of
// that share of its hit points (a shot from any other weapon of the player is not its doing).
void Tell_Player_Shot(Model_Entity_class& npc, Model_Entity_class& player,
                      Model_Entity_class& weapon, float share) {
    auto* hand = dynamic_cast<CHuman*>(&player);
    if (!hand || hand->weapon != &weapon)
        return;
    if (BehaviourState* b = Behaviour_Of(npc))
        b->OnPushed(&player, share);
}

// The player used an NPC whose state takes the use (the neutral state): its behaviour turns
// to the player or starts the barter, which leads on to trade or an employer's offer.
void Tell_Used_By_Player(CHuman& person, CHand& player) {
    if (BehaviourState* b = Behaviour_Of(person))
        b->OnUsedByPlayer(&player);
}

// A shot hit the armour that an NPC wears: the NPC was attacked by the shooter.
void Tell_Attack(Model_Entity_class& npc, Model_Entity_class* shooter) {
    if (!shooter)
        return;
    if (auto* b = dynamic_cast<NpcBehaviour*>(Behaviour_Of(npc)))
        b->OnDamagedBy(shooter);
}

// A guard spawned by the console gets its post.
void Set_Guard_Post(HumanEntity& npc, bool aggressive, bool walking, float x, float y, float radius,
                    float guarded_radius) {
    if (BehaviourState* b = Behaviour_Of(npc))
        b->SetGuardPost(aggressive, walking, x, y, radius, guarded_radius);
}

// The final mission's guard is asked to attack the player.
void Final_Guard_Attack(Model_Entity_class& guard, CHand& player, const char* reason) {
    BehaviourState* b = Behaviour_Of(guard);
    if (!b)
        return;
    StateRequest r;
    r.state = STATE_ATTACKING;
    r.reason = reason;
    r.target = &player;
    b->RequestStateSwitch(r);
}

// ---- the missions' handlers of an NPC ----

NpcBehaviour* Npc_Behaviour_Of(Model_Entity_class& npc) {
    return dynamic_cast<NpcBehaviour*>(Behaviour_Of(npc));
}

MissionReaction* Mission_Part_Of(Model_Entity_class& npc) {
    NpcBehaviour* b = Npc_Behaviour_Of(npc);
    return b ? dynamic_cast<MissionReaction*>(b->Part(PART_MISSION_REACTION)) : nullptr;
}

// Sets or clears one mission flag of the NPC's behaviour.
void Mission_Flag(Model_Entity_class& npc, int32_t flag, bool clear) {
    if (NpcBehaviour* b = Npc_Behaviour_Of(npc))
        b->mission_flags = clear ? b->mission_flags & ~flag : b->mission_flags | flag;
}

void Install_Mission_Npc_Hooks() {
    Mission_Npc_Hooks& h = Mission_Npc_Services();
    h.set_post = [](Model_Entity_class& npc, const Vector3D& point, float radius) {
        if (MissionReaction* m = Mission_Part_Of(npc))
            m->Set_Post(point, radius);
    };
    h.set_escort = [](Model_Entity_class& npc, Model_Entity_class* entity, bool clear) {
        if (MissionReaction* m = Mission_Part_Of(npc))
            m->Set_Escort(entity, clear);
    };
    h.set_facing = [](Model_Entity_class& npc, Model_Entity_class* entity, bool clear) {
        if (NpcBehaviour* b = Npc_Behaviour_Of(npc)) {
            b->partner = entity;
            if (entity)
                b->Body().Watch(entity);
            Mission_Flag(npc, MF_FACE_PARTNER, clear);
        }
    };
    h.set_non_aggressive = [](Model_Entity_class& npc, bool clear) {
        Mission_Flag(npc, MF_NON_AGGRESSIVE, clear);
    };
    h.set_aggressive_guard = [](Model_Entity_class& npc, bool clear) {
        Mission_Flag(npc, MF_AGGRESSIVE_GUARD, clear);
    };
    h.set_victim = [](Model_Entity_class& npc, Model_Entity_class* victim) {
        if (MissionReaction* m = Mission_Part_Of(npc))
            m->Set_Victim(victim);
    };
    h.set_player_killer = [](Model_Entity_class& npc, bool clear) {
        Mission_Flag(npc, MF_PLAYER_KILLER, clear);
    };
    h.set_unprotected = [](Model_Entity_class& npc, bool unprotected) {
        if (NpcBehaviour* b = Npc_Behaviour_Of(npc))
            b->SetUnprotected(unprotected);
    };
}

// The behaviour's console entries: the logical OpaOpaOpa (attackers walk to where the player's
// last shot hit).
void Register_Behaviour_Console_Entry(CConsoleBase* console, const char* name) {
    if (std::strcmp(name, "OpaOpaOpa") == 0)
        Register_Console_Variable(console, CONSOLE_LOGICAL, name, &Opa_Opa_Opa(), false,
                                  ConsoleValue(), ConsoleValue());
}

} // namespace

Behaviour_Services_Hooks& Behaviour_Services() {
    static Behaviour_Services_Hooks hooks;
    return hooks;
}

namespace {

// The describe slot is shared: the missions mark employers in it, the cars add theirs.
void (*Earlier_Describe)(Model_Entity_class* entity, Behaviour_Target_Info& info) = nullptr;
void Describe_Car_After(Model_Entity_class* entity, Behaviour_Target_Info& info) {
    if (Earlier_Describe)
        Earlier_Describe(entity, info);
    Describe_Car(entity, info);
}

} // namespace

void Install_Npc_Behaviour() {
    Npc_Services().make_controller = Make_Controller;
    Npc_Services().set_guard_post = Set_Guard_Post;
    Npc_Services().car_occupied = Tell_Car_Occupied;
    Player_Trade_Services().used_by_player = Tell_Used_By_Player;
    Contact_Hooks().tell_hit = Tell_Push;
    Shot_Hooks().tell_player_shot = Tell_Player_Shot;
    Shot_Hooks().tell_attack = Tell_Attack;
    Shot_Hooks().player_hit = Record_Player_Hit;
    Console_Register_Behaviour_Entry = Register_Behaviour_Console_Entry;
    Player_Services().final_mission_attack = Final_Guard_Attack;
    Human_Services().entered_car = Entered_Car;
    Install_Mission_Npc_Hooks();
    Install_AI_Overhead();
    Behaviour_Services().car_ai = Npc_Car_AI;
    Chain_Service_Hook(Behaviour_Services().describe, Earlier_Describe, Describe_Car_After);
}
