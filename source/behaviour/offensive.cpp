// The attacking state, its attack position planning and the line-of-fire test.
#include "behaviour/offensive.h"

#include "behaviour/guard.h"
#include "behaviour/record_io.h"
#include "behaviour/walking.h"
#include "core/settings.h"
#include "mission/human_characteristics.h"
#include "people/human.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float PI = 3.14159265f;
constexpr int TIMER_ATTACK = 2, TIMER_PLAN = 3;
constexpr int MESSAGE_POINT_WITHDRAWN = 108;
// In seconds. Target lists are refreshed every half second, the current target is chosen again
// after 5 at the latest, and a point target is dropped once it is older than 60.
constexpr float UPDATE_PERIOD = 0.5f, CHOICE_PERIOD = 5.0f, POINT_LIFETIME = 60.0f;
constexpr int32_t A_JUST_ENTERED = 0, A_MOVING = 38, A_STANDING = 39;
// Activity flags owned by the state.
constexpr int32_t AF_AIMING = 0x20000;
// The stance at the last aim. When it no longer agrees with the activity, Aim sends its request
// again.
constexpr int32_t AF_AIMED_STANDING = 0x40000;
// Set when a new target is added, so that the next Execute chooses without waiting for
// choice_countdown.
constexpr int32_t AF_CHOOSE_AGAIN = 0x100000;
// Holds the result of the last Check_Line_Of_Fire, which Line_Of_Fire_Clear returns outside a
// robot's burst.
constexpr int32_t AF_LINE_CLEAR = 0x200000;
constexpr int32_t AF_LINE_CHECKED = 0x400000;
// Set by the planner while the current target is in another AI world. Aim then drops AF_AIMING and
// sends nothing, so the planner's look-ahead request stands.
constexpr int32_t AF_OTHER_WORLD = 0x800000;
constexpr int32_t AF_ROBOT_BURST = 0x1000000;
// Set at the very end of Execute. Timer messages are ignored until one pass has got that far.
constexpr int32_t AF_EXECUTED = 0x2000000;
// Set while walking to the recorded player hit. Normal planning is held off until the destination
// is reached.
constexpr int32_t AF_TO_HIT_POINT = 0x4000000;
constexpr uint32_t ACTION_AIM_ALONG = 21, ACTION_AIM_AT_POINT = 22, ACTION_AIM_AT_ENTITY = 23;
// The robot: a burst starts 5 s after the aim or the last burst and lasts 2.2 s; while it
// runs, the line of fire is a 7-unit segment along the aim; the planner's cone of its cannons.
constexpr float ROBOT_BURST_PAUSE = 5.0f, ROBOT_BURST_LENGTH = 2.2f, ROBOT_BURST_LINE = 7.0f;
// Both are squares: the range is 500 units, and 0.98 is the squared cosine of the cone's half
// angle, about 8 degrees.
constexpr float ROBOT_RANGE2 = 250000.0f, ROBOT_CONE = 0.98f;
constexpr uint8_t RECORD_MARK = 'p', END_MARK = 'd';
// Entity id 4, position 12, visible or age 4, id 4, centre 12, radius 4 and the mark 1 make 41.
// Change it together with the record layout in Save and Load.
constexpr uint32_t RECORD_BYTES = 41;
constexpr int RING_TRIES = 50;
// About 0.3 degrees a point, so an accuracy of 80 widens the half angle by 20 * 0.3 = 6 degrees.
constexpr float ACCURACY_STEP = 0.00523598f; // radians per missing point of accuracy

// Gives a value from 0 up to but not including 1, provided Random_Int stays within 0 to 32767.
float Random_Unit() {
    return float(Random_Int()) * (1.0f / 32768.0f);
}

// Left squared to save the root, so limits compared with it have to be squared too.
float Distance2(const Vector3D& a, const Vector3D& b) {
    return (a - b).Length2();
}

// Null when the behaviour is null, is not an NPC's, or has no offensive part; dynamic_cast passes
// a null pointer through.
Offensive* Offensive_Of(BehaviourState* b) {
    auto* npc = dynamic_cast<NpcBehaviour*>(b);
    return npc ? dynamic_cast<Offensive*>(npc->Part(PART_OFFENSIVE)) : nullptr;
}

bool Opposed(int a, int b) {
    return (a == NPC_TYPE_COP && b == NPC_TYPE_BANDIT) ||
           (a == NPC_TYPE_BANDIT && b == NPC_TYPE_COP);
}

// Compares addresses, so it answers whether this very record is in the list. Aim and the planner
// use it to tell a visible current target from a lost one.
template <typename List> long Index_Of(const List& list, const Target_Record* r) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == r)
            return long(i);
    return -1;
}

template <typename List> long Index_Of_Entity(const List& list, const Model_Entity_class* e) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->entity == e)
            return long(i);
    return -1;
}

} // namespace

// ---- shared lists ----

std::vector<std::unique_ptr<Reserved_Spot>>& Reserved_Spots() {
    // One list shared by all attackers. It holds pointers, so growth of the vector does not move a
    // Reserved_Spot and the raw pointer kept in each Offensive stays good.
    static std::vector<std::unique_ptr<Reserved_Spot>> spots;
    return spots;
}

void Clear_Reserved_Spots() {
    Reserved_Spots().clear();
}

// The switch for the recorded player hit. While it is zero, Record_Player_Hit stores nothing, and
// Execute and Plan_Attack_Move ignore a stored hit.
uint8_t& Opa_Opa_Opa() {
    static uint8_t on = 0;
    return on;
}

// There is a single record, so a later hit replaces an earlier one. A null space means that no hit
// is waiting.
Player_Hit_Record& Recorded_Player_Hit() {
    static Player_Hit_Record record;
    return record;
}

void Record_Player_Hit(Space_class* space, const Vector3D& point) {
    if (!Opa_Opa_Opa() || !space)
        return;
    Recorded_Player_Hit().space = space;
    Recorded_Player_Hit().point = point;
}

// ---- line of fire ----

