// The guard post: idling, walking the zone, watching people, the zone's reactions and the gate.
#include "behaviour/guard.h"

#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "behaviour/panic.h"
#include "behaviour/record_io.h"
#include "behaviour/walking.h"
#include "people/human.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Runs a guard post as a state machine on base.activity: each timed activity hands over to the
// next when its duration runs out, and reaching a destination ends the walking ones early through
// the same methods. Offences near the post become state requests, at once or deferred; the
// deferred ones carry a condition number whose function, registered here, finds the Guard part
// again and tests the offender against the post later. Watching the nearest person runs after each
// activity step and shares base.activity_flags with it, so a guard who is facing someone does not
// set off on a walk.
constexpr float PI = 3.14159265f;
constexpr int32_t A_JUST_ENTERED = 0, A_TO_GUARD_POINT = 28, A_GUARDING = 29, A_OFF = 30,
                  A_APPROACHING_GATE = 31, A_OPENING_GATE = 32, A_ENTERING_GATE = 33,
                  A_BARTERING = 44;
// AF_WATCHING means a person is being watched; AF_FACING means the last request was the
// close-range one, used within 5 units.
constexpr int32_t AF_WATCHING = 0x80, AF_FACING = 0x100;
constexpr uint32_t ACTION_NORMAL_STANCE = 38;
// Both reaches are squared: 15 units to watch someone and 5 units to face them.
constexpr float WATCH_REACH2 = 225.0f, FACE_REACH2 = 25.0f, WATCH_PERIOD = 2.0f;
constexpr float WEAPON_TOGGLE_CHANCE = 0.3f;
constexpr int SPOT_TRIES = 30;
constexpr uint8_t END_MARK = 0x63;
constexpr int CONDITION_SITS_IN_GUARDED_CAR = 7, CONDITION_DRIVES_GUARDED_CAR = 8,
              CONDITION_DROVE_GUARDED_CAR_FAR = 9, CONDITION_CARRIES_STOLEN = 10,
              CONDITION_WALKS_AWAY_WITH_STOLEN = 11, CONDITION_WALKED_FAR_WITH_STOLEN = 12,
              CONDITION_NEAR_ZONE = 13;
// The messages a guard reads: a use (the used object's kernel id) and items taken from an
// inventory in a barter window (the kernel id of the source inventory's holder).
constexpr int MESSAGE_USED = 8, MESSAGE_ITEMS_TAKEN = 105;
// Squared car speed (units per second) from which a guarded car counts as driven.
constexpr float DRIVEN_SPEED2 = 0.25f;

float Random_Unit() {
    return float(Random_Int()) * (1.0f / 32768.0f);
}

// Conditions receive just the base behaviour, so the Guard is looked up through its part. The
// result is null for a behaviour that is no NpcBehaviour or has no Guard part, and the callers
// treat that as a condition not met.
Guard* Guard_Of(BehaviourState& b) {
    auto* npc = dynamic_cast<NpcBehaviour*>(&b);
    return npc ? dynamic_cast<Guard*>(npc->Part(PART_GUARD)) : nullptr;
}

// Someone near an aggressive guard's zone: within R + 5 of the post and in sight.
bool Near_Zone(BehaviourState& b, int, Model_Entity_class* target, const Vector3D*) {
    Guard* g = Guard_Of(b);
    if (!g || !target)
        return false;
    const float reach = g->Guarded_Radius() + 5.0f;
    return g->Post_Distance2(b.Body().Describe(target).position) <= reach * reach &&
           b.CanSee(target, false);
}

