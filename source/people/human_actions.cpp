// The human's action methods: movement and posture, gestures and moods, death and hit bends,
// armour, and the notices to the objects around. Weapons, aim and putting things down are in
// human_weapons.cpp.
#include "people/human.h"

#include "core/settings.h"
#include "entity/entity_replication.h"
#include "items/inventory.h"
#include "items/weapon.h"
#include "kernel/base_server.h"
#include "model/action_script.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "model/model_element.h"
#include "model/node_animation.h"
#include "space/space.h"
#include "sys/random.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.2831853f;
// Half width (radians) of the window of each death direction.
constexpr float DEATH_WINDOW = 0.26f;
constexpr float DEATH_TURN_TIME = 0.5f;
// A movement rate below this is replaced.
constexpr float LOWEST_RATE = 0.15f;
// The kernel code of the notices: immediate, game channel.
constexpr uint32_t NOTICE_CODE = 0x40000002u;
// The bend of a limb after a hit (radians) and the element kind of a bendable part.
constexpr float HIT_BEND_ANGLE = 0.7853982f;
constexpr uint8_t ELEMENT_KIND_LIMB = 200;

// The rate for the players of the animation a running action last started.
void Set_Action_Rate(CModel* model, const ActionGroup* group, const RunningAction* action,
                     float rate) {
    // An action that has not started an animation has no range to address, so the call leaves the
    // model as it is.
    if (!model || !group || !action || !action->animation_command)
        return;
    const int32_t range = action->animation_command->number;
    if (range < 0)
        return;
    // Nodes of the group without a player are skipped, so a group may list more nodes than the
    // model animates.
    for (uint16_t node : group->nodes)
        if (anim::CNodeAnimation* player = model->Node_Animation(node))
            player->SetSpeed(range, rate, anim::CHANNEL_KEY);
}

// The rate of a movement animation: speed over the animation's own speed, a rate below
// LOWEST_RATE replaced by `low`. An animation without a measured speed plays at 1.
float Movement_Rate(float speed, float own_speed, float low) {
    // This guard also keeps the division below from a zero divisor.
    if (own_speed <= 0)
        return 1.0f;
    // The sign is dropped because the callers pick a forward or backward animation by it. With an
    // own speed of 2, a speed of -3 gives 1.5, while 0.2 gives 0.1, which is under LOWEST_RATE and
    // becomes `low`.
    const float rate = std::fabs(speed) / own_speed;
    return rate < LOWEST_RATE ? low : rate;
}

} // namespace

// ---- helpers ----