bool Test_Line_Of_Fire(const std::vector<Fire_Line_Body>& bodies, const Vector3D& origin,
                       const Vector3D& direction, float range2, float cone, float min_angle_degrees,
                       const std::function<bool(const Fire_Line_Body&)>& wall_free) {
    // A shield counts only if its half width covers at least this angle as seen from the origin.
    // With 5 degrees the sine is 0.087, so a half width of 0.5 shields up to about 5.7 units away.
    // Squares are compared to avoid roots.
    const float s = std::sin(min_angle_degrees * PI / 180.0f);
    const float s2 = s * s;
    // The wedge behind a shield, bounded by two edge directions in the horizontal plane. Height
    // plays no part in the shielding.
    struct Shadow {
        float dist2;
        float e1x, e1y, e2x, e2y;
    };
    std::vector<Shadow> shadows;
    for (const Fire_Line_Body& b : bodies) {
        if (!b.shield)
            continue;
        const float r2 = b.half_width * b.half_width;
        const float dist2 = Distance2(b.position, origin);
        // Also drops a shield whose half width reaches over the origin, as the sine below would
        // exceed 1, and one exactly at the origin, which would divide by zero.
        if (!(dist2 * s2 <= r2 && r2 <= dist2) || dist2 <= 0)
            continue;
        const float sin_t = std::sqrt(r2 / dist2);
        // Near 1 the cosine is taken as 0, so rounding cannot put a negative number under the
        // root.
        const float cos_t = std::fabs(sin_t) >= 0.99999f ? 0.0f : std::sqrt(1 - sin_t * sin_t);
        const float ex = b.position.x - origin.x, ey = b.position.y - origin.y;
        // The direction to the shield turned by its half angle, counterclockwise for e1 and
        // clockwise for e2. A shield at (10, 0) with half width 1 has sine 0.1 and cosine 0.995,
        // giving e1 = (9.95, 1) and e2 = (9.95, -1).
        shadows.push_back({dist2, ex * cos_t - ey * sin_t, ex * sin_t + ey * cos_t,
                           ey * sin_t + ex * cos_t, ey * cos_t - ex * sin_t});
    }
    for (const Fire_Line_Body& b : bodies) {
        if (!b.victim)
            continue;
        const Vector3D w = b.position - origin;
        const float w2 = w.Length2();
        const float along = w.Dot(direction);
        // The cone is a squared cosine and direction must have unit length. Squaring loses the
        // sign, so along >= 0 is needed to leave out bodies behind the origin. A victim 100 ahead
        // and 10 aside has 10000 >= 10100 * 0.98 = 9898 and is inside a cone of 0.98.
        if (!(w2 <= range2 && along >= 0 && along * along >= w2 * cone))
            continue;
        // A victim is shielded if it is no nearer than the shield and lies between both edges,
        // found from the signs of two cross products. With the shield at (10, 0) above, a victim
        // at (20, 1) gives 29.95 and 10.05 and is covered; one at (20, 3) gives -9.85 for the
        // second and is not.
        bool shielded = false;
        for (const Shadow& sh : shadows)
            if (sh.dist2 <= w2 && w.y * sh.e2x - w.x * sh.e2y >= 0 &&
                w.x * sh.e1y - w.y * sh.e1x >= 0) {
                shielded = true;
                break;
            }
        if (shielded)
            continue;
        // With no wall test given, an exposed victim in the cone blocks the line outright.
        // Otherwise it blocks only if nothing stands between, and this callback runs last, after
        // the arithmetic tests have thinned out the bodies.
        if (!wall_free || wall_free(b))
            return false;
    }
    return true;
}

// ---- the state ----

Offensive::~Offensive() {
    // The shared list owns the spot, so it would outlive this object if it were not taken out
    // here.
    Release_Spot();
}

float Offensive::Probability(int state, Model_Entity_class*, const Vector3D*) {
    // The attack characteristic as a fraction, less ten times the recent shares of panic and
    // fright. A value of 80 with a panic share of 0.05 gives 0.8 - 0.5 = 0.3. The result may be
    // negative; it is not clamped here.
    if (state != STATE_ATTACKING)
        return 0.0f;
    return base.Body().Characteristics().values[HV_STATE_ATTACK] * 0.01f -
           10.0f * base.history.TimeShare(STATE_PANICKED, 60.0f) -
           10.0f * base.history.TimeShare(STATE_FRIGHTENED, 60.0f);
}

// Entry point for everything the base state passes on. What first, second, number and value mean
// depends on the slot.
void Offensive::Handle(Npc_Slot slot, const Npc_Slot_Args& a) {
    switch (slot) {
    case SLOT_EXECUTE:
        Execute(a.dt);
        return;
    case SLOT_OBJECT_DESTROYED:
        if (a.is_entity)
            On_Object_Destroyed(a.first);
        return;
    case SLOT_MESSAGE:
        // Message 108: the sender withdraws the point target it gave (its kernel id).
        if (a.number == MESSAGE_POINT_WITHDRAWN && a.first && Attacking())
            for (auto& p : points)
                if (p->id != 0 && base.Body().Resolve(uint32_t(p->id)) == a.first) {
                    // The point stays in the list with its id cleared and is still a target until
                    // it ages out or a visible target takes it over.
                    p->id = 0;
                    break;
                }
        return;
    case SLOT_REACT_TO_SEEN:
        React_To_Seen();
        return;
    case SLOT_TIMER:
        // Before the first full Execute there may be no chosen target yet to attack or plan for.
        if (!(base.activity_flags & AF_EXECUTED))
            return;
        if (a.number == TIMER_ATTACK)
            Attack();
        else if (a.number == TIMER_PLAN && !base.Body().Robot())
            Plan_Attack_Move(false);
        return;
    case SLOT_DESTINATION_REACHED:
        if (base.activity_flags & AF_TO_HIT_POINT) {
            base.activity_flags &= ~AF_TO_HIT_POINT;
            // Arriving uses up the hit. Were the record kept, Execute would plan a walk to it
            // again on each pass.
            Recorded_Player_Hit() = {};
        }
        Start_Standing();
        return;
    case SLOT_DEATH:
        if (Attacking())
            Leave();
        return;
    case SLOT_CAR_DAMAGED:
        // A heavy blow to the car asks for the attack at once, as a lighter one does.
        if (a.value >= 0.25f)
            Request("Someone damaged my car (>= 25% HP)", a.first, true);
        else if (a.value >= 0.15f)
            Request("Someone damaged my car (>= 15% HP)", a.first, true);
        return;
    case SLOT_SAW_ATTACK: {
        if (!a.first || Is_Target(a.first))
            return;
        // Here first is the attacker and second the victim. An attack on this NPC itself is left
        // out, since SLOT_DAMAGED_BY answers that one.
        const Behaviour_Target_Info v = base.Body().Describe(a.second);
        if (!v.npc || !v.behaviour || a.second == base.Body().Self() || !v.alive)
            return;
        // A cop steps in for victims who are not bandits, a bandit only for another bandit. Other
        // NPC types do not react.
        const int own = base.GetNpcType();
        if (own == NPC_TYPE_COP && v.npc_type != NPC_TYPE_BANDIT)
            Request("Saw player hurt a non-bandit NPC", a.first, false);
        else if (own == NPC_TYPE_BANDIT && v.npc_type == NPC_TYPE_BANDIT)
            Request("Saw player hurt a bandit", a.first, false);
        return;
    }
    case SLOT_DAMAGED_BY:
        if (a.first && !Is_Target(a.first))
            Request("Was damaged by him/her", a.first, true);
        return;
    case SLOT_ENTER_ATTACKING:
        Enter();
        return;
    case SLOT_LEAVE_ATTACKING:
        Leave();
        return;
    case SLOT_ADD_ATTACK_TARGET:
        Add_Attack_Target(a.first);
        return;
    case SLOT_RELEASE_RESERVED_SPOT:
        Release_Spot();
        return;
    default:
        return;
    }
}

