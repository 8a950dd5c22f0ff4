// Panic: the panicked state on foot (state 0). The NPC runs away from the danger along a route
// inside a sector pointing away from it (sometimes in a random direction), ducks when the run
// is over, and then calms down (the neutral probability roll) or runs again. It also turns
// alarming events into requests for the panicked and frightened states, and gives the
// probability with which a request for the panicked state is accepted.
//
// Saved block: one marker byte 0xad (read, not compared); a cut block fails the load with an
// Engine_Error.
#include "behaviour/panic.h"

#include "ai/ai_graph.h"
#include "ai/ai_queries.h"
#include "ai/ai_world.h"
#include "behaviour/record_io.h"
#include "mission/human_characteristics.h"
#include "people/human.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>

namespace {

// Control runs as a small machine over base.activity: a fresh entry starts a run, a run ends in a
// duck, and the end of a duck leads to the neutral state, a new run or another duck. The route
// search and the start of the run are separate steps joined by AF_ROUTE_WAITING, which says that
// the walking executor already holds a route to use. Timers, flags and the danger point live in
// the shared BehaviourState, so other parts see them too. The free functions wrap requests and
// walking calls for this and other parts.
constexpr uint8_t PANIC_MARK = 0xad;
constexpr uint32_t ACTION_AFRAID_POSE = 20;
constexpr float DUCK_TIME = 5.0f, LEAST_RUN = 5.0f, FRIGHTENED_GRACE = 3.0f;
constexpr int RUN_TRIES = 30;
constexpr float PI = 3.14159265f;

// Turns counter-clockwise for a positive angle in radians: (1, 0) by PI / 2 gives (0, 1). The
// sector test in FindRunRoute depends on this sense of rotation.
DPoint2 Rotate(const DPoint2& v, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return DPoint2(v.x * c - v.y * s, v.x * s + v.y * c);
}

} // namespace

void Request_Reaction(BehaviourState& base, int state, const char* reason,
                      Model_Entity_class* target, std::optional<Vector3D> point,
                      bool unconditional) {
    StateRequest r;
    r.state = state;
    r.reason = reason;
    r.target = target;
    r.position = point;
    r.unconditional = unconditional;
    base.RequestStateSwitch(r);
}

// The thresholds pair with the state that follows them: `from` brings in `then`, and `last_from`
// brings in `last`. With from 3 and last_from 6, checks 1 and 2 ask for `state`, 3 to 5 for
// `then`, and later ones for `last`.
DeferredRequest Deferred_Reaction(int state, const char* reason, Model_Entity_class* target,
                                  std::optional<Vector3D> point, float period, int misses,
                                  int condition, bool now, int from, int then, int last_from,
                                  int last) {
    DeferredRequest d;
    d.first_state = state;
    d.reason = reason;
    d.target = target;
    d.position = point;
    d.period = period;
    d.max_failures = misses;
    d.condition = condition;
    d.check_now = now;
    d.first_threshold = from;
    d.second_state = then;
    d.second_threshold = last_from;
    d.third_state = last;
    return d;
}

void Request_Panic_At(BehaviourState& base, const char* reason, Model_Entity_class* culprit,
                      const Vector3D& point) {
    Request_Reaction(base, STATE_PANICKED, reason, culprit,
                     culprit ? base.Body().Describe(culprit).position : point);
}

void Save_Marker(FileClass& file, uint8_t marker) {
    behaviour_io::Writer(file).B(marker);
}

// The byte's value is dropped, but it must still be read so that the next block starts at the
// right place in the file.
void Load_Marker(BehaviourState& base, FileClass& file, const char* part) {
    behaviour_io::Reader(file, behaviour_io::Who(base.Body()), &base.Body(), part).B();
}

void Request_Body_Action(BehaviourState& base, uint32_t type) {
    HumanActionRequest r;
    r.type = type;
    base.Body().Request_Action(r);
}

std::unique_ptr<MovementProgram> Build_Route(BehaviourState& base, int mode, float x, float y) {
    Walking_Layer* walking = base.Body().walking;
    if (!walking)
        return nullptr;
    auto program = std::make_unique<MovementProgram>();
    if (!walking->executor.Build(*program, mode, DPoint2(x, y), WALK_CURRENT_LEVEL, nullptr, false,
                                 0.5f))
        return nullptr;
    return program;
}

