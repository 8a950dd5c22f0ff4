// The four NPC behaviour types: their parts, dispatch tables, probabilities and overrides.
#include "behaviour/npc_behaviour_types.h"
#include "behaviour/guard.h"
#include "behaviour/mission_reaction.h"
#include "behaviour/neutral_state.h"
#include "behaviour/offensive.h"

#include "mission/human_characteristics.h"
#include "people/human.h"

namespace {

// Part_Name indexes this array with the Part_Id itself, so the names have to stand in the order of
// that enum. A missing name at the end would still compile and leave a null pointer there.
const char* const PART_NAMES[PART_COUNT] = {
    "BehaviourState", "FearLevel",    "AimWatcher",      "Panic",    "PanicInCar", "Berserk",
    "Frightened",     "NeutralState", "MissionReaction", "Guard",    "Annoyed",    "AnnoyedInCar",
    "Pursuit",        "Offensive",    "Driving",         "AIFleeing"};

// A null entry means no maker was registered for that part, and the constructor then falls back on
// Built_Maker.
Part_Maker part_makers[PART_COUNT] = {};

// The parts built so far; the others are plain parts until their states register.
Part_Maker Built_Maker(Part_Id id) {
    switch (id) {
    case PART_DRIVING:
        return Make_Driving;
    case PART_ANNOYED:
        return Make_Annoyed;
    case PART_FEAR_LEVEL:
        return Make_Fear_Level;
    case PART_AIM_WATCHER:
        return Make_Aim_Watcher;
    case PART_FRIGHTENED:
        return Make_Frightened;
    case PART_NEUTRAL_STATE:
        return Make_Neutral_State;
    case PART_AI_FLEEING:
        return Make_Fleeing;
    case PART_PANIC:
        return Make_Panic;
    case PART_BERSERK:
        return Make_Berserk;
    case PART_PANIC_IN_CAR:
        return Make_Panic_In_Car;
    case PART_ANNOYED_IN_CAR:
        return Make_Annoyed_In_Car;
    case PART_PURSUIT:
        return Make_Pursuit;
    case PART_OFFENSIVE:
        return Make_Offensive;
    case PART_GUARD:
        return Make_Guard;
    case PART_MISSION_REACTION:
        return Make_Mission_Reaction;
    // Null is a valid answer here: the constructor then puts a plain BehaviourPart in the place.
    default:
        return nullptr;
    }
}

// Guards the tables that are indexed directly by type. It relies on the four types being
// consecutive, with 0 the civilian and 3 the cop.
bool Valid_Type(int type) {
    return type >= NPC_TYPE_CIVILIAN && type <= NPC_TYPE_COP;
}

// Saved order of the parts.
const std::vector<Part_Id> CIVILIAN_PARTS = {
    PART_FEAR_LEVEL,  PART_COMMON,         PART_PANIC,         PART_PANIC_IN_CAR,
    PART_AIM_WATCHER, PART_FRIGHTENED,     PART_NEUTRAL_STATE, PART_MISSION_REACTION,
    PART_ANNOYED,     PART_ANNOYED_IN_CAR, PART_DRIVING,       PART_AI_FLEEING};
// Neutrals and bandits add Berserk, Guard and Offensive to the civilian's parts. PART_COMMON comes
// second, so Berserk's block lies before the common block in a save. Moving an entry changes the
// save layout as well as the order of making and destroying.
const std::vector<Part_Id> ARMED_PARTS = {
    PART_BERSERK,          PART_COMMON,      PART_FEAR_LEVEL, PART_PANIC,
    PART_PANIC_IN_CAR,     PART_AIM_WATCHER, PART_FRIGHTENED, PART_NEUTRAL_STATE,
    PART_MISSION_REACTION, PART_GUARD,       PART_ANNOYED,    PART_ANNOYED_IN_CAR,
    PART_OFFENSIVE,        PART_DRIVING,     PART_AI_FLEEING};
// The armed list with PART_PURSUIT put in before PART_OFFENSIVE; no other type has that part, so
// its pointer stays null for them.
const std::vector<Part_Id> COP_PARTS = {
    PART_BERSERK,          PART_COMMON,      PART_FEAR_LEVEL, PART_PANIC,
    PART_PANIC_IN_CAR,     PART_AIM_WATCHER, PART_FRIGHTENED, PART_NEUTRAL_STATE,
    PART_MISSION_REACTION, PART_GUARD,       PART_ANNOYED,    PART_ANNOYED_IN_CAR,
    PART_PURSUIT,          PART_OFFENSIVE,   PART_DRIVING,    PART_AI_FLEEING};
// Returned by reference for a type or slot that has no list, so callers can loop over the result
// without a test.
const std::vector<Part_Id> NO_PARTS;

// Slot orders: [slot][0 civilian, 1 neutral, 2 bandit, 3 cop]. PanicInCar's versions of the
// message and destruction handlers run FearLevel's (with the base's) and then AimWatcher's;
// its version of ReactToSeen runs AimWatcher's.
using Order = std::vector<Part_Id>;
struct Slot_Orders {
    Order by_type[4];
};
// The rows are found by position: they must follow the Npc_Slot enum from its first value to
// SLOT_AIMED_AT, and the columns the NPC types. For example, SLOT_DAMAGED_BY with type 2 (bandit)
// gives just PART_OFFENSIVE, while type 0 gives PART_PANIC. A row added out of place would send
// events to the wrong parts without any error.
const Slot_Orders& Orders(Npc_Slot slot) {
    static const Slot_Orders table[SLOT_AIMED_AT + 1] = {
        // SLOT_MESSAGE
        {{{PART_PANIC_IN_CAR, PART_FEAR_LEVEL, PART_COMMON, PART_AIM_WATCHER, PART_FRIGHTENED,
           PART_ANNOYED, PART_NEUTRAL_STATE},
          {PART_PANIC_IN_CAR, PART_FEAR_LEVEL, PART_COMMON, PART_AIM_WATCHER, PART_FRIGHTENED,
           PART_NEUTRAL_STATE, PART_GUARD, PART_OFFENSIVE, PART_ANNOYED},
          {PART_PANIC_IN_CAR, PART_FEAR_LEVEL, PART_COMMON, PART_AIM_WATCHER, PART_FRIGHTENED,
           PART_NEUTRAL_STATE, PART_ANNOYED, PART_GUARD, PART_OFFENSIVE},
          {PART_PANIC_IN_CAR, PART_FEAR_LEVEL, PART_COMMON, PART_AIM_WATCHER, PART_FRIGHTENED,
           PART_NEUTRAL_STATE, PART_GUARD, PART_OFFENSIVE, PART_ANNOYED}}},
        // SLOT_OBJECT_DESTROYED (the mission post forgets its mission entity last)
        {{{PART_PANIC_IN_CAR, PART_FEAR_LEVEL, PART_COMMON, PART_AIM_WATCHER, PART_FRIGHTENED,
           PART_ANNOYED, PART_NEUTRAL_STATE, PART_MISSION_REACTION},
          {PART_PANIC_IN_CAR, PART_FEAR_LEVEL, PART_COMMON, PART_AIM_WATCHER, PART_FRIGHTENED,
           PART_NEUTRAL_STATE, PART_OFFENSIVE, PART_ANNOYED, PART_MISSION_REACTION},
          {PART_PANIC_IN_CAR, PART_FEAR_LEVEL, PART_COMMON, PART_AIM_WATCHER, PART_FRIGHTENED,
           PART_NEUTRAL_STATE, PART_ANNOYED, PART_OFFENSIVE, PART_MISSION_REACTION},
          {PART_PANIC_IN_CAR, PART_FEAR_LEVEL, PART_COMMON, PART_AIM_WATCHER, PART_FRIGHTENED,
           PART_NEUTRAL_STATE, PART_OFFENSIVE, PART_ANNOYED, PART_MISSION_REACTION}}},
        // SLOT_REACT_TO_SEEN
        {{{PART_PANIC, PART_PANIC_IN_CAR, PART_AIM_WATCHER, PART_ANNOYED, PART_AI_FLEEING,
           PART_DRIVING},
          {PART_PANIC_IN_CAR, PART_AIM_WATCHER, PART_ANNOYED, PART_GUARD, PART_OFFENSIVE,
           PART_AI_FLEEING, PART_DRIVING},
          {PART_PANIC_IN_CAR, PART_AIM_WATCHER, PART_ANNOYED, PART_GUARD, PART_OFFENSIVE,
           PART_AI_FLEEING, PART_DRIVING},
          {PART_PANIC_IN_CAR, PART_AIM_WATCHER, PART_ANNOYED, PART_GUARD, PART_OFFENSIVE,
           PART_PURSUIT, PART_AI_FLEEING, PART_DRIVING}}},
        // SLOT_TIMER
        {{{PART_NEUTRAL_STATE, PART_ANNOYED},
          {PART_NEUTRAL_STATE, PART_ANNOYED, PART_OFFENSIVE},
          {PART_NEUTRAL_STATE, PART_ANNOYED, PART_OFFENSIVE},
          {PART_NEUTRAL_STATE, PART_ANNOYED, PART_OFFENSIVE}}},
        // SLOT_MOVE_STEP
        {{{PART_ANNOYED},
          {PART_BERSERK, PART_ANNOYED},
          {PART_BERSERK, PART_ANNOYED},
          {PART_BERSERK, PART_ANNOYED}}},
        // SLOT_DEATH
        {{{PART_PANIC_IN_CAR, PART_COMMON},
          {PART_OFFENSIVE, PART_PANIC_IN_CAR, PART_COMMON},
          {PART_OFFENSIVE, PART_PANIC_IN_CAR, PART_COMMON},
          {PART_OFFENSIVE, PART_PANIC_IN_CAR, PART_COMMON}}},
        // SLOT_OBJECT_GONE
        {{{PART_NEUTRAL_STATE, PART_ANNOYED},
          {PART_NEUTRAL_STATE, PART_ANNOYED},
          {PART_NEUTRAL_STATE, PART_ANNOYED},
          {PART_NEUTRAL_STATE, PART_ANNOYED}}},
        // SLOT_CAR_DAMAGED
        {{{PART_ANNOYED},
          {PART_ANNOYED, PART_OFFENSIVE},
          {PART_ANNOYED, PART_OFFENSIVE},
          {PART_ANNOYED, PART_OFFENSIVE}}},
        // SLOT_SAW_ATTACK
        {{{PART_PANIC, PART_AI_FLEEING},
          {PART_OFFENSIVE, PART_AI_FLEEING},
          {PART_OFFENSIVE, PART_AI_FLEEING},
          {PART_OFFENSIVE, PART_AI_FLEEING}}},
        // SLOT_VAST_DAMAGE
        {{{PART_PANIC, PART_FRIGHTENED},
          {PART_PANIC, PART_FRIGHTENED},
          {PART_PANIC, PART_FRIGHTENED},
          {PART_PANIC, PART_FRIGHTENED}}},
        // SLOT_DAMAGED_BY
        {{{PART_PANIC}, {PART_OFFENSIVE}, {PART_OFFENSIVE}, {PART_OFFENSIVE}}},
        // SLOT_AIMED_AT
        {{{PART_PANIC_IN_CAR, PART_FRIGHTENED, PART_ANNOYED},
          {PART_PANIC_IN_CAR, PART_FRIGHTENED, PART_ANNOYED},
          {PART_PANIC_IN_CAR, PART_FRIGHTENED, PART_ANNOYED},
          {PART_PANIC_IN_CAR, PART_FRIGHTENED, PART_ANNOYED}}},
    };
    // Unchecked: Npc_Slot_Order tests the slot and the type before it comes here.
    return table[slot];
}

// One row per type. The inner braces list the kinds towards which hostility starts at 0: a
// civilian clears civilians and cops, the others only their own type. -1 fills an unused place and
// is skipped by the constructor.
const Npc_Type_Overrides OVERRIDES[4] = {
    {50, 0, 100, 1.0f, {NPC_TYPE_CIVILIAN, NPC_TYPE_COP}},
    {5, 100, 10, 1.0f, {NPC_TYPE_NEUTRAL, -1}},
    {5, 100, 10, 1.0f, {NPC_TYPE_BANDIT, -1}},
    {7, 100, 10, 1.0f, {NPC_TYPE_COP, -1}},
};

// One row per type, filled by position, so a field added to the struct needs its value at the same
// place in all four rows.
const Npc_Type_Parameters PARAMETERS[4] = {
    {50.0f, 5.0f, 0.1f, 7.0f, 1000.0f, 20.0f, 40.0f, false, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f},
    {50.0f, 10.0f, 0.3f, 7.0f, 1000.0f, 20.0f, 40.0f, true, 0.0f, 0.0f, 0.2f, 4.0f, 0.3f, 0.3f},
    {50.0f, 10.0f, 0.3f, 7.0f, 1000.0f, 20.0f, 40.0f, true, 0.2f, 0.3f, 0.5f, 4.0f, 0.3f, 0.3f},
    {50.0f, 10.0f, 0.3f, 7.0f, 1000.0f, 20.0f, 40.0f, true, 0.2f, 0.6f, 0.2f, 4.0f, 0.05f, 0.3f},
};

// The part of a slot that depends on the seriously annoyed cop's pursuit.
Part_Id Annoyed_In_Car_Or_Pursuit(int type) {
    // Only the cop's list holds PART_PURSUIT. Giving it to another type would make Pick find a
    // null part and drop the event.
    return type == NPC_TYPE_COP ? PART_PURSUIT : PART_ANNOYED_IN_CAR;
}

} // namespace

