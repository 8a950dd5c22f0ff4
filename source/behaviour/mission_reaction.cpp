// The mission post: spots around the post or the escorted entity, the watch and the triggers.
#include "behaviour/mission_reaction.h"

#include "behaviour/guard.h"
#include "behaviour/panic.h"
#include "behaviour/record_io.h"
#include "behaviour/walking.h"
#include "people/human.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Each tick Execute moves base.activity along and then tests the mission triggers, whatever the
// activity. With a fixed post the NPC alternates between walking to a random spot of the circle
// and idling there, each phase ended by its time limit or by arrival. With an escort the circle is
// moved onto mission_entity, and a walk starts only when the NPC is outside it. Choose_Spot and
// Start_Idling call each other, so every failed search ends in a defined waiting state.
// mission_flags selects which of these rules and triggers apply.
constexpr float PI = 3.14159265f;
constexpr int32_t A_JUST_ENTERED = 0, A_TO_POINT = 28, A_IDLING = 29, A_BARTERING = 44;
constexpr int32_t AF_FACING = 0x100;
constexpr float ESCORT_RADIUS = 10.0f, ARM_CHANCE = 0.3f;
constexpr int SPOT_TRIES = 6;
constexpr uint8_t END_MARK = 0x32;

// Scales the draw to run from 0 to just below 1, as long as Random_Int stays under 32768.
float Random_Unit() {
    return float(Random_Int()) * (1.0f / 32768.0f);
}

float Ground_Distance2(const Vector3D& a, float x, float y) {
    return (a.x - x) * (a.x - x) + (a.y - y) * (a.y - y);
}

} // namespace

// The world and level come from where the NPC stands at this moment; only x and y come from the
// given point, its height is dropped.
void MissionReaction::Set_Post(const Vector3D& point, float r) {
    post.Take(base.Body(), point.x, point.y);
    radius = r;
    base.mission_flags |= MF_POST;
}

void MissionReaction::Set_Escort(Model_Entity_class* entity, bool clear) {
    mission_entity = entity;
    if (entity)
        base.Body().Watch(entity);
    radius = ESCORT_RADIUS;
    if (clear)
        base.mission_flags &= ~MF_POST;
    else
        base.mission_flags |= MF_POST | MF_POST_FOLLOWS;
}

void MissionReaction::Set_Victim(Model_Entity_class* entity) {
    mission_entity = entity;
    if (entity) {
        base.Body().Watch(entity);
        base.mission_flags |= MF_VICTIM;
    } else {
        base.mission_flags &= ~MF_VICTIM;
    }
}

void MissionReaction::Handle(Npc_Slot slot, const Npc_Slot_Args& a) {
    switch (slot) {
    case SLOT_EXECUTE:
        Execute(a.dt);
        return;
    case SLOT_DESTINATION_REACHED:
        // An escort does not idle on arrival. It stays in A_TO_POINT, and once the walk's 10 s are
        // over Execute calls Start_Idling on each tick, which starts a new walk only when the
        // entity has left the circle.
        if (!(base.mission_flags & MF_POST_FOLLOWS))
            Start_Idling();
        return;
    case SLOT_OBJECT_DESTROYED:
        // The pointers are kept across ticks, so both must be dropped here before the next tick
        // describes them.
        if (a.first && a.first == mission_entity)
            mission_entity = nullptr;
        if (a.first && a.first == watched)
            watched = nullptr;
        return;
    default:
        return;
    }
}

void MissionReaction::Execute(float dt) {
    const bool over = base.activity_time > base.activity_duration;
    switch (base.activity) {
    case A_JUST_ENTERED:
        Choose_Spot();
        break;
    case A_TO_POINT:
        if (over)
            Start_Idling();
        Watch_Nearest_Person(base, watch_timer, watched, dt);
        break;
    case A_IDLING:
        if (over)
            Choose_Spot();
        // The watch is the fallback: it runs when no partner is set or TurnToPartner reports
        // false.
        if (!((base.mission_flags & MF_FACE_PARTNER) && base.TurnToPartner()))
            Watch_Nearest_Person(base, watch_timer, watched, dt);
        break;
    case A_BARTERING:
        Tick_Barter(base, A_IDLING);
        break;
    default:
        break;
    }
    Check_Triggers(dt);
}

void MissionReaction::Choose_Spot() {
    // A negative radius means no post, and AF_FACING is up while the watch has the NPC turned to
    // someone close; neither case starts a walk.
    if (radius < 0 || (base.activity_flags & AF_FACING)) {
        Start_Idling();
        return;
    }
    Behaviour_Body& body = base.Body();
    const bool escort = (base.mission_flags & MF_POST_FOLLOWS) != 0;
    if (escort && mission_entity) {
        const Vector3D p = body.Describe(mission_entity).position;
        post.x = p.x;
        post.y = p.y;
    }
    const Vector3D self = body.Position();
    const bool inside = Ground_Distance2(self, post.x, post.y) <= radius * radius;
    // The activity and its clock stay as they are, so the distance is tested again on a later
    // tick.
    if (escort && inside)
        return;
    for (int i = 0; i < SPOT_TRIES; ++i) {
        const float angle = 2 * PI * Random_Unit();
        // The root spreads the spots evenly over the circle's area instead of crowding them at the
        // centre: with radius 10, a draw of 0.25 gives 5 and a draw of 0.81 gives 9.
        const float distance = std::sqrt(Random_Unit()) * radius;
        Post_Route route = Build_Post_Route(base, post, post.x + distance * std::cos(angle),
                                            post.y + distance * std::sin(angle));
        // A walkway point within 2 units of the NPC is no walk.
        if (route.snapped && Ground_Distance2(self, route.x, route.y) < 4.0f)
            continue;
        // A body without a walking layer (a stand-in) walks through its own route search; a
        // route over the roadway is no walk.
        if (body.walking ? !route.program || route.blocked
                         : !body.Walk_Near(Vector3D(route.x, route.y, self.z), false))
            continue;
        // Starting inside the circle, a route that leaves it is no walk (and the search ends).
        if (body.walking && !escort && inside && !route.Inside_Circle(post, radius))
            break;
        base.activity = A_TO_POINT;
        base.activity_time = 0;
        // The escort's shorter limit makes it aim again soon at an entity that keeps moving.
        base.activity_duration = escort ? 10.0f : 60.0f;
        if (route.program)
            Start_Route(base, std::move(route.program), PACE_WALK);
        else
            body.Start_Walking(PACE_WALK);
        return;
    }
    // Resetting the clock spaces out the searches: an escort in A_TO_POINT waits its full duration
    // again before the next six tries.
    if (escort)
        base.activity_time = 0;
    else
        Start_Idling();
}