std::string CHuman::Weapon_Form(const char* format) const {
    // With no weapon in hand "%s" is replaced by nothing, so "stand_%s" would give "stand_".
    std::string name = weapon ? weapon->Name().Text() : "";
    std::string out;
    for (const char* p = format; *p; ++p) {
        // "%s" is the one pattern replaced, at each place it occurs; any other '%' is copied as it
        // is. Reading p[1] stays inside the string because p[0] is not the terminator here.
        if (p[0] == '%' && p[1] == 's') {
            out += name;
            ++p;
        } else {
            out += *p;
        }
    }
    // The whole result is lowered, the text of the format as well as the weapon's name. The cast
    // is needed because tolower is undefined for negative char values.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Pushes the stored movement_rate to the players of movement_action. The movement methods call it
// after Start, so that the rate goes to the animation the action holds by then, and also when
// nothing was restarted and just the speed changed.
void CHuman::Apply_Movement_Rate() {
    Set_Action_Rate(Model(), all_group, movement_action, movement_rate);
}

void CHuman::Reset_Boredom() {
    state &= ~HUMAN_BORED;
    // A fresh interval is drawn at each reset, so that humans do not all get bored together: a
    // draw of 16384 gives 5 + 5 * 0.5 = 7.5.
    boredom_interval = 5.0f + 5.0f * float(Random_Int()) / 32768.0f;
    boredom_countdown = boredom_interval;
}

// Other bodies keep the flag; it is cleared for a player body alone.
void CHuman::Local_Move_Off() {
    if (state & HUMAN_PLAYER_BODY)
        state &= ~HUMAN_LOCAL_MOVE;
}

// Sends the notice number, without further data, to each entity within HUMAN_NOTICE_REACH, with
// this human as the sender. Without a kernel nothing is sent.
void CHuman::Send_Notice(uint8_t number) {
    Base_server* kernel = Kernel();
    if (!kernel)
        return;
    for (uint32_t target : Entity_Ids_Around(HUMAN_NOTICE_REACH)) {
        uint8_t buffer[16];
        // A target is passed over when the notice cannot be packed into the buffer.
        if (Pack_Replication(number, {}, buffer, sizeof buffer))
            kernel->Message(NOTICE_CODE, Id(), target, buffer);
    }
}

// ---- movement and posture ----

bool CHuman::Begin_Move(float speed) {
    // A false result has two meanings for Go and Run. During a jump nothing has been changed; at
    // zero speed the human is already marked as moving and its boredom reset, but the caller
    // starts no animation and leaves the rate alone.
    if (state & HUMAN_JUMPING)
        return false;
    Local_Move_Off();
    Reset_Boredom();
    state |= HUMAN_MOVING;
    return speed != 0;
}

void CHuman::Go(float speed) {
    // Begin_Move stands first, so its state changes happen even when the "start_go" script state
    // then ends the call.
    if (!Begin_Move(speed) || Script_State("start_go"))
        return;
    movement_speed = std::fabs(speed);
    // An animation already playing in the wanted direction is not started again, which would throw
    // it back to its beginning on repeated calls; it just gets the new rate below.
    if (speed > 0 && !Table_State(CHumanActionTable::GO))
        Start("go", &movement_action);
    else if (speed < 0 && !Table_State(CHumanActionTable::GO_BACK))
        Start("go_back", &movement_action);
    movement_rate = Movement_Rate(speed, walk_speed, Settings().AnimationEndSpeed);
    Apply_Movement_Rate();
}

void CHuman::Run(float speed) {
    // Unlike Go, no script state can hold back a run, and movement_speed is left as it was.
    if (!Begin_Move(speed))
        return;
    if (speed > 0 && !Table_State(CHumanActionTable::RUN))
        Start("run", &movement_action);
    else if (speed < 0 && !Table_State(CHumanActionTable::RUN_BACK))
        Start("run_back", &movement_action);
    movement_rate = Movement_Rate(speed, run_speed, Settings().AnimationEndSpeed);
    Apply_Movement_Rate();
}

void CHuman::Stop() {
    // A jump or a seat in a car owns the posture, so the request is dropped and not kept for
    // later.
    if (state & (HUMAN_JUMPING | HUMAN_IN_CAR))
        return;
    state &= ~HUMAN_MOVING;
    movement_speed = 0;
    // The rate is stored but not sent to the players: "stop" runs in stance_action, while
    // Apply_Movement_Rate works on movement_action.
    movement_rate = 1.0f;
    Start("stop", &stance_action);
}

void CHuman::Climb(float speed) {
    if (state & HUMAN_JUMPING)
        return;
    Local_Move_Off();
    Reset_Boredom();
    state &= ~HUMAN_MOVING;
    const CActions* a = Actions();
    // The table state alone is not enough: one of the two climb actions must also be listed, else
    // a new one is started. A speed of zero then takes "climb_back".
    const bool climbing = Table_State(CHumanActionTable::CLIMB) && a &&
                          (a->IsActionListed("climb") || a->IsActionListed("climb_back"));
    if (!climbing)
        Start(speed > 0 ? "climb" : "climb_back", &movement_action);
    movement_rate = Movement_Rate(speed, climb_speed, Settings().AnimationEndSpeed);
    Apply_Movement_Rate();
}

void CHuman::Swim(float speed, bool under_water) {
    Local_Move_Off();
    Reset_Boredom();
    state &= ~HUMAN_MOVING;
    // Swimming waits until the weapon script has reached "gun_hidden". Until then a call just
    // updates the flags above, so the caller has to repeat it for the animation to start.
    if (!Script_State("gun_hidden"))
        return;
    const bool swimming = Table_State(CHumanActionTable::SWIM);
    if (under_water) {
        // The SWIM table state covers both kinds of swimming, so HUMAN_UNDER_WATER tells them
        // apart. Diving or surfacing while already swimming therefore starts the other animation.
        if (!swimming || !(state & HUMAN_UNDER_WATER)) {
            Start("swim_underwater", &movement_action);
            state |= HUMAN_UNDER_WATER | HUMAN_SWIMMING;
        }
    } else if (!swimming || (state & HUMAN_UNDER_WATER)) {
        Start("swim", &movement_action);
        state = (state | HUMAN_SWIMMING) & ~HUMAN_UNDER_WATER;
    }
    // The replacement rate is 1 here, not the setting used on land: a swimmer who hardly moves
    // still strokes at full pace. With a swim speed of 2, a speed of 0.2 gives 0.1 and so plays at
    // 1.
    movement_rate = Movement_Rate(speed, swim_speed, 1.0f);
    Apply_Movement_Rate();
}

void CHuman::Rotate(float angle) {
    state &= ~HUMAN_BORED;
    // Robots and bodies that are not the player's are turned at once by the angle. For a player
    // body the angle is not used here: it gets the "rotate" animation, and that just when it
    // stands still and is not rotating yet.
    if (!(state & HUMAN_PLAYER_BODY) || (Type_Bits() & CLASS_ROBOT)) {
        Matrix3D turned;
        // The product is built in a matrix of its own, so the orientation is not overwritten while
        // it is still being read.
        Matrix3D::Multiply(turned, fields.orientation, Matrix3D::Rotation_Z(angle));
        fields.orientation = turned;
        fields.flags |= ENTITY_MOVED;
    } else if (!(state & HUMAN_MOVING) && !Table_State(CHumanActionTable::ROTATE)) {
        Start("rotate");
    }
}

void CHuman::ToggleCrouch() {
    if (state & HUMAN_JUMPING)
        return;
    const bool crouched = state & HUMAN_CROUCHED;
    // The flag flips only if the animation could be started, so the flag and the visible posture
    // stay in step.
    if (Start(crouched ? "end_crouch" : "start_crouch", &gesture_action))
        state ^= HUMAN_CROUCHED;
}

void CHuman::Jump() {
    if (state & HUMAN_JUMPING)
        return;
    // While HUMAN_JUMPING is set, Go, Run, Climb, Stop, ToggleCrouch and Fear return without
    // effect. Nothing in this method clears it again.
    state = (state | HUMAN_JUMPING) & ~(HUMAN_MOVING | HUMAN_BORED);
    if (!Table_State(CHumanActionTable::JUMP))
        Start("jump", &weapon_action);
    // Crouching takes precedence over running. With a jump_rate of 2 a crouched jump plays at 2.6,
    // a running one at 1 and any other at 2.
    const float factor = (state & HUMAN_CROUCHED)              ? 1.3f
                         : Table_State(CHumanActionTable::RUN) ? 0.5f
                                                               : 1.0f;
    Set_Action_Rate(Model(), all_group, weapon_action, factor * jump_rate);
}

// Works the speed back from the rate, so it can differ from the speed asked of Go or Run when the
// rate was below LOWEST_RATE and got replaced. Outside the GO and RUN states the answer is 0.
float CHuman::GetMoveSpeed() {
    if (Table_State(CHumanActionTable::GO))
        return movement_rate * walk_speed;
    if (Table_State(CHumanActionTable::RUN))
        return movement_rate * run_speed;
    return 0;
}

void CHuman::SetMoveSpeed(float speed) {
    // The lower limit of Movement_Rate is not applied here, so a speed of 0 gives a rate of 0. The
    // checks for a positive own speed prevent a division by zero and fall through to a rate of 1.
    if (Table_State(CHumanActionTable::GO) && walk_speed > 0)
        movement_rate = speed / walk_speed;
    else if (Table_State(CHumanActionTable::RUN) && run_speed > 0)
        movement_rate = speed / run_speed;
    else
        movement_rate = 1.0f;
    Apply_Movement_Rate();
}

float CHuman::GetRunSpeed() {
    const float r = running_kmh, w = walking_kmh;
    const float load = Settings().InventoryMass >= 0 ? Settings().InventoryMass : 0.0f;
    if (load > 100)
        return r;
    // Each unit of load takes a hundredth of the gap between running and walking. Running 20,
    // walking 5 and load 40 give 20 - 40 * 15 * 0.01 = 14; at load 100 the walking speed is left.
    return std::max(w, r - load * (r - w) * 0.01f);
}

// ---- gestures and moods ----

void CHuman::Take() {
    state &= ~HUMAN_MOVING;
    Start("take", &gesture_action);
}

void CHuman::Use() {
    // The action needs empty hands; with a weapon held, state and boredom stay untouched too.
    if (weapon)
        return;
    state &= ~HUMAN_MOVING;
    Local_Move_Off();
    Reset_Boredom();
    Start("use", &gesture_action);
}

void CHuman::Talk() {
    Start("talk", &gesture_action);
}

void CHuman::Kick() {
    state &= ~HUMAN_MOVING;
    Local_Move_Off();
    Reset_Boredom();
    Start("kick", &gesture_action);
}

void CHuman::Pull() {
    state &= ~HUMAN_MOVING;
    Local_Move_Off();
    Start("pull", &movement_action);
}

void CHuman::ShowAggression(int kind, int level) {
    static const char* const KINDS[4] = {"civilian", "neutral", "bandit", "cop"};
    // Checked before the table is read, since kind is used directly as an index.
    if (kind < 0 || kind > 3)
        return;
    state &= ~HUMAN_MOVING;
    char name[64];
    // Kind 2 with level 1 gives "agression_bandit_1". The spelling is part of the action name
    // handed to Start. The level is not limited here, but even the longest int fits the buffer.
    std::snprintf(name, sizeof name, "agression_%s_%i", KINDS[kind], level);
    Start(name, &gesture_action);
}

void CHuman::Fear() {
    if (state & HUMAN_JUMPING)
        return;
    state &= ~HUMAN_MOVING;
    Reset_Boredom();
    Start("fear", &gesture_action);
    Start("afraid", &gesture_action);
}

void CHuman::StandAfraid() {
    state &= ~HUMAN_MOVING;
    Reset_Boredom();
    Start("fear", &gesture_action);
    Start("stand_afraid", &gesture_action);
}

void CHuman::FearAndRun(float speed) {
    // The fear gesture starts even during a jump, when Run itself returns without effect.
    Start("fear", &gesture_action);
    Run(speed);
}

void CHuman::StandNormal(bool afraid) {
    state &= ~HUMAN_MOVING;
    Local_Move_Off();
    Reset_Boredom();
    // Here "fear" runs as a stance in stance_action, whereas Fear and StandAfraid play it as a
    // gesture.
    Start(afraid ? "fear" : "normal", &stance_action);
}

// ---- death and hits ----

void CHuman::Die(const Vector3D& hit_direction, bool running, const char* name) {
    CModel* m = Model();
    // Bends from earlier hits end with the death. BendOnHit does not refuse a dead human, so later
    // hits can add new ones.
    hit_bends.clear();
    if (weapon) {
        // Both triggers are released while the weapon is still held, before it is dropped or
        // deleted below.
        if (Human_Weapon* ops = Weapon_Ops()) {
            ops->StopFire(0);
            ops->StopFire(1);
        }
        // Remembered because DropWeapon may change the member; the comparison below then tells
        // whether the weapon is still in hand. A player body skips the drop, so its weapon reaches
        // the deletion.
        Model_Entity_class* held = weapon;
        if (!(state & HUMAN_PLAYER_BODY))
            DropWeapon();
        // A weapon held at death does not stay in the world (the put-down weapon is gone
        // already unless it was the rocket launcher or could not be placed).
        if (weapon == held || weapon == nullptr) {
            if (held && !held->Has_Flags(EXEC_DELETED) && held == weapon)
                Delete_Execute(held);
            weapon = nullptr;
        }
    }
    state &= ~HUMAN_MOVING;

    // The order is fixed: entry d belongs to a hit direction d quarter turns from forward towards
    // the left, as the loop below counts them.
    static const char* const RUN_NAMES[4] = {"death_run_forward", "death_run_left",
                                             "death_run_backward", "death_run_right"};
    static const char* const STAY_NAMES[4] = {"death_stay_forward", "death_stay_left",
                                              "death_stay_backward", "death_stay_right"};
    std::string chosen;
    bool turn = false;
    // Swimming and sitting in a car have a single animation each, so no direction is worked out
    // and no turn is made.
    if (state & HUMAN_SWIMMING) {
        chosen = "death_underwater";
    } else if (state & HUMAN_IN_CAR) {
        chosen = "death_in_car";
    } else {
        const Vector3D forward = fields.orientation.Column(0);
        const Vector3D left = fields.orientation.Column(1);
        // The angle of the hit in the human's own plane, moved to 0 up to a full circle. A hit
        // pointing left gives PI / 2 and entry 1; one pointing right gives -PI / 2, which becomes
        // 3 * PI / 2 and entry 3.
        float f = std::atan2(hit_direction.Dot(left), hit_direction.Dot(forward));
        if (f < 0)
            f += TWO_PI;
        // The direction whose window holds the angle, else the one whose window edge is
        // nearest (angles compared around the circle).
        int best = 0;
        float best_gap = 1e9f;
        for (int d = 0; d < 4; ++d) {
            float gap = std::fabs(f - float(d) * (PI / 2));
            // Takes the shorter way round. An angle of 6.1 is 6.1 from forward one way but about
            // 0.18 the other, so forward is chosen and, being inside the window, needs no turn.
            gap = std::min(gap, TWO_PI - gap);
            if (gap < best_gap)
                best_gap = gap, best = d;
        }
        turn = best_gap > DEATH_WINDOW;
        chosen = (running ? RUN_NAMES : STAY_NAMES)[best];
        if (turn) {
            Vector3D h(hit_direction.x, hit_direction.y, 0);
            // A hit from straight above or below has no horizontal part to normalize, so forward
            // stands in for it.
            h = h.Length() > 0 ? h.Normalized() : forward;
            const Vector3D axis = best == 0   ? -forward
                                  : best == 1 ? -left
                                  : best == 2 ? forward
                                              : left;
            const float s = best == 1 ? 1.0f : -1.0f;
            // Rounding can push a component of a unit vector slightly past 1, for which acos gives
            // no number.
            const auto clamp = [](float v) { return std::max(-1.0f, std::min(1.0f, v)); };
            death_turn_time = DEATH_TURN_TIME;
            death_turn_rate = (std::acos(clamp(axis.x)) - std::acos(clamp(-h.x))) * s;
        }
    }
    // A name from the caller replaces just the animation; a turn worked out above still takes
    // place.
    if (name && *name)
        chosen = name;
    // A death with a turn is recorded in death_action; one without a turn is started with no
    // action record.
    if (turn)
        Start(chosen.c_str(), &death_action);
    else
        Start(chosen.c_str());
    // Read before the flag is set, so a second call on a dead human does not report the death
    // again.
    const bool was_dead = (state & HUMAN_DEAD) != 0;
    state |= HUMAN_DEAD;
    fields.physics_state |= 0x2;
    (void)m;
    // The report comes last, when the weapon is dealt with and the dead state is set, so the
    // receiver sees the finished result.
    if (!was_dead && Human_Services().died)
        Human_Services().died(*this);
}

void CHuman::BendOnHit(const Vector3D& hit_direction, uint16_t node) {
    CModel* m = Model();
    if (!m || !Settings().PseudoKinematics || (state & HUMAN_IN_CAR))
        return;
    const CModelNode* hit = m->Node(node);
    if (!hit || !hit->element || hit->element->GetKind() != ELEMENT_KIND_LIMB)
        return;
    // The hit node, then the first child of each of its children that is a bone node.
    std::vector<uint16_t> visited{node};
    // Walks the children through their sibling links until MODEL_NO_NODE or an index the model
    // does not know.
    for (uint16_t c = hit->first_child; c != MODEL_NO_NODE;) {
        const CModelNode* child = m->Node(c);
        if (!child)
            break;
        const CModelNode* bone = m->Node(child->first_child);
        if (bone && bone->kind == 1)
            visited.push_back(child->first_child);
        c = child->next_sibling;
    }
    for (uint16_t v : visited) {
        const CModelNode* n = m->Node(v);
        if (!n || !m->GetGrandParent(v))
            continue;
        Vector3D centre;
        int bones = 0;
        // Averages the positions of the bones one level further on. The direction from this node
        // to that average stands for the limb; a node with no such bones has no direction and is
        // not bent.
        for (uint16_t c = n->first_child; c != MODEL_NO_NODE;) {
            const CModelNode* child = m->Node(c);
            if (!child)
                break;
            const CModelNode* bone = m->Node(child->first_child);
            if (bone && bone->kind == 1) {
                centre += m->Transform(child->first_child).position;
                ++bones;
            }
            c = child->next_sibling;
        }
        if (bones == 0)
            continue;
        // A node that still has a bend record is left alone, so quick hits neither add up nor
        // restart the bend.
        if (std::any_of(hit_bends.begin(), hit_bends.end(),
                        [&](const HitBendRecord& r) { return r.node == v; }))
            continue;
        centre *= 1.0f / float(bones);
        const Vector3D along = centre - m->Transform(v).position;
        Vector3D axis = along.Cross(hit_direction);
        // A hit running along the limb gives a cross product near zero; there is no side to bend
        // to, and normalizing it would divide by almost nothing.
        if (axis.Length() < 1e-6f)
            continue;
        axis = axis.Normalized();
        HitBendRecord bend;
        bend.node = v;
        // The limb bends away from the hit: back when the bone points along the hit.
        bend.angle = along.Dot(hit_direction) > 0 ? -HIT_BEND_ANGLE : HIT_BEND_ANGLE;
        bend.initial = Matrix3D::Rotation_Z(bend.angle);
        bend.remaining = 1.0f;
        hit_bends.push_back(bend);
        m->SetNodeLocalTransform(v, &bend.initial, nullptr);
    }
    // A sleeping body is woken even when this hit added no new bend.
    if ((state & HUMAN_DEAD) && Has_Flags(EXEC_SLEEPING))
        Wake();
}

// ---- the inventory ----

CInventory* CHuman::Inventory() const {
    // The result can be null, and the methods here that use it check for that before they touch
    // it.
    return Part_Inventory(*this, 0);
}

Model_Entity_class* CHuman::Find_Item(const char* name) {
    CInventory* own = Inventory();
    if (!own || !name)
        return nullptr;
    // The search resumes behind each item that is flagged as the local player's weapon, so a later
    // item of the same name can still be found. A negative index ends it.
    for (int i = own->FindByName(name); i >= 0; i = own->FindByName(name, i + 1))
        if (Model_Entity_class* item = own->GetItem(i, 0xFFFFFFFFu);
            item && !(item->fields.flags & ENTITY_LOCAL_PLAYER_WEAPON))
            return item;
    return nullptr;
}

void CHuman::Take_From_Inventory(Model_Entity_class& item) {
    // The item may also come from outside the inventory, so it is removed just when it is really
    // in there.
    if (CInventory* own = Inventory(); own && own->Contains(&item))
        own->Remove(&item, true, false);
}

// ---- armour ----

void CHuman::PutOnArmour(Model_Entity_class* suit, bool quiet) {
    if (!suit)
        return;
    // The pairs belong to one suit; left in place, those of an earlier suit would be applied to
    // the new one.
    armour_nodes.clear();
    body_nodes.clear();
    CModel* m = Model();
    const CModelNode* link = m ? m->FindNode("Armor link", false) : nullptr;
    // A model without this node does not stop the suit from being worn: the steps below still run,
    // and UpdateArmour copies the position over.
    if (link)
        suit->AttachTo(this, link->index, quiet);
    Take_From_Inventory(*suit);
    suit->fields.flags = (suit->fields.flags & ~ENTITY_PASSIVE) | ENTITY_NO_REATTACH;
    // Pairs of node names in the suit's body descriptor (suit node, body node).
    CModel* sm = suit->Model();
    // A suit with another kind of descriptor leaves both lists empty and then follows the human as
    // a whole, without taking over the pose.
    if (sm && m)
        if (const auto* names = dynamic_cast<const CBodyDesc133*>(sm->Body_Desc())) {
            const size_t n = std::min(names->first_texts.size(), names->second_texts.size());
            for (size_t i = 0; i < n; ++i) {
                const CModelNode* sn = sm->FindNode(names->first_texts[i].Text(), false);
                const CModelNode* bn = m->FindNode(names->second_texts[i].Text(), false);
                // A pair is stored only when both nodes exist. This keeps the two lists equally
                // long, and UpdateArmour relies on that by using one index for both.
                if (sn && bn) {
                    armour_nodes.push_back(sn->index);
                    body_nodes.push_back(bn->index);
                }
            }
        }
    state |= HUMAN_ARMOURED;
    armour = Watch(suit);
    suit->Set_Flags(EXEC_WATCHED);
}

void CHuman::TakeOffArmour(bool into_inventory) {
    if (!(state & HUMAN_ARMOURED))
        return;
    // The armoured flag can be set while the pointer is null, so the suit is checked on its own;
    // the flag and the lists are cleared either way.
    if (armour) {
        armour->Detach();
        if (into_inventory)
            if (CInventory* own = Make_Part_Inventory(*this, 0))
                own->Add(armour, false);
    }
    state &= ~HUMAN_ARMOURED;
    // Cleared after the suit has been detached and stored, as both steps still need the pointer.
    armour = nullptr;
    armour_nodes.clear();
    body_nodes.clear();
}

void CHuman::UpdateArmour() {
    if (!(state & HUMAN_ARMOURED) || !armour)
        return;
    // The place is copied on each call, drawn or not; the costlier copy of the pose below is left
    // out while the human is not drawn.
    armour->fields.position = fields.position;
    armour->fields.orientation = fields.orientation;
    armour->fields.flags |= ENTITY_MOVED;
    CModel* m = Model();
    CModel* sm = armour->Model();
    if (!(fields.flags & ENTITY_DRAWN) || !m || !sm)
        return;
    for (size_t i = 0; i < armour_nodes.size(); ++i) {
        const CNodeTransform& t = m->Transform(body_nodes[i]);
        // Local rotation and position are copied, so the suit's node takes the same pose relative
        // to its own parent as the body's node does.
        sm->SetNodeLocalTransform(armour_nodes[i], &t.local_rotation, &t.local_position);
    }
}

void CHuman::PutOnHelmet(Model_Entity_class* new_helmet) {
    if (!new_helmet)
        return;
    CModel* m = Model();
    const CModelNode* link = m ? m->FindNode("Helmet link", false) : nullptr;
    if (link)
        new_helmet->AttachTo(this, link->index, false);
    new_helmet->fields.flags |= ENTITY_NO_REATTACH;
    // A helmet has no node pairs and does not set HUMAN_ARMOURED, so UpdateArmour and
    // TakeOffArmour do not handle it.
    helmet = Watch(new_helmet);
    Take_From_Inventory(*new_helmet);
}

void CHuman::EquipBestArmour() {
    CInventory* own = Inventory();
    if (!own)
        return;
    // The candidates are gathered and compared before anything is put on, because putting an item
    // on takes it out of the inventory being walked.
    std::vector<Model_Entity_class*> items;
    for (int i = 0; i < own->Count(); ++i)
        if (Model_Entity_class* item = own->GetItem(i, HUMAN_ARMOUR_KINDS))
            items.push_back(item);
    Model_Entity_class *suit = nullptr, *best_helmet = nullptr;
    // Starting below zero lets an item with 0 hit points win when nothing better is there. Equal
    // values keep the first: of 50, 80 and 80 the second is taken.
    float suit_protection = -1, helmet_protection = -1;
    for (Model_Entity_class* item : items) {
        const CModel* im = item ? item->Model() : nullptr;
        const CBodyDesc* body = im ? im->Body_Desc() : nullptr;
        if (!body)
            continue;
        const float protection = float(body->hit_points);
        // A suit is known by its body flag, a helmet by a name beginning with lower-case "helm";
        // "helmet_a" counts, "Helmet" does not. Items that are neither are passed over.
        const bool is_suit = (body->hull_flags & HUMAN_SUIT_BODY_FLAG) != 0;
        if (is_suit && protection > suit_protection) {
            suit = item, suit_protection = protection;
        } else if (!is_suit && item->Name().Length() >= 4 &&
                   std::strncmp(item->Name().Text(), "helm", 4) == 0 &&
                   protection > helmet_protection) {
            best_helmet = item, helmet_protection = protection;
        }
    }
    if (suit)
        PutOnArmour(suit, false);
    if (best_helmet)
        PutOnHelmet(best_helmet);
}