const char* Part_Name(Part_Id id) {
    // An id out of range gives an empty string, not null, so the result can be printed directly.
    return id >= 0 && id < PART_COUNT ? PART_NAMES[id] : "";
}

// Affects only behaviours constructed afterwards; a living one needs Replace_Part. Registering
// null brings the built-in maker back. PART_COMMON is refused because the common part is the
// NpcBehaviour object itself, through its base class.
void Register_Behaviour_Part(Part_Id id, Part_Maker maker) {
    if (id > PART_COMMON && id < PART_COUNT)
        part_makers[id] = maker;
}

const std::vector<Part_Id>& Npc_Type_Parts(int type) {
    switch (type) {
    case NPC_TYPE_CIVILIAN:
        return CIVILIAN_PARTS;
    case NPC_TYPE_NEUTRAL:
    // Neutrals and bandits have the same parts in the same saved order, yet their slot orders
    // differ: on a message a bandit's Annoyed runs before Guard and Offensive, a neutral's after
    // them.
    case NPC_TYPE_BANDIT:
        return ARMED_PARTS;
    case NPC_TYPE_COP:
        return COP_PARTS;
    default:
        return NO_PARTS;
    }
}

const std::vector<Part_Id>& Npc_Slot_Order(int type, Npc_Slot slot) {
    // Slots past SLOT_AIMED_AT have no row in the table. They reach a part through Npc_Slot_Pick
    // or by a direct call, and Run does nothing for them.
    if (!Valid_Type(type) || slot < 0 || slot > SLOT_AIMED_AT)
        return NO_PARTS;
    return Orders(slot).by_type[type];
}