// Only asks the base state for a switch to attacking. The target's position is filled in when
// with_position is set and there is a target; otherwise the request keeps its default position.
void Offensive::Request(const char* reason, Model_Entity_class* target, bool with_position,
                        bool unconditional) {
    StateRequest r;
    r.state = STATE_ATTACKING;
    r.reason = reason;
    r.target = target;
    if (with_position && target)
        r.position = base.Body().Describe(target).position;
    r.unconditional = unconditional;
    base.RequestStateSwitch(r);
}

// False outside the attacking state, whatever the lists hold. Point targets do not count.
bool Offensive::Is_Target(Model_Entity_class* entity) const {
    return Attacking() && entity &&
           (Index_Of_Entity(visible, entity) >= 0 || Index_Of_Entity(lost, entity) >= 0);
}

// Reports a clear line when not attacking. During a robot's burst the stored flag is passed over
// and the segment is tested afresh at each call.
bool Offensive::Line_Of_Fire_Clear() const {
    if (!Attacking())
        return true;
    Behaviour_Body& body = base.Body();
    if (body.Robot() && (base.activity_flags & AF_ROBOT_BURST)) {
        const Vector3D from = body.Position();
        return !body.Segment_Blocked(from, from + body.Aim_Direction() * ROBOT_BURST_LINE);
    }
    return (base.activity_flags & AF_LINE_CLEAR) != 0;
}

// Sets up a new attack. Intensity is the weapon rating of a player target and 1 for others; a
// higher value shortens the planning interval and the standing time and lengthens the memory of
// lost targets. At 1 the planner runs every 3 s, at 1.5 every 1.5 s.
void Offensive::Enter() {
    const Behaviour_Target_Info info = base.Body().Describe(base.object);
    intensity = base.object && info.player ? info.weapon_rating : 1.0f;
    // Zero countdowns make the first Execute refresh the lists and choose a target at once.
    update_countdown = choice_countdown = 0;
    Make_Current(nullptr);
    base.AddTimer(TIMER_ATTACK, 5.0f);
    base.AddTimer(TIMER_PLAN, (2 - intensity) * 3.0f);
    if (base.Body().Robot())
        base.Body().Request_Action(HumanActionRequest{ACTION_ROBOT_STANCE});
    burst_timer = 0;
}

void Offensive::Leave() {
    // Has to come before the lists are cleared, because it reads the entity of the current record
    // to drop the link.
    Make_Current(nullptr);
    visible.clear();
    lost.clear();
    points.clear();
    base.RemoveTimer(TIMER_ATTACK);
    base.RemoveTimer(TIMER_PLAN);
    Release_Spot();
}

// Refuses dead humans but takes entities that are not human. Watch is called even for a target
// already known.
void Offensive::Add_Attack_Target(Model_Entity_class* entity) {
    if (!entity)
        return;
    const Behaviour_Target_Info info = base.Body().Describe(entity);
    if (info.human && !info.alive)
        return;
    base.Body().Watch(entity);
    if (Add_Target(entity))
        base.activity_flags |= AF_CHOOSE_AGAIN;
}

// True only for an entity that was in neither list. One found among the lost moves back to the
// visible and gives false, so the caller does not force a new choice. Records move by pointer, and
// current stays valid across the move.
bool Offensive::Add_Target(Model_Entity_class* entity) {
    if (Index_Of_Entity(visible, entity) >= 0)
        return false;
    const long in_lost = Index_Of_Entity(lost, entity);
    if (in_lost >= 0) {
        visible.push_back(std::move(lost[size_t(in_lost)]));
        lost.erase(lost.begin() + in_lost);
        Match_Point_Targets(*visible.back());
        return false;
    }
    auto r = std::make_unique<Target_Record>();
    r->entity = entity;
    r->position = base.Body().Describe(entity).position;
    visible.push_back(std::move(r));
    Match_Point_Targets(*visible.back());
    return true;
}

// Keeps the link to the target in step with current. Choose_Target counts these links to see how
// many NPCs already fight an entity, so a missed Refer would distort its choice.
void Offensive::Make_Current(Target_Record* record) {
    if (record == current)
        return;
    if (current && current->entity)
        base.Body().Refer(current->entity, false);
    current = record;
    if (current && current->entity)
        base.Body().Refer(current->entity, true);
}

void Offensive::Forget(List& list, size_t index) {
    // Current is a raw pointer into the lists and must be let go before the erase frees the
    // record.
    if (list[index].get() == current)
        Make_Current(nullptr);
    list.erase(list.begin() + std::ptrdiff_t(index));
}

// One step of the attack: refresh the targets, choose one, plan and aim if something changed, then
// update the reserved spot and a robot's bursts. Steps that may leave the state are followed by a
// return or a check.
void Offensive::Execute(float dt) {
    Behaviour_Body& body = base.Body();
    burst_timer += dt;
    update_countdown -= dt;
    bool changed = false;
    if (update_countdown <= 0) {
        // The countdown is at or below zero here, and the overshoot is added to the period: at
        // -0.1 the lists age by 0.6 s.
        changed = Update_Targets(UPDATE_PERIOD - update_countdown);
        update_countdown = UPDATE_PERIOD;
    }
    // Runs on each pass, not just on a refresh, because the distance test for replanning needs
    // fresh positions.
    for (auto& r : visible)
        r->position = body.Describe(r->entity).position;
    if (visible.empty() && lost.empty() && points.empty()) {
        base.ReturnToNeutral("Offensive: no more targets", true);
        return;
    }
    choice_countdown -= dt;
    // The choice falls due after 5 s, when there is no current target, or when a new one was
    // added. Visible targets come first, then lost ones, then points.
    if (choice_countdown <= 0 || !current || (base.activity_flags & AF_CHOOSE_AGAIN)) {
        base.activity_flags &= ~AF_CHOOSE_AGAIN;
        const Target_Record* old = current;
        if (!visible.empty())
            Choose_Target(visible, false);
        else if (!lost.empty())
            Choose_Target(lost, true);
        else
            Choose_Target(points, true);
        choice_countdown = CHOICE_PERIOD;
        if (current != old) {
            Attack();
            // With no weapon left, Attack asks for panic or the neutral state. Planning and aiming
            // must not go on after that switch.
            if (!Attacking())
                return;
            Plan_Attack_Move(false);
            Aim(true);
        }
    }
    if (!current)
        return;
    const Player_Hit_Record& hit = Recorded_Player_Hit();
    const bool robot = body.Robot();
    // Plans again when the target is more than 3 units from where the last plan saw it, when a
    // robot regains a lost target, or while a player hit is waiting.
    if (Distance2(current->position, planned_at) > 9.0f || (changed && robot) ||
        (Opa_Opa_Opa() && hit.space)) {
        Plan_Attack_Move(false);
        // A target aimed at as a point needs the request sent again with its new position. An aim
        // at a visible entity is left alone.
        if (!(base.activity_flags & AF_AIMING))
            Aim(true);
    }
    if (base.activity == A_MOVING) {
        Aim(false);
    } else if (base.activity == A_STANDING) {
        // Once the standing time is used up, the forced plan looks for another place even if the
        // present one would do.
        if (base.activity_time > base.activity_duration && !robot)
            Plan_Attack_Move(true);
        Aim(false);
    }
    // The spot is held only while the NPC aims at a visible target and its line is clear, and is
    // given back as soon as either ends.
    if ((base.activity_flags & AF_AIMING) && Line_Of_Fire_Clear())
        Reserve_Spot();
    else
        Release_Spot();
    if (robot)
        Robot_Bursts();
    base.activity_flags |= AF_EXECUTED;
}