// Keeps the walking pointer and the list it filled, so the destructor removes exactly these
// obstacles from the same executor. The walking layer must therefore outlive the guard.
Spot_Obstacles::Spot_Obstacles(BehaviourState& base) : walking(base.Body().walking) {
    if (walking)
        walking->executor.AddSpotObstacles(list, &base);
}

Spot_Obstacles::~Spot_Obstacles() {
    if (walking)
        walking->executor.RemoveSpotObstacles(list);
}

void Start_Route(BehaviourState& base, std::unique_ptr<MovementProgram> program, int pace) {
    if (Walking_Layer* walking = base.Body().walking)
        walking->executor.Start(std::move(program), pace);
}

void Stop_Route(BehaviourState& base) {
    if (Walking_Layer* walking = base.Body().walking)
        walking->executor.Stop();
    else
        base.Body().Stop_Walking();
}

bool Snap_To_Walkway(BehaviourState& base, float& x, float& y) {
    Walking_Layer* walking = base.Body().walking;
    return walking && Snap_To_Walkway(walking->place.world, walking->place.level, x, y);
}

// Writes x and y only on success. FindRunRoute relies on this: it ignores the result and goes on
// with the unsnapped point when there is no usable walkway.
bool Snap_To_Walkway(AIWorldSmall* world, int32_t level, float& x, float& y) {
    if (!world || !(world->world_type & 0x2))
        return false;
    WalkWay* way = nullptr;
    DPoint2 point;
    if (!FindNearestWalkWay(x, y, level, &way, &point, false, *world) || !way)
        return false;
    if (way->GetBackDoor(*world) || way->GetFrontDoor(*world))
        return false;
    x = point.x;
    y = point.y;
    return true;
}

// The largest draw, 32767, gives about 0.99997, so scaling by a spread never quite reaches the
// full spread.
float Random_Fraction() {
    return float(Random_Int()) / 32768.0f;
}

Panic* Panic_Of(BehaviourState& base) {
    auto* npc = dynamic_cast<NpcBehaviour*>(&base);
    return npc ? dynamic_cast<Panic*>(npc->Part(PART_PANIC)) : nullptr;
}

float Panic::Probability(int state, Model_Entity_class*, const Vector3D*) {
    return state == STATE_PANICKED ? GetPanicProbability() : 0.0f;
}

// A characteristic of 40 gives 0.4, and a time share of 0.05 adds 0.5, for 0.9 in all. The sum is
// not capped here. During the first 3 s of the frightened state the result is 0, which keeps that
// state from giving way to panic at once.
float Panic::GetPanicProbability() {
    const StateHistory& h = base.history;
    if (base.Current() == STATE_FRIGHTENED && h.records.front().age < FRIGHTENED_GRACE)
        return 0.0f;
    return base.Body().Characteristics().values[HV_STATE_PANIC] * 0.01f +
           10.0f * base.history.TimeShare(STATE_PANICKED, -1.0f);
}

void Panic::Handle(Npc_Slot slot, const Npc_Slot_Args& a) {
    Behaviour_Body& body = base.Body();
    switch (slot) {
    case SLOT_EXECUTE:
        Execute();
        return;
    case SLOT_REACT_TO_SEEN:
        if (!(base.flags & BF_PERCEIVED))
            return;
        // Walks a copy of the list, so a change to base.seen while the requests are handled cannot
        // break the loop.
        for (Model_Entity_class* e : std::vector<Model_Entity_class*>(base.seen)) {
            const Behaviour_Target_Info info = body.Describe(e);
            if (!info.alive || !info.npc || !info.behaviour ||
                info.behaviour->Current() != STATE_ATTACKING)
                continue;
            Request_Reaction(base, STATE_FRIGHTENED, "Saw someone attack someone", e, std::nullopt);
            Request_Reaction(base, STATE_PANICKED, "Saw someone attack someone", e, info.position);
        }
        return;
    case SLOT_DESTINATION_REACHED:
        if (!body.In_Car())
            StartDucking("Arrived at run destination point");
        return;
    // Needs a second entity that has a behaviour and is not this NPC. The first entity may be
    // null; the request then carries a default-constructed point and no target.
    case SLOT_SAW_ATTACK: {
        if (!a.second || a.second == body.Self() || !body.Describe(a.second).behaviour)
            return;
        const Vector3D at = a.first ? body.Describe(a.first).position : Vector3D();
        Request_Reaction(base, STATE_PANICKED, "Saw player hurt an NPC", a.first, at);
        Request_Reaction(base, STATE_FRIGHTENED, "Saw player hurt an NPC", a.first, std::nullopt);
        return;
    }
    case SLOT_VAST_DAMAGE:
        Request_Reaction(base, STATE_PANICKED, "vast damage nearby", a.second, a.point);
        return;
    case SLOT_DAMAGED_BY:
        if (a.first)
            Request_Reaction(base, STATE_PANICKED, "Was shot at", a.first,
                             body.Describe(a.first).position);
        return;
    case SLOT_HURT:
        Request_Panic_At(base, "HP is low or critically hit", a.first, a.point);
        return;
    default:
        return;
    }
}