// Chooses the single part that answers a slot in the present state. It depends on its arguments
// alone and changes nothing, and PART_NOTHING means that nobody reacts. A part may be named that
// the type doesn't own; Pick tests the pointer before calling it.
Part_Id Npc_Slot_Pick(int type, Npc_Slot slot, int state, bool in_car, uint32_t flags,
                      int32_t mission_flags) {
    if (!Valid_Type(type))
        return PART_NOTHING;
    const bool civilian = type == NPC_TYPE_CIVILIAN;
    // Guard flags on a civilian are ignored, since its list has no PART_GUARD.
    const bool guard = !civilian && (flags & (BF_GUARD_PEACEFUL | BF_GUARD_AGGRESSIVE));
    const bool post = (mission_flags & MF_POST) != 0;
    switch (slot) {
    case SLOT_EXECUTE:
        switch (state) {
        case STATE_PANICKED:
            // The condition groups as (in_car or civilian). A panicked civilian is therefore run
            // by PART_PANIC_IN_CAR on foot too, and only the other types on foot go berserk.
            return in_car || civilian ? PART_PANIC_IN_CAR : PART_BERSERK;
        case STATE_FRIGHTENED:
            return in_car ? PART_NOTHING : PART_FRIGHTENED;
        case STATE_ATTACKING:
            return in_car || civilian ? PART_NOTHING : PART_OFFENSIVE;
        case STATE_FLEEING:
            return in_car ? PART_NOTHING : PART_AI_FLEEING;
        case STATE_SERIOUSLY_ANNOYED:
            // Being in a car matters more than the type here: a seriously annoyed cop on foot runs
            // PART_ANNOYED like everyone else, and only in a car does he switch to PART_PURSUIT.
            return in_car ? Annoyed_In_Car_Or_Pursuit(type) : PART_ANNOYED;
        case STATE_SLIGHTLY_ANNOYED:
            return in_car ? PART_ANNOYED_IN_CAR : PART_ANNOYED;
        case STATE_NEUTRAL:
            // The order of the tests sets the priority: driving, then a mission post, then
            // guarding, then plain wandering. A bandit on foot with both MF_POST and a guard flag
            // is run by PART_MISSION_REACTION.
            if (in_car)
                return PART_DRIVING;
            if (post)
                return PART_MISSION_REACTION;
            return guard ? PART_GUARD : PART_NEUTRAL_STATE;
        default:
            return PART_NOTHING;
        }
    case SLOT_DESTINATION_REACHED:
        switch (state) {
        case STATE_PANICKED:
            return civilian ? PART_PANIC : PART_BERSERK;
        case STATE_ATTACKING:
            // No test for civilians is needed: they have no PART_OFFENSIVE, so Pick finds a null
            // pointer and the event ends there.
            return PART_OFFENSIVE;
        case STATE_FLEEING:
            return PART_AI_FLEEING;
        case STATE_NEUTRAL:
            if (in_car)
                return PART_NOTHING;
            // The guard is tested before the post here, the reverse of SLOT_EXECUTE. An NPC with
            // both flags reports its arrival to PART_GUARD although PART_MISSION_REACTION runs its
            // frames.
            if (guard)
                return PART_GUARD;
            return post ? PART_MISSION_REACTION : PART_NEUTRAL_STATE;
        default:
            return PART_NOTHING;
        }
    case SLOT_TARGET_REACHED:
    case SLOT_TARGET_UNREACHABLE:
        return !in_car && (state == STATE_SERIOUSLY_ANNOYED || state == STATE_SLIGHTLY_ANNOYED)
                   ? PART_ANNOYED
                   : PART_NOTHING;
    case SLOT_CAR_ARRIVED:
        // For the other types Driving hears of the arrival in any state. For a cop it depends on
        // the state, because Pursuit takes over the car while he is seriously annoyed.
        if (type != NPC_TYPE_COP)
            return PART_DRIVING;
        return state == STATE_SERIOUSLY_ANNOYED ? PART_PURSUIT
               : state == STATE_NEUTRAL         ? PART_DRIVING
                                                : PART_NOTHING;
    case SLOT_CAR_PARKING_FAILED:
    case SLOT_CAR_PARKED:
    case SLOT_CAR_NEXT_ROAD:
        return state == STATE_NEUTRAL ? PART_DRIVING : PART_NOTHING;
    case SLOT_CAR_BRAKED:
    case SLOT_LEAVING_CAR:
    case SLOT_CANNOT_LEAVE_CAR:
    case SLOT_CAR_LANDED:
    case SLOT_LEFT_CAR:
        if (state == STATE_SERIOUSLY_ANNOYED)
            return Annoyed_In_Car_Or_Pursuit(type);
        if (state == STATE_SLIGHTLY_ANNOYED)
            return PART_ANNOYED_IN_CAR;
        // SLOT_LEFT_CAR is left out for the neutral state, so a neutral NPC that has got out of
        // its car notifies no part through this path. The other four slots of the group still
        // reach Driving.
        return state == STATE_NEUTRAL && slot != SLOT_LEFT_CAR ? PART_DRIVING : PART_NOTHING;
    default:
        return PART_NOTHING;
    }
}