// The robot fires in bursts while it aims: on 5 s after the aim (or the last burst), off
// again after 2.2 s.
void Offensive::Robot_Bursts() {
    HumanActionRequest r;
    r.type = ACTION_ROBOT_BURST;
    // One timer serves for both the pause and the burst, so each switch resets it. The ending
    // branch does not ask for AF_AIMING, which lets a running burst end by time even if the aim is
    // lost.
    if ((base.activity_flags & AF_AIMING) && !(base.activity_flags & AF_ROBOT_BURST) &&
        burst_timer > ROBOT_BURST_PAUSE) {
        r.byte = 1;
        base.Body().Request_Action(r);
        base.activity_flags |= AF_ROBOT_BURST;
        burst_timer = 0;
    } else if ((base.activity_flags & AF_ROBOT_BURST) && burst_timer > ROBOT_BURST_LENGTH) {
        r.byte = 0;
        base.Body().Request_Action(r);
        base.activity_flags &= ~AF_ROBOT_BURST;
        burst_timer = 0;
    }
}

// Sorts targets between visible and lost and drops the dead and the outdated. Returns true only if
// a lost target came back into view; new losses do not count.
bool Offensive::Update_Targets(float elapsed) {
    Behaviour_Body& body = base.Body();
    bool changed = false;
    for (auto& r : visible) {
        const Behaviour_Target_Info info = body.Describe(r->entity);
        // Humans start as unseen and are confirmed from the seen list below. Other entities are
        // tested directly.
        r->visible = info.human ? 0 : base.CanSee(r->entity, false) ? 1 : 0;
    }
    // Only this many leading entries of seen count as visible. The clamp keeps a negative or too
    // large count within the list.
    const size_t seen_visible = std::min(size_t(std::max(base.visible_count, 0)), base.seen.size());
    for (size_t i = 0; i < seen_visible; ++i) {
        Model_Entity_class* e = base.seen[i];
        if (const long v = Index_Of_Entity(visible, e); v >= 0) {
            visible[size_t(v)]->visible = 1;
            continue;
        }
        const long l = Index_Of_Entity(lost, e);
        if (l < 0)
            continue;
        const Behaviour_Target_Info info = body.Describe(e);
        if (info.human && !info.alive) {
            Forget(lost, size_t(l));
            continue;
        }
        visible.push_back(std::move(lost[size_t(l)]));
        lost.erase(lost.begin() + l);
        visible.back()->visible = 1;
        changed = true;
    }
    // Handles lost targets that are not human, as the seen list does for the rest. Going backwards
    // keeps the remaining indices right after an erase.
    for (size_t i = lost.size(); i-- > 0;) {
        if (body.Describe(lost[i]->entity).human || !lost[i]->entity ||
            !base.CanSee(lost[i]->entity, false))
            continue;
        visible.push_back(std::move(lost[i]));
        lost.erase(lost.begin() + std::ptrdiff_t(i));
        visible.back()->visible = 1;
        changed = true;
    }
    for (size_t i = visible.size(); i-- > 0;) {
        Target_Record& r = *visible[i];
        const Behaviour_Target_Info info = body.Describe(r.entity);
        if (info.human && !info.alive) {
            Forget(visible, i);
            continue;
        }
        // The current target gets a second sight test with the other flag before it counts as
        // lost, so it is given up less readily than the others.
        if (r.visible == 0 && !(&r == current && base.CanSee(r.entity, true))) {
            // Starts the clock that decides below how long the lost target is remembered.
            r.age = 0;
            r.position = info.position;
            lost.push_back(std::move(visible[i]));
            visible.erase(visible.begin() + std::ptrdiff_t(i));
        }
    }
    const bool employer = body.Describe(body.Self()).employer;
    for (size_t i = lost.size(); i-- > 0;) {
        Target_Record& r = *lost[i];
        r.age += elapsed;
        // For this long the lost target's real position is still followed; then it freezes. With
        // intensity 1 that is 5 s, or 10 s if nobody is visible.
        const float grace = intensity * (visible.empty() ? 10.0f : 5.0f);
        const Behaviour_Target_Info info = body.Describe(r.entity);
        if (r.age <= grace) {
            r.position = info.position;
            continue;
        }
        // Past the grace time a target is forgotten after 30 s at intensity 1, after 10 s if it is
        // a player and this NPC is an employer, or at once if its real position is under 100 units
        // away.
        if (r.age > intensity * 30.0f || (r.age > intensity * 10.0f && info.player && employer) ||
            Distance2(info.position, body.Position()) < 10000.0f)
            Forget(lost, i);
    }
    for (size_t i = points.size(); i-- > 0;) {
        points[i]->age += elapsed;
        if (points[i]->age > POINT_LIFETIME)
            Forget(points, i);
    }
    // A visible target that has walked into a point target's circle takes that point over. Only
    // points are erased, so this loop's indices stay valid.
    for (size_t i = 0; i < visible.size(); ++i)
        Match_Point_Targets(*visible[i]);
    return changed;
}