void Panic::Save(FileClass& file) {
    Save_Marker(file, PANIC_MARK);
}

void Panic::Load(FileClass& file) {
    Load_Marker(base, file, "panic state");
}

void Panic::Execute() {
    switch (base.activity) {
    case 0:
        SwitchToPanicRun(false);
        return;
    case A_PANIC_RUNNING:
        if (base.activity_time > base.activity_duration)
            StartDucking("Projected run period over");
        return;
    case A_PANIC_DUCKING:
        if (base.activity_time <= base.activity_duration)
            return;
        // The calm-down roll comes first, and a route is searched only when it fails. If no route
        // is found either, resetting the timer keeps the NPC ducking for another full period
        // without repeating the duck actions. A route found here stays in the executor, so the
        // plain run start uses it without a second search.
        if (base.ReturnToNeutral("from panic: Low fear", false)) {
            Request_Body_Action(base, ACTION_STOP);
        } else if (!FindRunRoute()) {
            base.activity_time = 0;
        } else {
            Request_Body_Action(base, ACTION_STOP);
            SwitchToPanicRun(false);
        }
        return;
    default:
        return;
    }
}

// Clearing AF_ROUTE_WAITING drops the claim on a route found earlier, so the next run has to
// search afresh. The walk is stopped before the duck actions are requested.
void Panic::StartDucking(const char*) {
    base.activity = A_PANIC_DUCKING;
    base.activity_flags &= ~AF_ROUTE_WAITING;
    base.activity_time = 0;
    base.activity_duration = DUCK_TIME;
    Stop_Route(base);
    Request_Body_Action(base, ACTION_BEFORE_DUCK);
    Request_Body_Action(base, ACTION_AFRAID_POSE);
}

// Falls back to the plain run when the type's parameter is off, the behaviour is no NpcBehaviour,
// or its Berserk part is absent.
bool Panic::SwitchToPanicRun(bool run_flag) {
    if (Npc_Parameters(base.GetNpcType()).berserk_panic_run)
        if (auto* npc = dynamic_cast<NpcBehaviour*>(&base))
            if (auto* berserk = dynamic_cast<Berserk_Panic_Run*>(npc->Part(PART_BERSERK)))
                return berserk->SwitchToPanicRun(run_flag);
    return Plain_Switch_To_Panic_Run(run_flag);
}

// With base 10 and spread 10, a draw of 0.5 gives 15 s. Above the fear cap a second draw scales
// that: 0.9 gives 13.5 s, while 0.4 gives 6 s and is raised to the base of 10 s.
float Panic::Run_Duration() {
    const Npc_Type_Parameters& p = Npc_Parameters(base.GetNpcType());
    float duration = p.panic_run_time_base + Random_Fraction() * p.panic_run_time_spread;
    if (base.GetFearLevel() > p.panic_fear_cap)
        duration = std::max(Random_Fraction() * duration, p.panic_run_time_base);
    return duration;
}

bool Panic::Plain_Switch_To_Panic_Run(bool run_flag) {
    // Searches only when no route is waiting. A failed search ends in a duck, so the activity is
    // set whichever way this returns.
    if (!(base.activity_flags & AF_ROUTE_WAITING) && !FindRunRoute()) {
        StartDucking("SwitchToPanicRun: could not find route");
        return false;
    }
    base.activity_flags &= ~AF_ROUTE_WAITING;
    base.activity = A_PANIC_RUNNING;
    base.activity_time = 0;
    base.activity_duration = Run_Duration();
    if (!run_flag)
        Request_Body_Action(base, ACTION_BEFORE_DUCK);
    // The null program tells the executor to start the route that FindRunRoute stored in it.
    Start_Route(base, nullptr, run_flag ? PACE_RUN : PACE_FRIGHTENED);
    return true;
}