const Npc_Type_Overrides& Npc_Overrides(int type) {
    // An unknown type gets the neutral's row here and in Npc_Parameters, whereas Npc_Type_Parts
    // gives it no parts at all.
    return OVERRIDES[Valid_Type(type) ? type : NPC_TYPE_NEUTRAL];
}

const Npc_Type_Parameters& Npc_Parameters(int type) {
    return PARAMETERS[Valid_Type(type) ? type : NPC_TYPE_NEUTRAL];
}

// ---- the type object ----

NpcBehaviour::NpcBehaviour(Behaviour_Body& b, int t) : BehaviourState(b), type(t) {
    // Makes the parts in saved order. A maker receives this object while later parts are still
    // null and the overrides are not yet applied, so it must not depend on either. Places of parts
    // outside the type's list stay null, which is why most dispatchers test the pointer.
    for (Part_Id id : Npc_Type_Parts(type)) {
        if (id == PART_COMMON)
            continue;
        // A registered maker takes precedence over the built-in one.
        const Part_Maker maker = part_makers[id] ? part_makers[id] : Built_Maker(id);
        parts[id] = maker ? maker(*this, id) : std::make_unique<BehaviourPart>(*this, id);
    }
    Apply_Overrides();
    // Done only at construction, unlike the overrides, which FirstUpdate writes again. Hostility
    // that changes later is therefore kept.
    for (int kind : Npc_Overrides(type).hostility_cleared)
        if (kind >= 0)
            hostility[kind] = 0;
}