// Finds the nearest point target whose radius covers the record's entity and removes it, at most
// one per call. With no such point nothing changes.
void Offensive::Match_Point_Targets(Target_Record& record) {
    const Vector3D at = base.Body().Describe(record.entity).position;
    long best = -1;
    float best2 = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const float d2 = Distance2(at, points[i]->position);
        if (d2 < points[i]->radius * points[i]->radius && (best < 0 || d2 < best2)) {
            best = long(i);
            best2 = d2;
        }
    }
    if (best < 0)
        return;
    // The role of current passes to the record before the erase below frees the point it refers
    // to.
    if (points[size_t(best)].get() == current) {
        current = &record;
        if (record.entity)
            base.Body().Refer(record.entity, true);
    }
    points.erase(points.begin() + best);
}

// Among targets at most twice as far as the nearest, picks the one fought by the fewest NPCs of
// this type; targets without an entity compete by squared distance. With the nearest at 10 units,
// one at 19 is considered (361 <= 400) and one at 21 is not (441). On equal scores the earlier
// entry wins.
void Offensive::Choose_Target(List& list, bool by_position) {
    if (list.empty())
        return;
    Behaviour_Body& body = base.Body();
    const Vector3D self = body.Position();
    std::vector<float> d2(list.size());
    float nearest = std::numeric_limits<float>::max();
    for (size_t i = 0; i < list.size(); ++i) {
        const Target_Record& r = *list[i];
        // For lost targets the remembered position is used, so the choice does not rest on where
        // the target really is now.
        const Vector3D at =
            by_position || !r.entity ? r.position : body.Describe(r.entity).position;
        d2[i] = Distance2(at, self);
        nearest = std::min(nearest, d2[i]);
    }
    Target_Record* winner = nullptr;
    float best = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (d2[i] > 4.0f * nearest)
            continue;
        Target_Record* r = list[i].get();
        // The own link counts: a target keeps its attacker until another is as little fought.
        const float score =
            r->entity ? float(body.Referrers_Of_Type(r->entity, base.GetNpcType())) : d2[i];
        if (!winner || score < best) {
            winner = r;
            best = score;
        }
    }
    Make_Current(winner);
}

// Draws the weapon that suits the distance. It may instead ask for another state, so callers test
// Attacking() before they go on.
void Offensive::Attack() {
    Behaviour_Body& body = base.Body();
    // A robot's cannons are built in: it has nothing to draw and never runs out of weapons.
    if (body.Robot())
        return;
    const bool w1 = body.Has_Weapon_Of_Class(0x1), w2 = body.Has_Weapon_Of_Class(0x2);
    if (!w1 && !w2) {
        // Without a usable weapon the NPC panics if an enemy is in view and otherwise goes back to
        // neutral.
        if (!visible.empty()) {
            StateRequest r;
            r.state = STATE_PANICKED;
            r.reason = "Got no weapons left for attack";
            r.target = current ? current->entity : nullptr;
            if (current)
                r.position = current->position;
            r.unconditional = r.raw = true;
            base.RequestStateSwitch(r);
        } else {
            base.ReturnToNeutral("Attack: got no weapons left for attack and lost the target",
                                 true);
        }
        return;
    }
    int weapon_class = w1 ? 1 : 2;
    if (w1 && w2) {
        if (!current)
            return;
        const float d = std::sqrt(Distance2(body.Position(), current->position));
        // With both classes at hand the more effective one at the target's distance is drawn, and
        // class 2 wins a tie.
        weapon_class = body.Effectiveness(2, d) >= body.Effectiveness(1, d) ? 2 : 1;
    }
    base.DrawWeapon(weapon_class == 1 ? 0x1 : 0x2);
}

// Aims at the entity while the target is visible and at its last known position when it is not.
// AF_AIMING therefore means an aim at a visible target.
void Offensive::Aim(bool force) {
    if (base.activity_flags & AF_OTHER_WORLD) {
        base.activity_flags &= ~AF_AIMING;
        return;
    }
    if (!current)
        return;
    const bool seen = Index_Of(visible, current) >= 0;
    const bool standing = base.activity == A_STANDING;
    // The aim is being gained anew, so a robot's pause before its burst starts from here.
    if (seen && !(base.activity_flags & AF_AIMING))
        burst_timer = 0;
    // Without force a request goes out only if visibility or stance differs from what the flags
    // recorded last time. This keeps the calls made on each pass from repeating the same request.
    if (force || seen != ((base.activity_flags & AF_AIMING) != 0) ||
        standing != ((base.activity_flags & AF_AIMED_STANDING) != 0)) {
        HumanActionRequest r;
        r.type = seen ? ACTION_AIM_AT_ENTITY : ACTION_AIM_AT_POINT;
        r.vector = current->position;
        r.entity = seen ? current->entity : nullptr;
        r.flags[1] = standing ? 1 : 0;
        r.flags[3] = seen ? 0 : 1;
        base.Body().Request_Action(r);
    }
    base.activity_flags = (base.activity_flags & ~(AF_AIMING | AF_AIMED_STANDING)) |
                          (seen ? AF_AIMING : 0) | (standing ? AF_AIMED_STANDING : 0);
}

// Also resets the standing time, after which Execute forces a new plan: 2 s at intensity 1, 1 s at
// 1.5.
void Offensive::Start_Standing() {
    if (base.activity == A_MOVING || base.activity == A_JUST_ENTERED)
        base.Body().Stop_Walking();
    base.activity = A_STANDING;
    base.activity_time = 0;
    base.activity_duration = (2 - intensity) * 2.0f;
}

// Publishes the line from this attacker to its target in the shared list. The entry is made once
// and then updated in place on later passes.
void Offensive::Reserve_Spot() {
    if (!Settings().UseLineOfFireObstacles || !current)
        return;
    if (!spot) {
        auto made = std::make_unique<Reserved_Spot>();
        made->owner = &base;
        spot = made.get();
        Reserved_Spots().push_back(std::move(made));
    }
    Behaviour_Body& body = base.Body();
    spot->world = body.walking ? body.walking->place.world : nullptr;
    spot->level = body.walking ? body.walking->place.level : 0;
    const Vector3D p = body.Position();
    spot->attacker_x = p.x;
    spot->attacker_y = p.y;
    spot->target_x = current->position.x;
    spot->target_y = current->position.y;
}

// Finds the entry by address and clears the pointer, so calling it again does nothing.
void Offensive::Release_Spot() {
    if (!spot)
        return;
    auto& spots = Reserved_Spots();
    std::erase_if(spots,
                  [this](const std::unique_ptr<Reserved_Spot>& s) { return s.get() == spot; });
    spot = nullptr;
}

bool Offensive::Hostile(const Behaviour_Target_Info& info, Model_Entity_class* entity) const {
    return Is_Target(entity) || (info.npc && Opposed(info.npc_type, base.GetNpcType()));
}