float Horizontal_Distance2(const Vector3D& a, const Vector3D& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Whether guarded property has left its place: not both (horizontally within the guarded
// radius less `short_of` of the post) and (within `reach` of where it stood); without a
// recorded place only the post counts.
bool Gone_Far(const Guard& g, const Vector3D& now, const Vector3D* start, float short_of,
              float reach) {
    // With a guarded radius of 40 and short_of 15, the inner radius is 25. A car 20 from the post
    // and 4 from its start is still in place under a reach of 5; at 6 from its start it has gone,
    // though still near the post.
    const float inner = g.Guarded_Radius() - short_of;
    const bool near_post = inner * inner >= g.Post_Distance2(now);
    const bool near_start = !start || Horizontal_Distance2(now, *start) <= reach * reach;
    return !(near_post && near_start);
}

// The guarded car that the target sits in (null: on foot, or a car without the flag).
Model_Entity_class* Guarded_Car_Of(Behaviour_Body& body, const Behaviour_Target_Info& info) {
    if (!info.in_car || !info.car_entity)
        return nullptr;
    return body.Describe(info.car_entity).guarded ? info.car_entity : nullptr;
}

// Conditions 7-9: the target sits in a guarded car (7); drives it off (8: moving, out of the
// inner zone R - 15 or more than 5 from where the car stood when it got in); has driven it
// too far (9: R - 5 and 15). The request's position is where the car stood.
bool Guarded_Car_Test(BehaviourState& b, int condition, Model_Entity_class* target,
                      const Vector3D* stood) {
    Guard* g = Guard_Of(b);
    if (!g || !target)
        return false;
    Behaviour_Body& body = b.Body();
    const Behaviour_Target_Info info = body.Describe(target);
    Model_Entity_class* car = Guarded_Car_Of(body, info);
    if (!car)
        return false;
    // Sitting in the car needs neither motion nor distance, so condition 7 goes straight to the
    // sight test.
    if (condition != CONDITION_SITS_IN_GUARDED_CAR) {
        const Behaviour_Target_Info c = body.Describe(car);
        if (c.car_speed2 < DRIVEN_SPEED2)
            return false;
        // For a guarded radius of 40, driving off means leaving 25 around the post or 5 around the
        // start; too far means leaving 35 or 15. The second pair is wider, so the milder condition
        // is met first as the car moves away.
        const bool far = condition == CONDITION_DRIVES_GUARDED_CAR
                             ? Gone_Far(*g, c.position, stood, 15.0f, 5.0f)
                             : Gone_Far(*g, c.position, stood, 5.0f, 15.0f);
        if (!far)
            return false;
    }
    return b.CanSee(target, false);
}

// Conditions 10-12: the taker carries a guarded item (10); walks away with it (11: out of the
// inner zone R - 15 or more than 5 from where it took the items); too far (12: R - 5 and 15).
// The request's position is where the items were taken.
bool Stolen_Items_Test(BehaviourState& b, int condition, Model_Entity_class* target,
                       const Vector3D* took) {
    Guard* g = Guard_Of(b);
    if (!g || !target)
        return false;
    const Behaviour_Target_Info info = b.Body().Describe(target);
    if (!info.carries_guarded)
        return false;
    // Condition 10 matches neither distance test, so carrying the item in sight is enough for it.
    if (condition == CONDITION_WALKS_AWAY_WITH_STOLEN &&
        !Gone_Far(*g, info.position, took, 15.0f, 5.0f))
        return false;
    if (condition == CONDITION_WALKED_FAR_WITH_STOLEN &&
        !Gone_Far(*g, info.position, took, 5.0f, 15.0f))
        return false;
    return b.CanSee(target, false);
}

// Condition 14: the culprit sits at the wheel of a car that the NPC owns, in sight (field of
// view ignored).
bool Sees_Thief_In_My_Car(BehaviourState& b, int, Model_Entity_class* culprit, const Vector3D*) {
    Behaviour_Body& body = b.Body();
    const Behaviour_Target_Info info = body.Describe(culprit);
    if (!culprit || !info.in_car || !info.car_entity)
        return false;
    const Behaviour_Target_Info car = body.Describe(info.car_entity);
    return car.driver == culprit && car.car_owner == body.Self() && b.CanSee(culprit, true);
}

constexpr int CONDITION_THIEF_IN_MY_CAR = 14;
// Squared: the car must be at least 20 units from where it was entered.
constexpr float DRIVEN_AWAY2 = 400.0f;

// The conditions are registered as a side effect of initialising this constant. The chain stops at
// the first registration that returns false, leaving those after it out.
const bool conditions_registered =
    Register_Deferred_Condition(CONDITION_NEAR_ZONE, Near_Zone) &&
    Register_Deferred_Condition(CONDITION_SITS_IN_GUARDED_CAR, Guarded_Car_Test) &&
    Register_Deferred_Condition(CONDITION_DRIVES_GUARDED_CAR, Guarded_Car_Test) &&
    Register_Deferred_Condition(CONDITION_DROVE_GUARDED_CAR_FAR, Guarded_Car_Test) &&
    Register_Deferred_Condition(CONDITION_CARRIES_STOLEN, Stolen_Items_Test) &&
    Register_Deferred_Condition(CONDITION_WALKS_AWAY_WITH_STOLEN, Stolen_Items_Test) &&
    Register_Deferred_Condition(CONDITION_WALKED_FAR_WITH_STOLEN, Stolen_Items_Test) &&
    Register_Deferred_Condition(CONDITION_THIEF_IN_MY_CAR, Sees_Thief_In_My_Car);

// The option is an index into the request's flags; a negative one leaves them as they are by
// default.
HumanActionRequest Face(Model_Entity_class* entity, int option) {
    HumanActionRequest r;
    r.type = ACTION_FACE_ENTITY;
    r.entity = entity;
    if (option >= 0)
        r.flags[option] = 1;
    return r;
}

} // namespace

// Picks the nearest living person on foot among those seen and keeps the body turned or looking
// towards them. The caller owns watch_timer and watched, and must pass the same two on each call.
void Watch_Nearest_Person(BehaviourState& base, float& watch_timer, Model_Entity_class*& watched,
                          float dt) {
    watch_timer += dt;
    // While someone is watched, the search rests until 2 seconds have passed since that person was
    // picked. When nobody is watched it runs on each call.
    if ((base.activity_flags & AF_WATCHING) && watch_timer <= WATCH_PERIOD)
        return;
    Behaviour_Body& body = base.Body();
    const Vector3D self = body.Position();
    Model_Entity_class* nearest = nullptr;
    float best = std::numeric_limits<float>::max();
    const size_t n = std::min(size_t(std::max(base.visible_count, 0)), base.seen.size());
    for (size_t i = 0; i < n; ++i) {
        const Behaviour_Target_Info info = body.Describe(base.seen[i]);
        if (info.in_car || !info.alive)
            continue;
        const float d2 = (info.position - self).Length2();
        if (d2 < best) {
            best = d2;
            nearest = base.seen[i];
        }
    }
    if (nearest && best <= WATCH_REACH2) {
        const bool facing = (base.activity_flags & AF_FACING) != 0;
        // For the same person, a request is sent only when the 5 unit line is crossed, so standing
        // still on either side of it causes no repeats.
        if ((base.activity_flags & AF_WATCHING) && nearest == watched) {
            if (best >= FACE_REACH2 && facing) {
                body.Request_Action(Face(nearest, 3));
                base.activity_flags &= ~AF_FACING;
            } else if (best < FACE_REACH2 && !facing && base.activity == A_GUARDING) {
                body.Request_Action(Face(nearest, 2));
                base.activity_flags |= AF_FACING;
            }
            return;
        }
        // A new person who is farther than 5 units, or met during a walk, gets the lighter request
        // with AF_FACING cleared, which leaves Walk_To_Spot free to go.
        if (best > FACE_REACH2 || base.activity == A_TO_GUARD_POINT) {
            body.Request_Action(Face(nearest, base.activity == A_TO_GUARD_POINT ? -1 : 3));
            base.activity_flags &= ~AF_FACING;
        } else {
            body.Request_Action(Face(nearest, 2));
            base.activity_flags |= AF_FACING;
        }
        watched = nearest;
        base.Body().Watch(nearest);
        base.activity_flags |= AF_WATCHING;
        watch_timer = 0;
        return;
    }
    // Nobody is within 15 units. The flag makes sure the stop is sent once, when the watching
    // ends, and not on each call after it.
    if (base.activity_flags & AF_WATCHING) {
        HumanActionRequest r;
        r.type = ACTION_STOP_TURNING;
        body.Request_Action(r);
        base.activity_flags &= ~AF_WATCHING;
        watched = nullptr;
    }
}

void Post_Place::Take(Behaviour_Body& body, float px, float py) {
    const Walking_Layer* w = body.walking;
    // A location of -1 stands for no known world; Save and Build_Post_Route both test for it.
    location = w && w->planner.world ? w->planner.world->location_id : -1;
    level = w ? w->planner.level : 0;
    x = px;
    y = py;
}

void Post_Place::Save(FileClass& file) const {
    behaviour_io::Writer w(file);
    // A 1 or 0 tells whether a location follows, so the place takes 20 bytes with one and 16
    // without. Load relies on this to know how many values to read.
    w.I(location >= 0 ? 1 : 0);
    if (location >= 0)
        w.I(location);
    w.I(level);
    w.F(x);
    w.F(y);
}

void Post_Place::Load(behaviour_io::Reader& r) {
    // The condition is evaluated first, so the presence value is read before the location itself.
    location = r.I() != 0 ? r.I() : -1;
    level = r.I();
    x = r.F();
    y = r.F();
}

namespace {

bool In_Circle(const Post_Place& post, float r, const DPoint2& p) {
    const float dx = float(p.x) - post.x, dy = float(p.y) - post.y;
    return dx * dx + dy * dy <= r * r;
}

} // namespace

// Only a step from inside to outside counts. Points running out, in, in are accepted, which lets a
// guard who has strayed walk home; in, out, in is refused. No program gives false, so a caller has
// to test for the program separately.
bool Post_Route::Leaves_Circle(const Post_Place& post, float r) const {
    bool was_inside = false;
    if (program)
        for (const Waypoint& w : program->waypoints) {
            const bool inside = In_Circle(post, r, w.point);
            if (was_inside && !inside)
                return true;
            was_inside = inside;
        }
    return false;
}

// Stricter than Leaves_Circle: a single waypoint outside is enough to fail, even at the start.
// Without a program the answer is true.
bool Post_Route::Inside_Circle(const Post_Place& post, float r) const {
    if (program)
        for (const Waypoint& w : program->waypoints)
            if (!In_Circle(post, r, w.point))
                return false;
    return true;
}

// Snaps the target to a walkway and tries to build a route to it. The snapped point is returned
// even when no program could be built, so a null program is how the caller learns of a failure.
Post_Route Build_Post_Route(BehaviourState& base, const Post_Place& post, float x, float y) {
    Post_Route route;
    Walking_Layer* walking = base.Body().walking;
    AIWorldSmall* world = post.location >= 0 ? GetAIWorldById(post.location) : nullptr;
    // A post without a usable location is taken to lie in the world the NPC walks in now.
    if (!world && walking)
        world = walking->place.world;
    route.snapped = Snap_To_Walkway(world, post.level, x, y);
    route.x = x;
    route.y = y;
    // Without a walking layer the caller gets just the point and has to find its own way there, as
    // Walk_To_Spot does with Walk_Near.
    if (!walking)
        return route;
    // Free-space walking is used when the post's world is the one the NPC is in; another world
    // needs a route to the point.
    const int mode = world == walking->place.world ? WALK_FREE_SPACE : WALK_TO_POINT;
    auto program = std::make_unique<MovementProgram>();
    if (!walking->executor.Build(*program, mode, DPoint2(x, y), post.level, world, false, 0.5f))
        return route;
    const Vector3D at = base.Body().Position();
    // The block test starts from the NPC's present position and needs its present world; without
    // one, blocked keeps its default.
    if (walking->place.world)
        route.blocked = program->IsRouteBlocked(DPoint2(at.x, at.y), 1e20f, walking->place.level,
                                                *walking->place.world);
    route.program = std::move(program);
    return route;
}

void Tick_Barter(BehaviourState& base, int32_t activity) {
    if (!base.TickBarterStart())
        return;
    base.activity = activity;
    base.activity_time = 0;
    // The largest float means the activity's time test does not fire, so the new activity is not
    // cut short by its duration.
    base.activity_duration = std::numeric_limits<float>::max();
}

bool Guard::Is_Guard() const {
    return (base.flags & (BF_GUARD_PEACEFUL | BF_GUARD_AGGRESSIVE)) != 0;
}

// Gives the NPC its post. The radius r bounds the walks, while guarded bounds the zone in which
// offences count.
void Guard::Set_Post(bool aggressive, bool walking, float x, float y, float r, float guarded) {
    (void)conditions_registered;
    base.flags |= aggressive ? BF_GUARD_AGGRESSIVE : BF_GUARD_PEACEFUL;
    base.flags = walking ? base.flags | BF_GUARD_WALKS : base.flags & ~BF_GUARD_WALKS;
    post.Take(base.Body(), x, y);
    radius = r;
    guarded_radius = guarded;
    // A neutral NPC that gets its post starts guarding afresh (whatever the ordinary neutral
    // behaviour was doing is no activity of the guard's).
    if (base.Current() == STATE_NEUTRAL)
        base.activity = A_JUST_ENTERED;
}

// The outputs are filled in any case; the return value tells whether the NPC is a guard and they
// mean anything.
bool Guard::Get_Post(int32_t& location, int32_t& level, float& x, float& y, float& r,
                     float& guarded) const {
    location = post.location;
    level = post.level;
    x = post.x;
    y = post.y;
    r = radius;
    guarded = guarded_radius;
    return Is_Guard();
}

float Guard::Post_Distance2(const Vector3D& p) const {
    const float dx = p.x - post.x, dy = p.y - post.y;
    return dx * dx + dy * dy;
}

void Guard::Handle(Npc_Slot slot, const Npc_Slot_Args& a) {
    switch (slot) {
    case SLOT_EXECUTE:
        Execute(a.dt);
        return;
    case SLOT_DESTINATION_REACHED:
        // Arrival calls the same methods as the timeouts in Execute, so the sequence goes on in
        // the same way whichever comes first. Each of them changes the activity, so a late arrival
        // does not repeat the step.
        if (base.activity == A_TO_GUARD_POINT)
            Start_Idling();
        else if (base.activity == A_APPROACHING_GATE)
            Wait_At_Gate();
        else if (base.activity == A_ENTERING_GATE)
            Resume_Attack();
        return;
    case SLOT_REACT_TO_SEEN:
        React_To_Seen();
        return;
    case SLOT_DAMAGE_SEEN:
        On_Damage_Seen(a.point, a.first);
        return;
    case SLOT_CAR_ALARM:
        On_Car_Alarm(a.first, a.second);
        return;
    case SLOT_MESSAGE:
        On_Message(a);
        return;
    case SLOT_GUARDED_CAR_ENTERED:
        On_Guarded_Car_Entered(a.first);
        return;
    default:
        return;
    }
}

void Guard::Execute(float dt) {
    const float t = base.activity_time, d = base.activity_duration;
    switch (base.activity) {
    case A_JUST_ENTERED:
        // A gate guard does not idle or stroll. It starts the gate sequence if the gate flag is
        // set, and otherwise rests in A_OFF, which the switch leaves alone.
        if (!base.Body().Gate_Guard()) {
            Start_Idling();
        } else if (base.flags & BF_GATE_OPENED) {
            Start_Gate();
        } else {
            base.activity = A_OFF;
            HumanActionRequest r;
            r.type = ACTION_NORMAL_STANCE;
            base.Body().Request_Action(r);
        }
        break;
    // The time limit covers a walk that never reports its arrival: the guard idles wherever it has
    // got to.
    case A_TO_GUARD_POINT:
        if (t > d)
            Start_Idling();
        break;
    case A_GUARDING:
        if (t > d)
            Walk_To_Spot();
        break;
    case A_APPROACHING_GATE:
        if (t > d)
            Wait_At_Gate();
        break;
    case A_OPENING_GATE:
        if (t > d)
            Enter_Gate();
        break;
    case A_ENTERING_GATE:
        if (t > d)
            Resume_Attack();
        break;
    case A_BARTERING:
        Tick_Barter(base, A_GUARDING);
        break;
    default:
        break;
    }
    // Runs after the activity step, so a walk begun on this tick is already taken into account
    // when the kind of look is chosen.
    Watch_Nearest_Person(base, watch_timer, watched, dt);
}

void Guard::Start_Idling() {
    Behaviour_Body& body = base.Body();
    // The previous activity has to be kept before it is overwritten, since it decides below
    // whether this is a fresh arrival.
    const int32_t old = base.activity;
    base.activity = A_GUARDING;
    base.activity_time = 0;
    // A random unit of 0.5 gives 18.5 seconds, so guards who start together drift apart.
    base.activity_duration = 15.0f + 7.0f * Random_Unit();
    // A guard who was idling already just gets a new waiting time, without stopping, changing
    // weapons or turning again.
    if (old == A_GUARDING)
        return;
    body.Stop_Walking();
    HumanActionRequest put_away;
    put_away.type = ACTION_PUT_AWAY;
    // A peaceful guard always ends up with empty hands requested. Any other guard swaps between
    // armed and unarmed in three arrivals out of ten on average.
    if (base.flags & BF_GUARD_PEACEFUL) {
        if (body.Holds_Anything())
            body.Request_Action(put_away);
    } else if (Random_Unit() < WEAPON_TOGGLE_CHANCE) {
        if (body.Holds_Anything())
            body.Request_Action(put_away);
        else
            base.DrawWeapon(0x1);
    }
    base.TurnToOpenSpace(3.0f * guarded_radius);
}

void Guard::Walk_To_Spot() {
    // Someone is being faced at close range, so the guard stays and waits another idling period
    // instead of turning its back.
    if ((base.activity_flags & AF_WATCHING) && (base.activity_flags & AF_FACING)) {
        Start_Idling();
        return;
    }
    Behaviour_Body& body = base.Body();
    // A guard who does not walk still shifts about, but within 2 units of the post.
    const float r = (base.flags & BF_GUARD_WALKS) ? radius : 2.0f;
    for (int i = 0; i < SPOT_TRIES; ++i) {
        const float angle = 2 * PI * Random_Unit();
        // The root spreads the spots evenly over the disc. With r = 10 a draw of 0.25 gives 5: a
        // quarter of the spots fall in the inner half of the radius, which is a quarter of the
        // area. Without the root they would crowd the post.
        const float distance = std::sqrt(Random_Unit()) * r;
        Post_Route route = Build_Post_Route(base, post, post.x + distance * std::cos(angle),
                                            post.y + distance * std::sin(angle));
        // A body without a walking layer (a stand-in) walks through its own route search.
        if (body.walking ? !route.program || route.Leaves_Circle(post, r)
                         : !body.Walk_Near(Vector3D(route.x, route.y, body.Position().z), false))
            continue;
        // The activity changes only after a spot has been accepted. If all 30 tries fail,
        // Start_Idling below renews the wait instead.
        base.activity = A_TO_GUARD_POINT;
        base.activity_time = 0;
        base.activity_duration = 120.0f;
        HumanActionRequest put_away;
        put_away.type = ACTION_PUT_AWAY;
        body.Request_Action(put_away);
        if (route.program)
            Start_Route(base, std::move(route.program), PACE_WALK);
        else
            body.Start_Walking(PACE_WALK);
        return;
    }
    Start_Idling();
}

// ---- the gate ----

void Guard::Start_Gate() {
    // First of the gate steps: run to the controls, wait while the gate opens, run through the
    // passage, resume the attack. The limits are 180, 20 and 60 seconds, and a step that cannot
    // find a way passes straight to the next, so the sequence cannot stall.
    Behaviour_Body& body = base.Body();
    base.activity = A_APPROACHING_GATE;
    base.activity_time = 0;
    base.activity_duration = 180.0f;
    if (body.Walk_Near(Vector3D(GATE_CONTROLS_X, GATE_CONTROLS_Y, body.Position().z), false)) {
        body.Start_Walking(PACE_RUN);
        return;
    }
    Wait_At_Gate();
}

void Guard::Wait_At_Gate() {
    base.TurnToPoint(GATE_POINT_X, GATE_POINT_Y);
    base.activity = A_OPENING_GATE;
    base.activity_time = 0;
    base.activity_duration = 20.0f;
}

void Guard::Enter_Gate() {
    Behaviour_Body& body = base.Body();
    // Set before the route is tried, so the gate counts as entered even when no way through is
    // found.
    base.flags |= BF_GUARD_ENTERED_GATE;
    base.activity = A_ENTERING_GATE;
    base.activity_time = 0;
    base.activity_duration = 60.0f;
    if (body.Walk_Near(Vector3D(GATE_PASSAGE_X, GATE_PASSAGE_Y, body.Position().z), false)) {
        body.Start_Walking(PACE_RUN);
        return;
    }
    Resume_Attack();
}

void Guard::Resume_Attack() {
    Behaviour_Body& body = base.Body();
    // Cleared so that a later fresh start of the post puts the guard into A_OFF and does not run
    // the gate sequence again.
    base.flags &= ~BF_GATE_OPENED;
    StateRequest r;
    r.state = STATE_ATTACKING;
    r.reason = "continuing attack after opening gate";
    r.target = body.Player();
    r.unconditional = true;
    base.RequestStateSwitch(r);
    base.TurnToPoint(GATE_POINT_X, GATE_POINT_Y);
    // Comes after the request, so A_OFF replaces whatever activity stood before.
    base.activity = A_OFF;
    HumanActionRequest stance;
    stance.type = ACTION_NORMAL_STANCE;
    body.Request_Action(stance);
}

// ---- the zone ----

void Guard::React_To_Seen() {
    // Presence near the zone alone provokes aggressive guards only; the other handlers react to
    // what people do and accept both kinds of guard.
    if (!(base.flags & BF_GUARD_AGGRESSIVE))
        return;
    Behaviour_Body& body = base.Body();
    const size_t n = std::min(size_t(std::max(base.visible_count, 0)), base.seen.size());
    for (size_t i = 0; i < n; ++i) {
        Model_Entity_class* e = base.seen[i];
        const Behaviour_Target_Info info = body.Describe(e);
        if (!info.alive || !(info.player || (info.npc && (info.npc_type == NPC_TYPE_CIVILIAN ||
                                                          info.npc_type == NPC_TYPE_NEUTRAL))))
            continue;
        const float e2 = Post_Distance2(info.position);
        // Must agree with the reach in Near_Zone. A wider ring here would queue reactions whose
        // condition could not be met at that distance.
        const float outer = guarded_radius + 5.0f;
        if (e2 > outer * outer)
            continue;
        // With a guarded radius of 20, someone at 18 brings serious annoyance, at 23 slight
        // annoyance, and at 26 nothing. The state is chosen from the distance now, while Near_Zone
        // tests place and sight again later.
        base.RequestDeferredState(
            Deferred_Reaction(e2 <= guarded_radius * guarded_radius ? STATE_SERIOUSLY_ANNOYED
                                                                    : STATE_SLIGHTLY_ANNOYED,
                              "Saw player/civilian/neutral near zone", e, std::nullopt, 2.0f, 30,
                              CONDITION_NEAR_ZONE, true));
    }
}

void Guard::On_Damage_Seen(const Vector3D& point, Model_Entity_class* culprit) {
    if (!Is_Guard() || !culprit || Post_Distance2(point) > guarded_radius * guarded_radius)
        return;
    const Behaviour_Target_Info info = base.Body().Describe(culprit);
    // Damage done by a car is blamed on its driver; an empty car leaves nobody to blame and the
    // damage is ignored.
    Model_Entity_class* offender = info.human ? culprit : info.car ? info.driver : nullptr;
    if (!offender)
        return;
    StateRequest r;
    r.state = STATE_SLIGHTLY_ANNOYED;
    r.reason = "Saw someone cause damage";
    r.target = offender;
    base.RequestStateSwitch(r);
}

void Guard::On_Car_Alarm(Model_Entity_class* car, Model_Entity_class* culprit) {
    Behaviour_Body& body = base.Body();
    StateRequest r;
    r.target = culprit;
    // Holding a key is tested first and needs no post, so any NPC with one attacks. Otherwise a
    // guard reacts to alarms inside its zone and a cop to alarms anywhere.
    if (car && body.Has_Key_For(car)) {
        r.state = STATE_ATTACKING;
        r.reason = "Alarm of a car I have keys for went off";
    } else if ((Is_Guard() && car &&
                Post_Distance2(body.Describe(car).position) <= guarded_radius * guarded_radius) ||
               base.GetNpcType() == NPC_TYPE_COP) {
        r.state = STATE_SERIOUSLY_ANNOYED;
        r.reason = "Car alarm";
    } else {
        return;
    }
    base.RequestStateSwitch(r);
}

// ---- guarded property ----

void Guard::On_Message(const Npc_Slot_Args& a) {
    // The size test must come before the payload is read, because four bytes are taken from it
    // below.
    if (!Is_Guard() || !a.first || a.size < 4 ||
        (a.number != MESSAGE_USED && a.number != MESSAGE_ITEMS_TAKEN))
        return;
    Behaviour_Body& body = base.Body();
    // Builds the id from little-endian bytes: 78 56 34 12 gives 0x12345678. Each byte is widened
    // before the shift so that the top one cannot overflow a signed int.
    const uint32_t id = uint32_t(a.payload[0]) | uint32_t(a.payload[1]) << 8 |
                        uint32_t(a.payload[2]) << 16 | uint32_t(a.payload[3]) << 24;
    Model_Entity_class* object = body.Resolve(id);
    Model_Entity_class* sender = a.first;
    const Behaviour_Target_Info who = body.Describe(sender);
    const float r2 = guarded_radius * guarded_radius;
    if (a.number == MESSAGE_USED) {
        // The player used a car that is not his own, inside the zone, in sight.
        if (!who.player || !object)
            return;
        const Behaviour_Target_Info car = body.Describe(object);
        // The zone test uses the position of the car, not that of the player using it.
        if (!car.car || car.car_owner == sender || Post_Distance2(car.position) > r2 ||
            !base.CanSee(sender, false))
            return;
        Request_Reaction(base, STATE_SLIGHTLY_ANNOYED, "Saw player use guarded car", sender,
                         who.position, false);
        return;
    }
    // Items taken from an inventory: from a person or from the taker's own car is no theft.
    const Behaviour_Target_Info owner = body.Describe(object);
    if (!object || owner.human || (owner.car && owner.car_owner == sender) ||
        Post_Distance2(who.position) > r2)
        return;
    // The immediate reaction needs the guard to see the taking. The three deferred ones are queued
    // regardless, so a theft behind the guard's back can still be noticed when the taker comes
    // into view.
    if (base.CanSee(sender, false))
        Request_Reaction(base, STATE_SLIGHTLY_ANNOYED, "Saw player use guarded inventory", sender,
                         who.position, false);
    base.RequestDeferredState(Deferred_Reaction(
        STATE_SLIGHTLY_ANNOYED, "Saw player carrying stolen items", sender, who.position, 2.0f, 30,
        CONDITION_CARRIES_STOLEN, false, 8, STATE_SERIOUSLY_ANNOYED));
    // The three requests share the point where the items were taken and grow harsher with
    // distance: carrying them annoys slightly, walking away annoys seriously, going too far means
    // an attack.
    base.RequestDeferredState(
        Deferred_Reaction(STATE_SERIOUSLY_ANNOYED, "Saw player walking away with stolen items",
                          sender, who.position, 2.0f, 30, CONDITION_WALKS_AWAY_WITH_STOLEN, false));
    base.RequestDeferredState(
        Deferred_Reaction(STATE_ATTACKING, "Saw player walking away with stolen items too far",
                          sender, who.position, 2.0f, 30, CONDITION_WALKED_FAR_WITH_STOLEN, false));
}

void Guard::On_Guarded_Car_Entered(Model_Entity_class* entity) {
    if (!Is_Guard() || !entity)
        return;
    Behaviour_Body& body = base.Body();
    const Behaviour_Target_Info who = body.Describe(entity);
    if (Post_Distance2(who.position) > guarded_radius * guarded_radius)
        return;
    // Where the car stands now is where it stood when the driver got in.
    const Vector3D stood = who.car_entity ? body.Describe(who.car_entity).position : who.position;
    base.RequestDeferredState(Deferred_Reaction(
        STATE_SLIGHTLY_ANNOYED, "Player sits in a guarded car", entity, stood, 1.0f, 60,
        CONDITION_SITS_IN_GUARDED_CAR, true, 15, STATE_SERIOUSLY_ANNOYED, 30, STATE_ATTACKING));
    // Sitting, driving off and driving too far are queued together, each with its own condition,
    // so the harsher ones take effect only if the car really moves.
    base.RequestDeferredState(Deferred_Reaction(STATE_SERIOUSLY_ANNOYED,
                                                "Player drives guarded car", entity, stood, 1.0f,
                                                60, CONDITION_DRIVES_GUARDED_CAR, true));
    base.RequestDeferredState(
        Deferred_Reaction(STATE_ATTACKING, "Player has driven guarded car too far", entity, stood,
                          1.0f, 60, CONDITION_DROVE_GUARDED_CAR_FAR, true));
}

// ---- saved block ----

void Guard::Save(FileClass& file) {
    // Load must read in this same order, with the place between the timer and the radii. The guard
    // flags and the activity belong to base and are not written here.
    behaviour_io::Writer w(file);
    w.F(watch_timer);
    post.Save(file);
    w.F(radius);
    w.F(guarded_radius);
    w.B(END_MARK);
}

void Guard::Load(FileClass& file) {
    behaviour_io::Reader r(file, behaviour_io::Who(base.Body()), &base.Body(), "guard state");
    watch_timer = r.F();
    post.Load(r);
    radius = r.F();
    guarded_radius = r.F();
    r.B();
    // The watched person is not saved. With null here, a watching flag left in base matches
    // nobody, so the next search sends a fresh request.
    watched = nullptr;
}

std::unique_ptr<BehaviourPart> Make_Guard(BehaviourState& base, Part_Id id) {
    return std::make_unique<Guard>(base, id);
}

void Notice_Thief_In_My_Car(BehaviourState& base, Model_Entity_class* seen,
                            const Behaviour_Target_Info& info) {
    (void)conditions_registered;
    Behaviour_Body& body = base.Body();
    if (!seen || !info.in_car || !info.car_entity)
        return;
    const Behaviour_Target_Info car = body.Describe(info.car_entity);
    // The person must be at the wheel, the car must belong to this NPC, and it must have gone 20
    // units or more from its entry point. A passenger, or a driver who has not yet moved that far,
    // is ignored.
    if (car.driver != seen || !car.car_owner || car.car_owner != body.Self() ||
        !car.has_entry_point || Horizontal_Distance2(car.position, car.entry_point) < DRIVEN_AWAY2)
        return;
    // The later condition tests the driver, the owner and sight again, but not the distance, so a
    // thief who turns back is still attacked if seen.
    base.RequestDeferredState(
        Deferred_Reaction(STATE_ATTACKING, "someone is driving away in my car", seen, std::nullopt,
                          1.0f, 60, CONDITION_THIEF_IN_MY_CAR, true));
}