NpcBehaviour::~NpcBehaviour() {
    // The parts go in the reverse order of their making, the base last.
    const std::vector<Part_Id>& order = Npc_Type_Parts(type);
    // This runs in the destructor's body, while the base is still whole, so a part can still use
    // it when it goes.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (*it != PART_COMMON)
            parts[*it].reset();
}

// Works only where the type already has such a part; otherwise the part handed in is destroyed on
// return. The old part is destroyed by the assignment, so pointers to it become invalid. The new
// one must not be null, because Save and Load call the listed parts without a test.
void NpcBehaviour::Replace_Part(Part_Id id, std::unique_ptr<BehaviourPart> part) {
    if (id > PART_COMMON && id < PART_COUNT && parts[id])
        parts[id] = std::move(part);
}

// Writes four type-specific values straight into the body's characteristics, replacing what was
// there. Other values, such as HV_STATE_NORMAL, keep what the body had.
void NpcBehaviour::Apply_Overrides() {
    const Npc_Type_Overrides& o = Npc_Overrides(type);
    CHumanCharacteristics& c = body.Characteristics();
    c.values[HV_STATE_PANIC] = o.state_panic;
    c.values[HV_STATE_ATTACK] = o.state_attack;
    c.values[HV_STATE_FEAR] = o.state_fear;
    c.values[HV_REACTION_COMMAND] = o.reaction_command;
}

void NpcBehaviour::FirstUpdate() {
    // Repeats what the constructor did, so that values written into the characteristics in between
    // don't outlast the first update.
    Apply_Overrides();
}

float NpcBehaviour::GetSwitchProbability(int state, Model_Entity_class* target,
                                         const Vector3D* position) {
    // A part the type doesn't own gives probability 0, which means no switch.
    const auto from = [&](Part_Id id) {
        BehaviourPart* p = parts[id].get();
        return p ? p->Probability(state, target, position) : 0.0f;
    };
    switch (state) {
    case STATE_PANICKED:
        return from(PART_PANIC);
    case STATE_FRIGHTENED:
        return from(PART_FRIGHTENED);
    case STATE_ATTACKING:
        // Civilians have no Offensive to ask, so their characteristic is used directly. It is a
        // percentage: 50 becomes 0.5.
        return type == NPC_TYPE_CIVILIAN ? body.Characteristics().values[HV_STATE_ATTACK] * 0.01f
                                         : from(PART_OFFENSIVE);
    case STATE_FLEEING:
        return 1.0f;
    case STATE_SERIOUSLY_ANNOYED:
    case STATE_SLIGHTLY_ANNOYED:
        return from(PART_ANNOYED);
    case STATE_NEUTRAL:
        // Leaving panic for neutral is decided by the fear level; from any other state the
        // characteristic's percentage counts.
        return Current() == STATE_PANICKED ? from(PART_FEAR_LEVEL)
                                           : body.Characteristics().values[HV_STATE_NORMAL] * 0.01f;
    default:
        return 0.0f;
    }
}