// Splits the bodies for Test_Line_Of_Fire: hostile ones shield whoever is behind them, and all
// others are victims that must not be in the line. Each body gets exactly one of the two roles,
// and this NPC itself is left out.
std::vector<Fire_Line_Body> Offensive::Fire_Bodies(const std::vector<Model_Entity_class*>& around) {
    Behaviour_Body& body = base.Body();
    std::vector<Fire_Line_Body> out;
    for (Model_Entity_class* e : around) {
        if (!e || e == body.Self())
            continue;
        const Behaviour_Target_Info info = body.Describe(e);
        // Dead bodies and NPCs without a behaviour neither shield nor are hit.
        if (!info.alive || (info.human && !info.player && !info.npc))
            continue;
        Fire_Line_Body b;
        b.entity = e;
        b.position = info.position;
        b.half_width = info.half_width;
        b.shield = Hostile(info, e);
        b.victim = !b.shield;
        out.push_back(b);
    }
    return out;
}

// Judges a place the NPC might stand on, aiming from there straight at the target. Unlike
// Check_Line_Of_Fire it passes a wall test, so a bystander behind a wall does not spoil the place.
bool Offensive::Clear_From(const std::vector<Fire_Line_Body>& bodies, const Vector3D& from,
                           const Vector3D& to, float range2, float cone) {
    Behaviour_Body& body = base.Body();
    return Test_Line_Of_Fire(
        bodies, from, (to - from).Normalized(), range2, cone, Settings().MinAngleToBlockLineOfFire,
        [&](const Fire_Line_Body& b) { return body.Line_Clear(from, b.entity, b.position); });
}

void Offensive::Check_Line_Of_Fire() {
    if (!Attacking())
        return;
    // The first check is always made; after it, the result is refreshed only when BF_PERCEIVED is
    // set.
    if (!(base.flags & BF_PERCEIVED) && (base.activity_flags & AF_LINE_CHECKED))
        return;
    base.activity_flags |= AF_LINE_CHECKED;
    Behaviour_Body& body = base.Body();
    float range = 0, spread = 0;
    Vector3D muzzle;
    // Without a weapon cone there is nothing to test, and the line counts as clear.
    if (!body.Weapon_Cone(range, spread, muzzle)) {
        base.activity_flags |= AF_LINE_CLEAR;
        return;
    }
    // Half angle of the cone: the weapon's spread per 100 units plus the error from missing
    // accuracy. A spread of 10 and an accuracy of 80 give 5.7 + 6 = 11.7 degrees, a squared cosine
    // of about 0.96.
    const float half =
        std::atan(spread * 0.01f) + (100.0f - body.Characteristics().Accuracy()) * ACCURACY_STEP;
    const float c = std::cos(half);
    const bool clear =
        Test_Line_Of_Fire(Fire_Bodies(base.seen), muzzle, body.Aim_Direction(), range * range,
                          c * c, Settings().MinAngleToBlockLineOfFire, nullptr);
    base.activity_flags =
        clear ? base.activity_flags | AF_LINE_CLEAR : base.activity_flags & ~AF_LINE_CLEAR;
}

void Offensive::React_To_Seen() {
    // Stands before the BF_PERCEIVED test because the first line check is due even without that
    // flag.
    Check_Line_Of_Fire();
    if (!(base.flags & BF_PERCEIVED))
        return;
    Behaviour_Body& body = base.Body();
    const int own = base.GetNpcType();
    const Vector3D self = body.Position();
    // A copy, so the loop is not disturbed if a request made inside it leads to a change of
    // base.seen.
    const std::vector<Model_Entity_class*> seen = base.seen;
    const size_t seen_visible = std::min(size_t(std::max(base.visible_count, 0)), seen.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        Model_Entity_class* p = seen[i];
        const Behaviour_Target_Info info = body.Describe(p);
        if (!info.alive)
            continue;
        if (info.npc && info.behaviour && info.behaviour->Current() == STATE_ATTACKING &&
            !info.in_car) {
            Offensive* other = Offensive_Of(info.behaviour);
            if (other && info.npc_type == own && (own == NPC_TYPE_COP || own == NPC_TYPE_BANDIT)) {
                const float reach = own == NPC_TYPE_COP ? Settings().CopsHelpingDistance
                                                        : Settings().BanditsHelpingDistance;
                // Gathers the targets of a fellow attacker of the same type first. Each is then
                // requested only if it is within helping distance of this NPC, can be seen and is
                // not a target already.
                std::vector<Model_Entity_class*> theirs;
                for (const auto& r : other->Visible())
                    theirs.push_back(r->entity);
                for (const auto& r : other->Lost())
                    theirs.push_back(r->entity);
                for (Model_Entity_class* t : theirs)
                    if (t && Distance2(body.Describe(t).position, self) <= reach * reach &&
                        !Is_Target(t) && base.CanSee(t, true))
                        Request("Helping my buddy", t, false);
            }
            // The seen NPC's own target decides whether to step in, but the request names the
            // attacker p. Cops defend players and NPCs who are not bandits, bandits defend
            // bandits.
            Model_Entity_class* v = info.behaviour->GetAttackTarget();
            const Behaviour_Target_Info vi = body.Describe(v);
            if (v && !Is_Target(p)) {
                if (vi.npc) {
                    if (v != body.Self() && vi.behaviour) {
                        if (own == NPC_TYPE_COP && vi.npc_type != NPC_TYPE_BANDIT)
                            Request("Saw someone attack a non-bandit NPC", p, false);
                        else if (own == NPC_TYPE_BANDIT && vi.npc_type == NPC_TYPE_BANDIT)
                            Request("Saw someone attack a bandit NPC", p, false);
                    }
                } else if (own == NPC_TYPE_COP && vi.player && info.npc_type == NPC_TYPE_BANDIT) {
                    Request("Saw bandit attack player", p, false);
                }
            }
        }
        // With this flag a player is attacked on being perceived at all; the flag tested next
        // needs the player among the visible entries. Both requests are unconditional.
        if ((base.flags & BF_ATTACK_PLAYER_PERCEIVED) && info.player && !Is_Target(p))
            Request("Saw player (w/o FOV)", p, true, true);
        if (i < seen_visible && (base.flags & BF_ATTACK_PLAYER_SEEN) && info.player &&
            !Is_Target(p))
            Request("Saw player", p, true, true);
        if (i < seen_visible)
            Notice_Thief_In_My_Car(base, p, info);
    }
}

// Removes the entity's records before it goes away. If it was not the current target the fight
// goes on unchanged; otherwise a new target is chosen at once or the state ends.
void Offensive::On_Object_Destroyed(Model_Entity_class* object) {
    if (!Attacking() || !object)
        return;
    if (current && current->entity == object)
        current = nullptr; // the dying entity keeps no links
    if (const long v = Index_Of_Entity(visible, object); v >= 0)
        visible.erase(visible.begin() + v);
    if (const long l = Index_Of_Entity(lost, object); l >= 0)
        lost.erase(lost.begin() + l);
    if (current)
        return;
    if (visible.empty() && lost.empty() && points.empty()) {
        base.ReturnToNeutral("Offensive: no more targets", true);
        return;
    }
    if (base.Body().Dead())
        return;
    Choose_And_Attack();
}