// Tries up to 30 random destinations and keeps the first route that stays inside the sector and
// ends far enough away. Without a walking layer the loop never runs and the search fails.
bool Panic::FindRunRoute() {
    Behaviour_Body& body = base.Body();
    const Npc_Type_Parameters& p = Npc_Parameters(base.GetNpcType());
    const Vector3D at = body.Position();
    DPoint2 away(at.x - base.object_point.x, at.y - base.object_point.y);
    const float l2 = away.x * away.x + away.y * away.y;
    // An NPC standing almost on the danger point (closer than 0.01) has no usable direction, so
    // the x axis stands in and a division by zero is avoided.
    away = l2 < 0.0001f ? DPoint2(1, 0) : DPoint2(away.x / std::sqrt(l2), away.y / std::sqrt(l2));
    const bool random = Random_Fraction() < p.panic_random_run_chance;
    if (random)
        base.activity_flags |= AF_RANDOM_SEARCH;
    else
        base.activity_flags &= ~AF_RANDOM_SEARCH;
    const bool sector_check = p.panic_run_sector < 180.0f;
    const float sector = p.panic_run_sector * PI / 180.0f;
    Walking_Layer* walking = body.walking;
    for (int n = 0; n < RUN_TRIES && walking; ++n) {
        // In a random search each try turns the whole sector to a new direction. Otherwise the
        // sector stays fixed and only the heading within it and the distance change.
        const DPoint2 dir0 = random ? Rotate(away, Random_Fraction() * 2.0f * PI) : away;
        const DPoint2 edge1 = Rotate(dir0, sector * 0.5f), edge2 = Rotate(dir0, -sector * 0.5f);
        // The heading falls within half a sector to either side: for a 90 degree sector, a draw of
        // 0.75 turns it by 22.5 degrees.
        const DPoint2 dir = Rotate(dir0, (Random_Fraction() - 0.5f) * sector);
        const float distance = Random_Fraction() * p.panic_run_distance_spread + LEAST_RUN;
        float x = at.x + dir.x * distance, y = at.y + dir.y * distance;
        Snap_To_Walkway(base, x, y);
        std::unique_ptr<MovementProgram> program = Build_Route(base, WALK_FREE_SPACE, x, y);
        if (!program || program->waypoints.empty())
            continue;
        bool outside = false;
        for (const Waypoint& w : program->waypoints) {
            const float dx = w.point.x - at.x, dy = w.point.y - at.y;
            // c1 is negative when the waypoint lies counter-clockwise of edge1, c2 when it lies
            // clockwise of edge2. For a sector under 180 degrees either one puts it outside: with
            // dir0 (1, 0) and 90 degrees, offset (0, 5) gives c1 of about -3.5. A wider sector
            // excludes only the wedge behind, where both are negative: at 270 degrees (0, 5)
            // passes and (-5, 0) does not.
            const float c1 = edge1.y * dx - edge1.x * dy, c2 = dy * edge2.x - dx * edge2.y;
            outside = outside || (sector_check ? (c1 < 0 || c2 < 0) : (c1 < 0 && c2 < 0));
        }
        const DPoint2 last = program->waypoints.back().point;
        const float d2 = (last.x - at.x) * (last.x - at.x) + (last.y - at.y) * (last.y - at.y);
        // The distance is checked again because snapping to a walkway can bring the end of the
        // route closer than the 5 units the draw guarantees.
        if (outside || d2 < LEAST_RUN * LEAST_RUN)
            continue;
        // The flag and the stored program must change together, since the run start trusts the
        // flag and does not look into the executor.
        base.activity_flags |= AF_ROUTE_WAITING;
        walking->executor.SetProgram(std::move(program));
        return true;
    }
    base.activity_flags &= ~AF_ROUTE_WAITING;
    return false;
}

std::unique_ptr<BehaviourPart> Make_Panic(BehaviourState& base, Part_Id id) {
    return std::make_unique<Panic>(base, id);
}