// Offers the event to each part in the list's order, and none of them can stop it from reaching
// the next. A later part sees what an earlier one changed, including the state, so the order in
// the table is part of the behaviour.
void NpcBehaviour::Run(Npc_Slot slot, const Npc_Slot_Args& a) {
    for (Part_Id id : Npc_Slot_Order(type, slot)) {
        if (id != PART_COMMON) {
            if (BehaviourPart* p = parts[id].get())
                p->Handle(slot, a);
            continue;
        }
        switch (slot) {
        case SLOT_MESSAGE:
            // The explicit BehaviourState:: makes this a non-virtual call. Without it the override
            // below would run again and call Run without end.
            BehaviourState::OnMessage(a.first, a.number, a.payload, a.size);
            break;
        case SLOT_OBJECT_DESTROYED:
            BehaviourState::OnObjectDestroyed(a.first, a.is_entity, a.is_human);
            break;
        // The state is read after the parts ahead of PART_COMMON have handled the death, so a
        // change they make counts in this test.
        case SLOT_DEATH:
            // A driver dying in panic leaves its car to itself (no brake command).
            if (Current() != STATE_PANICKED)
                BehaviourState::OnDeath();
            break;
        // Only the three slots above list PART_COMMON in their orders. Adding it to another row
        // needs a case here, or the entry has no effect.
        default:
            break;
        }
    }
}

// The counterpart of Run: at most one part gets the event, chosen by the state at the moment of
// the call. The range test drops PART_NOTHING before it can be used as an index.
void NpcBehaviour::Pick(Npc_Slot slot, const Npc_Slot_Args& a) {
    const Part_Id id = Npc_Slot_Pick(type, slot, Current(), body.In_Car(), flags, mission_flags);
    if (id > PART_COMMON && id < PART_COUNT)
        if (BehaviourPart* p = parts[id].get())
            p->Handle(slot, a);
}

void NpcBehaviour::Execute(float dt) {
    // Counted before the part runs, so the part sees an activity time that includes this frame.
    activity_time += dt;
    Npc_Slot_Args a;
    a.dt = dt;
    Pick(SLOT_EXECUTE, a);
}

void NpcBehaviour::ReactToSeen(float dt) {
    Npc_Slot_Args a;
    a.dt = dt;
    Run(SLOT_REACT_TO_SEEN, a);
}

void NpcBehaviour::OnTimer(int id) {
    Npc_Slot_Args a;
    a.number = id;
    Run(SLOT_TIMER, a);
}

void NpcBehaviour::OnMessage(Model_Entity_class* sender, int number, const uint8_t* payload,
                             size_t size) {
    Npc_Slot_Args a;
    a.first = sender;
    a.number = number;
    a.payload = payload;
    a.size = size;
    Run(SLOT_MESSAGE, a);
}

void NpcBehaviour::OnObjectDestroyed(Model_Entity_class* object, bool is_entity, bool is_human) {
    Npc_Slot_Args a;
    a.first = object;
    a.is_entity = is_entity;
    a.is_human = is_human;
    Run(SLOT_OBJECT_DESTROYED, a);
}

void NpcBehaviour::OnDeath() {
    Run(SLOT_DEATH, {});
}

void NpcBehaviour::OnObjectGone() {
    Run(SLOT_OBJECT_GONE, {});
}

void NpcBehaviour::OnCarOccupied() {
    // The request and the entry are cancelled before the neutral state hears of it, so anything it
    // starts in response is not cancelled with them. It is told in any state, without Pick.
    body.Cancel_Action(HUMAN_REQUEST_ENTER_CAR);
    body.Cancel_Car_Entry();
    if (BehaviourPart* p = parts[PART_NEUTRAL_STATE].get())
        p->Handle(SLOT_CAR_OCCUPIED, {});
}

void NpcBehaviour::ReleaseReservedSpot() {
    if (BehaviourPart* p = parts[PART_OFFENSIVE].get())
        p->Handle(SLOT_RELEASE_RESERVED_SPOT, {});
}

void NpcBehaviour::OnCarLanded() {
    // The base goes first; if it changes the state, Pick chooses by the new one.
    BehaviourState::OnCarLanded();
    Pick(SLOT_CAR_LANDED, {});
}

void NpcBehaviour::OnMoveStep() {
    Run(SLOT_MOVE_STEP, {});
}

void NpcBehaviour::OnCarDamaged(Model_Entity_class* culprit, float fraction) {
    Npc_Slot_Args a;
    a.first = culprit;
    a.value = fraction;
    Run(SLOT_CAR_DAMAGED, a);
}

void NpcBehaviour::OnSawAttack(Model_Entity_class* attacker, Model_Entity_class* victim) {
    Npc_Slot_Args a;
    a.first = attacker;
    a.second = victim;
    Run(SLOT_SAW_ATTACK, a);
}

void NpcBehaviour::OnVastDamage(float fear, const Vector3D& point, Model_Entity_class* source) {
    Npc_Slot_Args a;
    a.value = fear;
    a.point = point;
    // The source travels in second, and first keeps its default. A handler of SLOT_VAST_DAMAGE has
    // to read it from there, unlike SLOT_DAMAGED_BY, where the attacker is in first.
    a.second = source;
    Run(SLOT_VAST_DAMAGE, a);
}

void NpcBehaviour::OnDamagedBy(Model_Entity_class* attacker) {
    Npc_Slot_Args a;
    a.first = attacker;
    Run(SLOT_DAMAGED_BY, a);
}