// The same order of choice as in Execute, but aimed and planned even if the winner is the old
// target.
void Offensive::Choose_And_Attack() {
    if (!visible.empty())
        Choose_Target(visible, false);
    else if (!lost.empty())
        Choose_Target(lost, true);
    else
        Choose_Target(points, true);
    Attack();
    // Attack may have asked for another state, in which case there is nothing left to plan.
    if (!Attacking())
        return;
    Plan_Attack_Move(false);
    Aim(true);
}

// ---- attack position planning ----

bool Offensive::Walk_To(const Vector3D& point) {
    Behaviour_Body& body = base.Body();
    // If no way is found, the activity and pace stay as they were and the caller can try another
    // point.
    if (!body.Walk_Near(point, false))
        return false;
    // An NPC already on the move keeps its pace; one that stood starts at a run.
    body.Start_Walking(base.activity == A_MOVING ? PACE_KEEP : PACE_RUN);
    base.activity = A_MOVING;
    return true;
}

// Decides where to fight from: a recorded player hit comes first, then a target in another world,
// then the search for a lost target, and last the ring around a visible one. With force a good
// present place is not enough to stay.
void Offensive::Plan_Attack_Move(bool force) {
    Behaviour_Body& body = base.Body();
    const Player_Hit_Record& hit = Recorded_Player_Hit();
    if (Opa_Opa_Opa() && hit.space) {
        // Already on the way there, so the walk is not started again. If no way to the hit is
        // found below, normal planning follows.
        if ((base.activity_flags & AF_TO_HIT_POINT) && body.Walking_Near(hit.point))
            return;
        if (Walk_To(hit.point)) {
            base.activity_flags |= AF_TO_HIT_POINT;
            return;
        }
    }
    if (base.activity_flags & AF_TO_HIT_POINT)
        return;
    base.ResetTimer(TIMER_PLAN);
    if (!current)
        return;
    // Execute measures the target's movement from here to decide when a plan is out of date.
    planned_at = current->position;
    if (current->entity && body.In_Other_World(current->entity)) {
        // The target is in another AI world: look ahead (no aim) and run there through the
        // portals between the worlds.
        base.activity_flags |= AF_OTHER_WORLD;
        HumanActionRequest look;
        look.type = ACTION_AIM_ALONG;
        look.vector = Vector3D(1, 0, 0);
        look.flags[3] = 1;
        body.Request_Action(look);
        if (body.Walk_Into_World_Of(current->entity)) {
            body.Start_Walking(base.activity == A_MOVING ? PACE_KEEP : PACE_RUN);
            base.activity = A_MOVING;
        } else {
            Start_Standing();
        }
        return;
    }
    base.activity_flags &= ~AF_OTHER_WORLD;
    // Such a guard holds its place: both search loops are skipped and it ends up standing.
    const bool standing_guard =
        (base.flags & (BF_GUARD_PEACEFUL | BF_GUARD_AGGRESSIVE)) && !(base.flags & BF_GUARD_WALKS);
    const Vector3D self = body.Position();
    if (Index_Of(visible, current) < 0) {
        // A lost target: somewhere on a disc around where it was last known, the disc growing
        // by a unit a try.
        markers.clear();
        // The first try is the remembered position itself. The root spreads points evenly over the
        // disc instead of crowding its centre: on try 40 a random 0.25 gives 0.5 * 40 = 20 units.
        for (int r = 0; !standing_guard && r < RING_TRIES; ++r) {
            const float angle = Random_Unit() * 2 * PI;
            const float distance = std::sqrt(Random_Unit()) * float(r);
            const Vector3D to =
                current->position + Vector3D(std::cos(angle), std::sin(angle), 0) * distance;
            if (Walk_To(to))
                return;
            Mark(to, true);
        }
        Start_Standing();
        return;
    }
    int ranges = 0;
    float from[2] = {0, 0}, to[2] = {0, 0};
    if (!body.Combination(current->entity, ranges, from, to))
        return; // no table: the NPC is left as it is
    if (ranges <= 0) {
        Start_Standing();
        return;
    }
    const GameSettings& s = Settings();
    const float d = std::sqrt(Distance2(self, current->position));
    // The second range is used once the target is at least as far as that range begins.
    const int k = ranges >= 2 && d >= from[1] ? 1 : 0;
    // The ring lies around the middle of the range. For a range of 10 to 30 the middle is 20, and
    // factors of 0.8 and 1.2 would give a ring from 16 to 24.
    const float preferred = (from[k] + to[k]) * 0.5f;
    float low = preferred * s.AttackRingMinK, high = preferred * s.AttackRingMaxK;
    if (body.Held_Weapon_Name() == "Knife") {
        low = 0.1f;
        high = 1.9f;
    }
    if (s.ExpandAttackRing) {
        low = std::min(low, from[k]);
        high = std::max(high, to[k]);
    }
    // The present distance if it is in the ring, otherwise the nearer edge, so the NPC changes its
    // distance no more than needed.
    float desired = std::clamp(d, low, high);
    const bool robot = body.Robot();
    if (robot) {
        desired = s.RobotAttackDistance;
        low = desired * s.AttackRingMinK;
        high = desired * s.AttackRingMaxK;
    }
    float range = 0, spread = 0;
    Vector3D muzzle;
    // Stays at -1 when there is no weapon cone. No squared distance is that low, so passes() then
    // fails everywhere and only the last ring try, which skips it, can be walked to.
    float range2 = -1, cone = -1;
    std::vector<Fire_Line_Body> bodies;
    const bool armed = robot || body.Weapon_Cone(range, spread, muzzle);
    if (robot) {
        range2 = ROBOT_RANGE2;
        range = std::sqrt(ROBOT_RANGE2);
        cone = ROBOT_CONE;
    } else if (armed) {
        const float half = std::atan(spread * 0.01f) +
                           (100.0f - body.Characteristics().Accuracy()) * ACCURACY_STEP;
        range2 = range * range;
        cone = std::cos(half) * std::cos(half);
    }
    // Bodies are gathered around the target, not the NPC, and serve for all the places tried
    // below.
    if (armed) {
        std::vector<Model_Entity_class*> around;
        body.Candidates(current->position, range, around);
        bodies = Fire_Bodies(around);
    }
    // A place will do if the target is within weapon range, no portal lies between, and no exposed
    // bystander is in the cone.
    const auto passes = [&](const Vector3D& from_point) {
        return Distance2(from_point, current->position) <= range2 &&
               !body.Portal_Between(from_point, current->position) &&
               (!armed || Clear_From(bodies, from_point, current->position, range2, cone));
    };
    // A good present place ends the planning, unless the caller forces a move.
    if (!force && low <= d && d <= high && passes(self)) {
        Start_Standing();
        return;
    }
    const Behaviour_Target_Info target = body.Describe(current->entity);
    const Vector3D centre = target.position;
    // Horizontal direction from the target to this NPC, around which places are tried. Directly
    // above or below the target it has no length, and the x axis stands in.
    Vector3D u = self - centre;
    u.z = 0;
    u = u.Length2() > 0 ? u.Normalized() : Vector3D(1, 0, 0);
    // Divided by the increment because the loop multiplies before use, so the first try gets
    // exactly the initial deviation. The distance below is handled the same way.
    float spread_angle = s.ARInitialAngleDeviation * PI / 180.0f / s.ARAngleDeviationIncrement;
    const float half_width = std::max(high - desired, desired - low);
    float spread_distance =
        half_width * s.ARInitialDistanceDeviation / s.ARDistanceDeviationIncrement;
    // Centre distance at which the two bodies just touch.
    const float least = body.Describe(body.Self()).radius + target.radius;
    markers.clear();
    // Tries begin near the present direction and desired distance and spread out each time, up to
    // the full circle and the whole ring.
    for (int n = 1; !standing_guard && n <= RING_TRIES; ++n) {
        spread_angle = std::min(spread_angle * s.ARAngleDeviationIncrement, 2 * PI);
        spread_distance = std::min(spread_distance * s.ARDistanceDeviationIncrement, half_width);
        const float angle = (Random_Unit() - 0.5f) * spread_angle;
        // From try 38 on the inner edge of the ring is given up, which lets in nearer places.
        const float lowest = n >= 38 ? 0.0f : std::max(desired - spread_distance, low);
        const float highest = std::min(desired + spread_distance, high);
        // Never under 5 units or the touching distance, even where the ring ends lower.
        const float distance = std::max({Random_Unit() * (highest - lowest) + lowest, least, 5.0f});
        const float c = std::cos(angle), sn = std::sin(angle);
        const Vector3D spot_point =
            centre + Vector3D(u.x * c - u.y * sn, u.x * sn + u.y * c, 0) * distance;
        // The last try skips the test, so any place that can be reached is taken before the NPC
        // settles for standing.
        if (n < RING_TRIES && !passes(spot_point)) {
            Mark(spot_point, false);
            continue;
        }
        if (Walk_To(spot_point))
            return;
        Mark(spot_point, true);
    }
    Start_Standing();
}