void MissionReaction::Start_Idling() {
    Behaviour_Body& body = base.Body();
    if (base.mission_flags & MF_POST_FOLLOWS) {
        const Vector3D p = body.Describe(mission_entity).position;
        if (mission_entity && Ground_Distance2(body.Position(), p.x, p.y) > radius * radius)
            Choose_Spot();
        return;
    }
    const int32_t old = base.activity;
    base.activity = A_IDLING;
    base.activity_time = 0;
    // Idles for 5 to 10 s; a draw of 0.5 gives 7.5 s.
    base.activity_duration = (Random_Unit() + 1.0f) * 5.0f;
    // An NPC that was already standing only gets a new idle time. Stopping, turning and handling
    // the weapon belong to the end of a walk.
    if (old == A_JUST_ENTERED || old == A_IDLING || old == A_BARTERING)
        return;
    body.Stop_Walking();
    base.TurnToOpenSpace(radius);
    if (body.Holds_Anything()) {
        HumanActionRequest put_away;
        put_away.type = ACTION_PUT_AWAY;
        body.Request_Action(put_away);
    } else if (Random_Unit() < ARM_CHANCE) {
        base.DrawWeapon(0x1);
    }
}

Model_Entity_class* MissionReaction::Visible_Player() {
    // visible_count may be negative or exceed the list, so it is clamped to 0 and to the size of
    // seen.
    const size_t n = std::min(size_t(std::max(base.visible_count, 0)), base.seen.size());
    for (size_t i = 0; i < n; ++i) {
        const Behaviour_Target_Info info = base.Body().Describe(base.seen[i]);
        if (info.player && info.alive)
            return base.seen[i];
    }
    return nullptr;
}

void MissionReaction::Attack(const char* reason, Model_Entity_class* target, bool at_kill_marker) {
    StateRequest r;
    r.state = STATE_ATTACKING;
    r.reason = reason;
    r.target = target;
    r.unconditional = true;
    r.kill_position = at_kill_marker;
    base.RequestStateSwitch(r);
}

void MissionReaction::Check_Triggers(float dt) {
    Behaviour_Body& body = base.Body();
    if (base.mission_flags & MF_AGGRESSIVE_GUARD) {
        Model_Entity_class* player = Visible_Player();
        // The limit is a squared distance between player and mission entity, not the NPC: 3 units
        // give 9 and fire, 3.5 give 12.25 and do not. The flag stays set, and the return keeps the
        // other triggers from being tested.
        if (player && mission_entity &&
            (body.Describe(player).position - body.Describe(mission_entity).position).Length2() <=
                10.0f)
            Attack("(Mission) Aggressive guard noticed player", player, false);
        return;
    }
    if (base.mission_flags & MF_VICTIM) {
        killer_timer += dt;
        if (killer_timer > 1.0f) {
            // Unlike the other two triggers this one does not need the player to be in sight, only
            // near the victim.
            Model_Entity_class* player = body.Player();
            if (player && mission_entity &&
                (body.Describe(player).position - body.Describe(mission_entity).position)
                        .Length2() <= 25.0f) {
                Attack("(Mission) Killer noticed player", mission_entity, true);
                // Cleared after Attack has taken the pointer as its target; together with the flag
                // this makes the trigger fire once.
                mission_entity = nullptr;
                base.mission_flags &= ~MF_VICTIM;
            }
            killer_timer = 0;
            return;
        }
    }
    if (base.mission_flags & MF_PLAYER_KILLER) {
        if (Model_Entity_class* player = Visible_Player()) {
            Attack("(Mission) Hand killer noticed player", player, false);
            base.mission_flags &= ~MF_PLAYER_KILLER;
        }
    }
}

void MissionReaction::Save(FileClass& file) {
    behaviour_io::Writer w(file);
    // Load reads the fields in exactly this order, so a change here needs the same change there.
    w.F(watch_timer);
    post.Save(file);
    w.F(radius);
    w.F(killer_timer);
    w.Id(mission_entity);
    w.B(END_MARK);
}

void MissionReaction::Load(FileClass& file) {
    behaviour_io::Reader r(file, behaviour_io::Who(base.Body()), &base.Body(),
                           "mission reaction state");
    watch_timer = r.F();
    post.Load(r);
    radius = r.F();
    killer_timer = r.F();
    r.Id(mission_entity);
    r.B();
    // The watched person is not in the block; the watch picks one anew.
    watched = nullptr;
}

std::unique_ptr<BehaviourPart> Make_Mission_Reaction(BehaviourState& base, Part_Id id) {
    return std::make_unique<MissionReaction>(base, id);
}

Mission_Npc_Hooks& Mission_Npc_Services() {
    // Built on the first call, so it exists whenever the handlers are installed; until then each
    // pointer in it is null.
    static Mission_Npc_Hooks hooks;
    return hooks;
}