void NpcBehaviour::OnAimedAt(Model_Entity_class* aimer, bool strong, float aim_time) {
    Npc_Slot_Args a;
    a.first = aimer;
    // The flag travels as 1 or 0 in number, as the shared argument block is used for it here.
    a.number = strong ? 1 : 0;
    a.value = aim_time;
    Run(SLOT_AIMED_AT, a);
}

void NpcBehaviour::OnTargetReached() {
    Pick(SLOT_TARGET_REACHED, {});
}

void NpcBehaviour::OnTargetUnreachable() {
    Pick(SLOT_TARGET_UNREACHABLE, {});
}

// Sends a slot to a fixed part whatever the state or the car, and does nothing when the type lacks
// that part. The id is used as an index unchecked, so it must be that of a real part.
void NpcBehaviour::To_Part(Part_Id id, Npc_Slot slot, const Npc_Slot_Args& a) {
    if (BehaviourPart* p = parts[id].get())
        p->Handle(slot, a);
}

void NpcBehaviour::To_Annoyed(Npc_Slot slot, Model_Entity_class* entity, float value) {
    Npc_Slot_Args a;
    a.first = entity;
    a.value = value;
    To_Part(PART_ANNOYED, slot, a);
}

void NpcBehaviour::TickFearLevel(float dt) {
    Npc_Slot_Args a;
    a.dt = dt;
    To_Part(PART_FEAR_LEVEL, SLOT_TICK_FEAR, a);
}

void NpcBehaviour::TickFright(float dt) {
    Npc_Slot_Args a;
    a.dt = dt;
    To_Part(PART_FRIGHTENED, SLOT_TICK_FRIGHT, a);
}

void NpcBehaviour::EnterFrightened() {
    To_Part(PART_FRIGHTENED, SLOT_ENTER_FRIGHTENED, {});
}

void NpcBehaviour::LeaveFrightened() {
    To_Part(PART_FRIGHTENED, SLOT_LEAVE_FRIGHTENED, {});
}

void NpcBehaviour::EnterFleeing() {
    To_Part(PART_AI_FLEEING, SLOT_ENTER_FLEEING, {});
}

void NpcBehaviour::EnterPanicked() {
    // Goes to PART_PANIC_IN_CAR on foot as well and for all types, including those whose panicked
    // frames on foot are run by Berserk.
    To_Part(PART_PANIC_IN_CAR, SLOT_ENTER_PANICKED, {});
}

float NpcBehaviour::GetFearLevel() {
    BehaviourPart* p = parts[PART_FEAR_LEVEL].get();
    // The four valid types all have a fear part, so 0 is only a fallback for an object without
    // parts.
    return p ? p->Fear_Level_Now() : 0.0f;
}

Model_Entity_class* NpcBehaviour::GetFearSource() {
    BehaviourPart* p = parts[PART_FEAR_LEVEL].get();
    return p ? p->Fear_Source() : nullptr;
}

void NpcBehaviour::To_Part(Part_Id id, Npc_Slot slot, const Vector3D& point,
                           Model_Entity_class* culprit) {
    Npc_Slot_Args a;
    a.point = point;
    a.first = culprit;
    To_Part(id, slot, a);
}

// The panic state's version of the hurt reaction serves berserk NPCs too; the car reactions
// are the panic in car's; damage seen is the guard's.
void NpcBehaviour::OnDamageSeen(const Vector3D& point, Model_Entity_class* culprit) {
    // Civilians have no guard part, so damage they see has no effect through this call.
    To_Part(PART_GUARD, SLOT_DAMAGE_SEEN, point, culprit);
}

void NpcBehaviour::OnHurt(const Vector3D& point, Model_Entity_class* culprit) {
    To_Part(PART_PANIC, SLOT_HURT, point, culprit);
}

void NpcBehaviour::OnCarWrecked(const Vector3D& point, Model_Entity_class* culprit) {
    To_Part(PART_PANIC_IN_CAR, SLOT_CAR_WRECKED, point, culprit);
}

void NpcBehaviour::OnCarHurt(const Vector3D& point, Model_Entity_class* culprit) {
    To_Part(PART_PANIC_IN_CAR, SLOT_CAR_HURT, point, culprit);
}

void NpcBehaviour::AddAnnoyance(Model_Entity_class* object) {
    To_Annoyed(SLOT_ADD_ANNOYANCE, object);
}

void NpcBehaviour::LeaveSeriouslyAnnoyed() {
    To_Annoyed(SLOT_LEAVE_SERIOUSLY_ANNOYED, nullptr);
    // Both parts are told, Annoyed first, because a cop may have been annoyed on foot or pursuing
    // in a car. For the other types the second call does nothing.
    To_Part(PART_PURSUIT, SLOT_LEAVE_SERIOUSLY_ANNOYED, {});
}

void NpcBehaviour::OnAnnoyingSomeone(Model_Entity_class* annoyed) {
    To_Annoyed(SLOT_ANNOYING_SOMEONE, annoyed);
}

void NpcBehaviour::OnPushed(Model_Entity_class* culprit, float fraction) {
    To_Annoyed(SLOT_PUSHED, culprit, fraction);
}