// Records a failed try with a colour for the reason: one for places that passes() refused, the
// other for places with no way to them. Each search clears the markers first.
void Offensive::Mark(const Vector3D& at, bool no_route) {
    static constexpr float REJECTED[4] = {236, 241, 183, 255}, NO_ROUTE[4] = {125, 105, 169, 255};
    Npc_Behaviour_State::Marker m;
    m.at = at;
    std::copy(std::begin(no_route ? NO_ROUTE : REJECTED), std::end(no_route ? NO_ROUTE : REJECTED),
              m.rgba);
    markers.push_back(m);
}

// ---- saved block ----

void Offensive::Save(FileClass& file) {
    behaviour_io::Writer w(file);
    // The three lists share one layout. Visible targets store their visible number where the
    // others store their age, which keeps the record size equal.
    const auto records = [&](const List& list, bool ints) {
        w.I(int32_t(list.size()));
        for (const auto& r : list) {
            w.Id(r->entity);
            w.F(r->position.x);
            w.F(r->position.y);
            w.F(r->position.z);
            if (ints)
                w.I(r->visible);
            else
                w.F(r->age);
            w.I(r->id);
            w.F(r->centre.x);
            w.F(r->centre.y);
            w.F(r->centre.z);
            w.F(r->radius);
            w.B(RECORD_MARK);
        }
    };
    records(visible, true);
    records(lost, false);
    records(points, false);
    w.F(update_countdown);
    w.F(choice_countdown);
    // The current target is a pointer, so it is written as a list letter and an index. With no
    // current target these are '0' and -1.
    char tag = '0';
    long index = -1;
    if ((index = Index_Of(visible, current)) >= 0)
        tag = 'v';
    else if ((index = Index_Of(lost, current)) >= 0)
        tag = 'r';
    else if ((index = Index_Of(points, current)) >= 0)
        tag = 's';
    w.B(uint8_t(tag));
    w.I(int32_t(index));
    w.F(planned_at.x);
    w.F(planned_at.y);
    w.F(planned_at.z);
    w.F(burst_timer);
    w.F(intensity);
    w.B(END_MARK);
}

// Reads the fields in exactly the order in which Save writes them; a change to one needs the same
// change in the other.
void Offensive::Load(FileClass& file) {
    behaviour_io::Reader r(file, behaviour_io::Who(base.Body()), &base.Body(), "attacking state");
    // Cleared before the lists are emptied, as it may refer to one of the records about to be
    // freed.
    current = nullptr;
    const auto records = [&](List& list, bool ints, const char* what) {
        list.clear();
        const uint32_t n = r.Count(RECORD_BYTES, what);
        for (uint32_t i = 0; i < n; ++i) {
            auto t = std::make_unique<Target_Record>();
            r.Id(t->entity);
            t->position.x = r.F();
            t->position.y = r.F();
            t->position.z = r.F();
            if (ints)
                t->visible = r.I();
            else
                t->age = r.F();
            t->id = r.I();
            t->centre.x = r.F();
            t->centre.y = r.F();
            t->centre.z = r.F();
            t->radius = r.F();
            // Steps over the mark byte that Save puts after each record.
            r.B();
            list.push_back(std::move(t));
        }
    };
    records(visible, true, "visible target");
    records(lost, false, "lost target");
    records(points, false, "point target");
    update_countdown = r.F();
    choice_countdown = r.F();
    const uint8_t tag = r.B();
    const int32_t index = r.I();
    const List* list = tag == 'v' ? &visible : tag == 'r' ? &lost : tag == 's' ? &points : nullptr;
    // An unknown letter or an index outside the list leaves current null, and the next Execute
    // then chooses a target itself.
    if (list && index >= 0 && size_t(index) < list->size())
        current = (*list)[size_t(index)].get();
    planned_at.x = r.F();
    planned_at.y = r.F();
    planned_at.z = r.F();
    burst_timer = r.F();
    intensity = r.F();
    r.B();
}

std::unique_ptr<BehaviourPart> Make_Offensive(BehaviourState& base, Part_Id id) {
    return std::make_unique<Offensive>(base, id);
}