void NpcBehaviour::OnDestinationReached() {
    Pick(SLOT_DESTINATION_REACHED, {});
}

void NpcBehaviour::OnCarEvent(Npc_Slot slot) {
    // Relies on the order of the Npc_Slot enum. Slots from SLOT_CAR_WANDER_FAILED to
    // SLOT_CAR_UNPARKED go to Driving in any state; those from SLOT_CAR_ARRIVED up to that range
    // are picked by state. Any other slot is ignored, so a new car slot must be placed in the
    // right range.
    if (slot >= SLOT_CAR_WANDER_FAILED && slot <= SLOT_CAR_UNPARKED) {
        if (BehaviourPart* p = parts[PART_DRIVING].get())
            p->Handle(slot, {});
    } else if (slot >= SLOT_CAR_ARRIVED && slot < SLOT_CAR_WANDER_FAILED) {
        Pick(slot, {});
    }
}

void NpcBehaviour::StartCarChase(int32_t id, float x, float y) {
    Npc_Slot_Args a;
    a.number = id;
    // Only a ground position is given, so the height is set to 0.
    a.point = Vector3D(x, y, 0);
    if (BehaviourPart* p = parts[PART_DRIVING].get())
        p->Handle(SLOT_START_CAR_CHASE, a);
}

// Writes the blocks one after another with neither part id nor type in between. The reader must
// therefore be an object of the same type whose parts read exactly what theirs wrote; one byte too
// many or too few shifts all later blocks.
void NpcBehaviour::Save(FileClass& file) {
    for (Part_Id id : Npc_Type_Parts(type))
        if (id == PART_COMMON)
            SaveCommon(file);
        else
            parts[id]->Save(file);
}

void NpcBehaviour::Load(FileClass& file) {
    for (Part_Id id : Npc_Type_Parts(type))
        if (id == PART_COMMON)
            LoadCommon(file);
        else
            parts[id]->Load(file);
}

std::unique_ptr<BehaviourState> Make_Npc_Behaviour(Behaviour_Body& body, int type) {
    // Refuses an unknown type with null; the constructor itself would build an object with no
    // parts from it.
    if (!Valid_Type(type))
        return nullptr;
    return std::make_unique<NpcBehaviour>(body, type);
}

// ---- the attacking state ----

void NpcBehaviour::EnterAttacking() {
    To_Part(PART_OFFENSIVE, SLOT_ENTER_ATTACKING, {});
}

void NpcBehaviour::LeaveAttacking() {
    To_Part(PART_OFFENSIVE, SLOT_LEAVE_ATTACKING, {});
}

void NpcBehaviour::AddAttackTarget(Model_Entity_class* target) {
    Npc_Slot_Args a;
    a.first = target;
    To_Part(PART_OFFENSIVE, SLOT_ADD_ATTACK_TARGET, a);
}

Model_Entity_class* NpcBehaviour::GetAttackTarget() {
    // The cast gives null both when the type has no such part and when another kind of part sits
    // in its place, so one test covers both. The two getters below work the same way.
    auto* o = dynamic_cast<Offensive*>(parts[PART_OFFENSIVE].get());
    return o ? o->Attack_Target() : nullptr;
}

bool NpcBehaviour::IsLineOfFireClear() {
    auto* o = dynamic_cast<Offensive*>(parts[PART_OFFENSIVE].get());
    // With no Offensive part the line counts as clear, so a caller is not held back by the missing
    // answer.
    return o ? o->Line_Of_Fire_Clear() : true;
}

float NpcBehaviour::GetIntensity() {
    auto* o = dynamic_cast<Offensive*>(parts[PART_OFFENSIVE].get());
    return o ? o->Intensity() : 1.0f;
}

// ---- the guard post ----

void NpcBehaviour::SetGuardPost(bool aggressive, bool walking, float x, float y, float radius,
                                float guarded_radius) {
    if (auto* g = dynamic_cast<Guard*>(parts[PART_GUARD].get()))
        g->Set_Post(aggressive, walking, x, y, radius, guarded_radius);
}

bool NpcBehaviour::GetGuardPost(int32_t& location, int32_t& level, float& x, float& y,
                                float& radius, float& guarded_radius) {
    auto* g = dynamic_cast<Guard*>(parts[PART_GUARD].get());
    // Without a guard part the result is false and the output arguments are left as they were, so
    // they may be read only after true.
    return g && g->Get_Post(location, level, x, y, radius, guarded_radius);
}

void NpcBehaviour::OnCarAlarm(Model_Entity_class* car, Model_Entity_class* culprit) {
    Npc_Slot_Args a;
    // Here first is the car and second the culprit, while in slots such as SLOT_CAR_DAMAGED the
    // culprit is in first.
    a.first = car;
    a.second = culprit;
    To_Part(PART_GUARD, SLOT_CAR_ALARM, a);
}

void NpcBehaviour::OnGuardedCarEntered(Model_Entity_class* entity) {
    Npc_Slot_Args a;
    a.first = entity;
    To_Part(PART_GUARD, SLOT_GUARDED_CAR_ENTERED, a);
}
