// The neutral state on foot (neutral_state.h).
#include "behaviour/neutral_state.h"

#include "ai/ai_queries.h"
#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "behaviour/record_io.h"
#include "behaviour/walking.h"
#include "people/human.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Runs the neutral NPC on foot as a state machine over base.activity, with the random walk as the
// state that the others fall back to. Handle feeds it ticks and events: Round_Clock sends bandits
// on their rounds, Execute handles time limits and polling, and an arrival moves a walk on to its
// waiting, talking or car-entering stage. A road crossing interrupts the walk: the start callback
// stops the executor and remembers the activity, Execute resumes the route once the road is clear,
// and the end callback restores the activity. Walks to cars and buddies keep raw entity pointers,
// which the object events clear.
constexpr uint8_t NEUTRAL_MARK = 0x05;
// Save writes saved_activity as one of these numbers, so renumbering them changes the meaning of
// existing saves.
constexpr int32_t A_START = 0, A_RANDOMLY = 6, A_BEFORE_CROSSING = 7, A_WAITING_FOR_ROAD = 8,
                  A_CROSSING = 9, A_TO_CAR = 10, A_ENTERING_CAR = 11, A_TO_COPPING_POINT = 12,
                  A_COPPING = 13, A_TO_BANDITING_POINT = 14, A_BANDITING = 15, A_TO_BUDDY = 16,
                  A_TALKING = 17;
// The rounds: the timer of the banditing walk (its period, s), the chance a bandit goes, how
// far (15 to 50) and how long it may walk and wait, the cop's copping point and wait, the walk
// to a buddy and the talk (s); a banditing walk leads no farther than its reach (units).
constexpr int ROUND_TIMER = 0;
constexpr float ROUND_PERIOD = 30.0f, BANDITING_CHANCE = 0.3f, BANDITING_WALK = 300.0f,
                BANDITING_WAIT = 60.0f, BANDITING_WAIT_SPREAD = 180.0f, COPPING_AHEAD = 2.5f,
                COPPING_WALK = 10.0f, COPPING_WAIT = 30.0f, COPPING_WAIT_SPREAD = 60.0f,
                BUDDY_CHANCE = 0.5f, BUDDY_DISTANCE = 2.0f, BUDDY_WALK = 120.0f, TALK_TIME = 90.0f,
                TALK_SPREAD = 120.0f, BANDITING_REACH = 50.0f;
constexpr uint32_t ACTION_TALK = 11;
// The crossing side of the crossing under way.
constexpr uint32_t BF_CROSSING_SIDE = 0x1000;
// Seconds spent in A_BEFORE_CROSSING, while the turn and the look requested at the start take
// place, before the road is first tested.
constexpr float CROSSING_PAUSE = 0.5f;
// The walk to a car: how far a car may stand (box half-size, and squared distance), how long the
// walk may take (s), the tolerance of the door point, how far the car may move meanwhile
// (squared units).
constexpr float CAR_REACH = 100.0f, CAR_REACH2 = 10000.0f, CAR_WALK_TIME = 120.0f,
                DOOR_TOLERANCE = 0.6f, CAR_MOVED2 = 0.16f;
// Body actions: turn by an angle, look along a direction, look straight again.
constexpr uint32_t ACTION_TURN = 30, ACTION_LOOK = 24, ACTION_LOOK_STRAIGHT = 28;

// Brings an angle into the range above -pi up to pi, so that a turn takes the short way: headings
// 3.0 and -3.0 differ by 6.0, which becomes about -0.28.
float Wrapped(float a) {
    const float pi = 3.14159265358979f;
    while (a > pi)
        a -= 2 * pi;
    while (a <= -pi)
        a += 2 * pi;
    return a;
}

// The section's level and index in that level's list (roads or walkways).
template <typename List>
void Write_Ref(behaviour_io::Writer& w, const DSection* s, const AIWorldSmall* world,
               List AIWorldLevel::*list) {
    // A zero byte stands for no section and nothing follows it; otherwise level and index follow.
    // Read_Ref relies on this layout.
    w.B(s && world ? 1 : 0);
    if (!s || !world)
        return;
    w.I(s->level);
    // Stays -1 when the section is not in its level's list, which Read_Ref turns into null.
    int32_t index = -1;
    const auto& levels = world->container->levels;
    if (s->level >= 0 && size_t(s->level) < levels.size()) {
        const auto& l = levels[size_t(s->level)].*list;
        for (size_t i = 0; i < l.size(); ++i)
            if (l[i].get() == s)
                index = int32_t(i);
    }
    w.I(index);
}

template <typename List>
DSection* Read_Ref(behaviour_io::Reader& r, const AIWorldSmall* world, List AIWorldLevel::*list) {
    if (!r.B())
        return nullptr;
    // Both numbers are read before either is checked, so a reference that cannot be resolved still
    // leaves the reader at the next field.
    const int32_t level = r.I(), index = r.I();
    if (!world || level < 0 || size_t(level) >= world->container->levels.size())
        return nullptr;
    const auto& l = world->container->levels[size_t(level)].*list;
    return index >= 0 && size_t(index) < l.size() ? l[size_t(index)].get() : nullptr;
}

} // namespace

NeutralState::NeutralState(BehaviourState& b, Part_Id id) : BehaviourPart(b, id) {}

// Pass false when a route is already running and only the activity has to be set; a new program
// would replace that route.
void NeutralState::StartRandomWalk(bool with_program) {
    if (with_program)
        if (Walking_Layer* walk = base.Body().walking)
            walk->Walk(WALK_RANDOM, DPoint2(0, 0), WALK_CURRENT_LEVEL, false, 0.5f, PACE_WALK);
    base.activity = A_RANDOMLY;
    base.activity_time = 0;
    // After this 1 to 2 s Execute looks for a car, so the limit is the interval between searches
    // and does not end the walk.
    base.activity_duration = 1.0f + float(Random_Int()) / 32768.0f;
}

static float Distance2(const Vector3D& a, const Vector3D& b) {
    return (a - b).Length2();
}

static float Chance() {
    return float(Random_Int()) / 32768.0f;
}

// Gives null for a null behaviour, for one that is no NpcBehaviour and for one without this part,
// so callers need only test the result.
NeutralState* Neutral_State_Of(BehaviourState* b) {
    auto* npc = dynamic_cast<NpcBehaviour*>(b);
    return npc ? dynamic_cast<NeutralState*>(npc->Part(PART_NEUTRAL_STATE)) : nullptr;
}

void NeutralState::Round_Clock(float dt) {
    // A negative time means the clock has not been started.
    if (round_time < 0) {
        // Out of phase with the other NPCs' clocks, by where the NPC stands.
        const Vector3D at = base.Body().Position();
        const float h = std::fabs(at.x * 0.37f + at.y * 0.73f);
        // The first round comes after 3 to 30 s. At (10, 20) h is 18.3, its fraction 0.3, and the
        // delay 30 * (0.1 + 0.27) = 11.1 s.
        round_time = ROUND_PERIOD * (0.1f + 0.9f * (h - std::floor(h)));
    }
    round_time -= dt;
    if (round_time <= 0) {
        // Adding the period instead of setting it carries the overshoot of this tick into the next
        // round, so the rounds do not drift.
        round_time += ROUND_PERIOD;
        OnTimer(ROUND_TIMER);
    }
}

void NeutralState::Set_Activity(int32_t activity, float duration) {
    base.activity = activity;
    base.activity_time = 0;
    base.activity_duration = duration;
}

void NeutralState::OnTimer(int id) {
    Walking_Layer* walk = base.Body().walking;
    // Only a placed bandit on its random walk goes on a round; in any other activity the round is
    // skipped, not postponed.
    if (id != ROUND_TIMER || base.GetNpcType() != NPC_TYPE_BANDIT ||
        base.Current() != STATE_NEUTRAL || base.Body().In_Car() || base.activity != A_RANDOMLY ||
        !walk || !walk->place.placed || Chance() > BANDITING_CHANCE)
        return;
    const Vector3D at = base.Body().Position();
    const DPoint2 from(at.x, at.y);
    AIWorldSmall* world = walk->place.world;
    // Ten points are tried. If none gives a usable route, the random walk goes on untouched until
    // the next round.
    for (int i = 0; i < 10; ++i) {
        // 225 and 2500 are the squares of 15 and 50, so the points spread evenly over the area of
        // that ring; a draw of 0.5 gives the root of 1362.5, about 36.9 units.
        const float distance = std::sqrt(225.0f + 2275.0f * Chance());
        const float angle = 2 * 3.14159265f * Chance();
        DPoint2 point(at.x + distance * std::cos(angle), at.y + distance * std::sin(angle));
        // In a world of walkways (a house) the point goes onto the nearest walkway that leads
        // through no door.
        if (world && (world->world_type & AI_WORLD_HAS_DEFAULT_SQUARE)) {
            WalkWay* way = nullptr;
            DPoint2 on_way;
            if (FindNearestWalkWay(point.x, point.y, walk->place.level, &way, &on_way, false,
                                   *world) &&
                way && !way->GetFrontDoor(*world) && !way->GetBackDoor(*world))
                point = on_way;
        }
        auto program = std::make_unique<MovementProgram>();
        if (!walk->executor.Build(*program, WALK_FREE_SPACE, point, WALK_CURRENT_LEVEL, nullptr,
                                  false, 0.5f))
            continue;
        // A walk over the roadway or beyond the round's reach is given up.
        if (world && program->IsRouteBlocked(from, BANDITING_REACH, walk->place.level, *world))
            continue;
        // The running route is replaced only here, after the new one has passed every test.
        walk->executor.Start(std::move(program), PACE_WALK);
        Set_Activity(A_TO_BANDITING_POINT, BANDITING_WALK);
        return;
    }
}

// Returns true only when it has started a new walk in place of the random one; on false the
// caller's route is unchanged.
bool NeutralState::OnCopPointWaypoint() {
    Behaviour_Body& body = base.Body();
    Walking_Layer* walk = body.walking;
    if (base.GetNpcType() != NPC_TYPE_COP || base.Current() != STATE_NEUTRAL ||
        base.activity != A_RANDOMLY || !walk || !walk->place.world || Random_Int() != 0)
        return false;
    const Vector3D at = body.Position();
    RoadSection* road = nullptr;
    DPoint2 near;
    if (!FindNearestRoad(at.x, at.y, walk->place.level, &road, &near, false, 0,
                         *walk->place.world) ||
        !road)
        return false;
    copping_road = road;
    DPoint2 dir = road->direction;
    const DPoint2 f = walk->body.Forward();
    // The road's direction is turned to agree with the NPC's heading, so it walks on instead of
    // back: direction (1, 0) and forward (-0.6, 0.8) give -0.6, so it becomes (-1, 0), and from a
    // near point (100, 50) the goal is (97.5, 50).
    if (f.x * dir.x + f.y * dir.y < 0)
        dir = DPoint2(-dir.x, -dir.y);
    const DPoint2 point(near.x + COPPING_AHEAD * dir.x, near.y + COPPING_AHEAD * dir.y);
    if (!walk->Walk(WALK_FREE_SPACE, point, WALK_CURRENT_LEVEL, false, 0.5f, PACE_WALK))
        return false;
    Set_Activity(A_TO_COPPING_POINT, COPPING_WALK);
    return true;
}

void NeutralState::ArriveAtCoppingPoint() {
    Behaviour_Body& body = base.Body();
    // The wait of 30 to 90 s is set before the checks below, so the NPC waits even when it has no
    // road to turn to.
    Set_Activity(A_COPPING, COPPING_WAIT + COPPING_WAIT_SPREAD * Chance());
    body.Stop_Walking();
    Walking_Layer* walk = body.walking;
    if (!copping_road || !walk)
        return;
    // The road's start serves as the point to turn towards, which selects the normal on the side
    // where the road lies.
    Turn_To_Road(*copping_road, copping_road->GetStart());
}

// Turns the NPC at right angles to the road, towards the side that holds `toward`, and returns
// that direction. With the road along (1, 0) and the point at lower y, the normal (0, 1) flips to
// (0, -1); an NPC facing (1, 0) then turns by -pi/2. Needs a walking layer, which both callers
// check.
DPoint2 NeutralState::Turn_To_Road(const DSection& road, const DPoint2& toward) {
    Walking_Layer* walk = base.Body().walking;
    const DPoint2 dir = road.direction;
    DPoint2 n(-dir.y, dir.x);
    const DPoint2 p = walk->body.Ground_Position();
    if (n.x * (toward.x - p.x) + n.y * (toward.y - p.y) < 0)
        n = DPoint2(-n.x, -n.y);
    const DPoint2 f = walk->body.Forward();
    HumanActionRequest turn;
    turn.type = ACTION_TURN;
    turn.value = Wrapped(std::atan2(n.y, n.x) - std::atan2(f.y, f.x));
    base.Body().Request_Action(turn);
    return n;
}

void NeutralState::FindBuddies() {
    Behaviour_Body& body = base.Body();
    has_bandit_list = true;
    // The list holds the last pass in front while this pass is appended behind it, and the front
    // is erased at the end. With A and B known and B and C now in sight, only C counts as new and
    // the list ends as B, C.
    const size_t before = bandits.size();
    const int visible = std::min<int>(base.visible_count, int(base.seen.size()));
    for (int i = 0; i < visible; ++i) {
        Model_Entity_class* e = base.seen[size_t(i)];
        const Behaviour_Target_Info info = body.Describe(e);
        if (!info.npc || !info.alive || info.npc_type != NPC_TYPE_BANDIT || !info.behaviour ||
            info.behaviour->Current() != STATE_NEUTRAL ||
            (info.behaviour->activity != A_BANDITING && info.behaviour->activity != A_TALKING))
            continue;
        const bool known = std::find(bandits.begin(), bandits.begin() + std::ptrdiff_t(before),
                                     e) != bandits.begin() + std::ptrdiff_t(before);
        bandits.push_back(e);
        // The chance is drawn once per sighting, not on every tick; a bandit that drops out of the
        // list and is seen again counts as new.
        if (!known)
            WalkToBuddy(e);
    }
    bandits.erase(bandits.begin(), bandits.begin() + std::ptrdiff_t(before));
}

void NeutralState::WalkToBuddy(Model_Entity_class* e) {
    Behaviour_Body& body = base.Body();
    Walking_Layer* walk = body.walking;
    // One pass may find several new bandits; after the first walk has started, the activity test
    // turns the rest away.
    if (base.activity == A_TO_BUDDY || !walk || Chance() > BUDDY_CHANCE)
        return;
    // A spot BUDDY_DISTANCE from the buddy, the first free one round it from its front.
    std::unique_ptr<MovementProgram> program =
        body.Program_Around(e, WALK_TO_POINT, BUDDY_DISTANCE, false);
    if (!program)
        return;
    walk->executor.Start(std::move(program), PACE_WALK);
    Set_Activity(A_TO_BUDDY, BUDDY_WALK);
    buddy = e;
    body.Watch(e);
}

void NeutralState::StartTalkingToBuddy() {
    Behaviour_Body& body = base.Body();
    body.Stop_Walking();
    const Behaviour_Target_Info info = body.Describe(buddy);
    if (buddy)
        base.TurnToPoint(info.position.x, info.position.y);
    HumanActionRequest talk;
    talk.type = ACTION_TALK;
    body.Request_Action(talk);
    NeutralState* other = Neutral_State_Of(info.behaviour);
    // The NPC that walked up draws the talk time and then calls this on its buddy, which takes the
    // other branch and copies that time, so both stop together.
    if (base.activity == A_TO_BUDDY) {
        // Must be set before the call on the buddy: the buddy calls back only if it was walking to
        // someone itself, and then finds this NPC already talking, which ends the recursion.
        Set_Activity(A_TALKING, TALK_TIME + TALK_SPREAD * Chance());
        if (other && other != this) {
            other->buddy = body.Self();
            if (body.Self())
                other->base.Body().Watch(body.Self());
            other->StartTalkingToBuddy();
        }
    } else {
        Set_Activity(A_TALKING, info.behaviour ? info.behaviour->activity_duration : TALK_TIME);
    }
}

// Tries the cars from nearest to farthest and takes the first with a reachable door. A given car
// is tried alone, without the distance and claim tests.
bool NeutralState::TryWalkToCar(Model_Entity_class* given) {
    Behaviour_Body& body = base.Body();
    Walking_Layer* walk = body.walking;
    const Vector3D at = body.Position();
    std::vector<Model_Entity_class*> candidates;
    if (given) {
        candidates.push_back(given);
    } else {
        body.Cars_In_Mode(CAR_REACH, CAR_MODE_PARKED, candidates);
        body.Cars_In_Mode(CAR_REACH, CAR_MODE_STANDING, candidates);
    }
    while (!candidates.empty() && walk) {
        auto nearest = std::min_element(candidates.begin(), candidates.end(),
                                        [&](Model_Entity_class* a, Model_Entity_class* b) {
                                            return Distance2(body.Describe(a).position, at) <
                                                   Distance2(body.Describe(b).position, at);
                                        });
        Model_Entity_class* car = *nearest;
        // Erased before any test, so every pass shortens the list and the loop ends.
        candidates.erase(nearest);
        const Behaviour_Target_Info info = body.Describe(car);
        if (!given && (Distance2(info.position, at) > CAR_REACH2 ||
                       (info.claimant && info.claimant != body.Self())))
            continue;
        Vector3D doors[2];
        const int n = info.on_wheels ? body.Car_Door_Points(car, doors) : 0;
        bool walking = false;
        if (n > 0) {
            // With two door points the closer one is used; with one, the first.
            const Vector3D& door =
                n == 2 && Distance2(doors[1], at) < Distance2(doors[0], at) ? doors[1] : doors[0];
            walking = walk->Walk(WALK_TO_POINT, DPoint2(door.x, door.y), WALK_CURRENT_LEVEL, true,
                                 DOOR_TOLERANCE, PACE_WALK);
        }
        if (walking) {
            // The claim keeps other NPCs of this kind away, since their own search passes over a
            // car claimed by someone else.
            body.Claim_Car(car, true);
            base.activity = A_TO_CAR;
            base.activity_time = 0;
            base.activity_duration = CAR_WALK_TIME;
            base.object = car;
            // The car's position at the start of the walk; Walk_To_Car_Step compares against it to
            // notice that the car has moved.
            base.object_point = info.position;
            body.Watch(car);
            return true;
        }
        if (given)
            break;
    }
    // Reset on failure too, so a random walk waits its full duration before the next search
    // instead of searching on each tick.
    base.activity_time = 0;
    return false;
}

void NeutralState::Walk_To_Car_Step() {
    Behaviour_Body& body = base.Body();
    Model_Entity_class* car = base.object;
    if (!car)
        return;
    const Behaviour_Target_Info info = body.Describe(car);
    if ((info.car_mode == CAR_MODE_PARKED || info.car_mode == CAR_MODE_STANDING) &&
        base.activity_time <= base.activity_duration && info.on_wheels) {
        // A car moved by more than 0.4 units (0.16 squared) has its doors elsewhere. Starting
        // again builds a new route and records the new position, and it also restarts the 120 s.
        if (Distance2(info.position, base.object_point) > CAR_MOVED2 && !TryWalkToCar(car))
            StartRandomWalk(true);
        return;
    }
    // The car has driven off, lost its wheels or taken too long to reach: the claim is released
    // while the pointer is still at hand, then the pointer is cleared.
    body.Claim_Car(car, false);
    base.object = nullptr;
    StartRandomWalk(true);
}

void NeutralState::Execute() {
    Walking_Layer* walk = base.Body().walking;
    switch (base.activity) {
    case A_START: {
        // A car this NPC claimed before (it got out of it) is walked back to.
        Model_Entity_class* car = base.second_entity;
        const Behaviour_Target_Info info = base.Body().Describe(car);
        // TryWalkToCar stands last because it starts the walk; the tests before it must have
        // passed.
        if (!car || !info.car || info.claimant != base.Body().Self() || !TryWalkToCar(car))
            StartRandomWalk(true);
        // Cleared whether or not the walk started, so the old car is tried once.
        base.second_entity = nullptr;
        break;
    }
    case A_RANDOMLY:
        if (base.activity_time > base.activity_duration)
            TryWalkToCar(nullptr);
        else if (base.GetNpcType() == NPC_TYPE_BANDIT)
            FindBuddies();
        break;
    case A_TO_COPPING_POINT:
    case A_COPPING:
    case A_TO_BANDITING_POINT:
    case A_BANDITING:
    case A_TALKING:
        if (base.activity_time > base.activity_duration)
            StartRandomWalk(true);
        break;
    case A_TO_BUDDY: {
        const Behaviour_Target_Info info = base.Body().Describe(buddy);
        const int theirs = info.behaviour ? info.behaviour->activity : -1;
        // The walk is also given up when the buddy stops waiting or talking, since there would be
        // nobody to talk to on arrival.
        if (base.activity_time > base.activity_duration ||
            (theirs != A_BANDITING && theirs != A_TALKING))
            StartRandomWalk(true);
        break;
    }
    case A_TO_CAR:
        Walk_To_Car_Step();
        break;
    case A_BEFORE_CROSSING:
        if (base.activity_time > base.activity_duration) {
            base.activity = A_WAITING_FOR_ROAD;
            base.activity_time = 0;
            // The wait for the road has no time limit; only a clear crossing ends it.
            base.activity_duration = std::numeric_limits<float>::max();
        }
        break;
    case A_WAITING_FOR_ROAD:
        if (walk && walk->place.world &&
            walk->navigator.IsCrossingClear(crossing, (base.flags & BF_CROSSING_SIDE) != 0,
                                            *walk->place.world)) {
            HumanActionRequest look;
            look.type = ACTION_LOOK_STRAIGHT;
            base.Body().Request_Action(look);
            base.activity = A_CROSSING;
            // Continues the route that OnRoadCrossingStart stopped, so the goal from before the
            // crossing is kept.
            walk->executor.Resume();
        }
        break;
    default:
        break;
    }
}

void NeutralState::Handle(Npc_Slot slot, const Npc_Slot_Args& a) {
    switch (slot) {
    case SLOT_EXECUTE:
        Round_Clock(a.dt);
        Execute();
        break;
    case SLOT_DESTINATION_REACHED:
        switch (base.activity) {
        case A_TO_CAR:
            if (base.object) {
                // Execute has no case for this activity, so no time limit applies at the door;
                // events have to end it.
                base.activity = A_ENTERING_CAR;
                HumanActionRequest seat;
                seat.type = HUMAN_REQUEST_ENTER_CAR;
                seat.entity = base.object;
                base.Body().Request_Action(seat);
            }
            break;
        case A_TO_COPPING_POINT:
            ArriveAtCoppingPoint();
            break;
        case A_TO_BANDITING_POINT:
            base.Body().Stop_Walking();
            base.TurnToOpenSpace(100);
            // Waits 60 to 240 s. Other bandits in their random walk can pick this NPC as a buddy
            // during that time.
            Set_Activity(A_BANDITING, BANDITING_WAIT + BANDITING_WAIT_SPREAD * Chance());
            break;
        case A_TO_BUDDY:
            StartTalkingToBuddy();
            break;
        default:
            break;
        }
        break;
    case SLOT_OBJECT_GONE:
        if (base.Current() == STATE_NEUTRAL && !base.Body().In_Car() &&
            !(base.flags & (BF_GUARD_PEACEFUL | BF_GUARD_AGGRESSIVE)) &&
            !(base.mission_flags & MF_POST) && base.activity == A_TO_CAR)
            StartRandomWalk(true);
        break;
    case SLOT_CAR_OCCUPIED:
        // The walk to the car ends, and so does the wait at its door (activity 11, where the
        // "used" of the use gesture finds a driver): the entry was cancelled, nothing would
        // ever end it.
        if (base.Current() == STATE_NEUTRAL &&
            (base.activity == A_TO_CAR || base.activity == A_ENTERING_CAR)) {
            base.Body().Claim_Car(base.object, false);
            base.object = nullptr;
            StartRandomWalk(true);
        }
        break;
    case SLOT_OBJECT_DESTROYED:
        if (a.first && a.first == buddy) {
            buddy = nullptr;
            if (base.activity == A_TO_BUDDY || base.activity == A_TALKING)
                StartRandomWalk(true);
        }
        // The entries are nulled, not erased; the next FindBuddies pass drops them along with the
        // rest of the old list.
        for (auto& b : bandits)
            if (b == a.first)
                b = nullptr;
        break;
    default:
        break;
    }
}

void NeutralState::OnRoadCrossingStart(WalkWayCrossing* c, int side, uint32_t,
                                       const DPoint2& next) {
    if (base.Current() != STATE_NEUTRAL)
        return;
    Walking_Layer* walk = base.Body().walking;
    // A further crossing that begins while one is under way must not overwrite the activity from
    // before the first.
    if (base.activity != A_CROSSING)
        saved_activity = base.activity;
    base.activity = A_BEFORE_CROSSING;
    base.activity_time = 0;
    base.activity_duration = CROSSING_PAUSE;
    if (walk)
        walk->executor.Stop();
    crossing = c;
    // Kept as a flag because Execute needs the side on later ticks for IsCrossingClear.
    if (side)
        base.flags |= BF_CROSSING_SIDE;
    else
        base.flags &= ~BF_CROSSING_SIDE;
    const AIWorldSmall* world = walk ? walk->place.world : nullptr;
    const DSection* road = c && world ? Crossed_Road(*c, *world) : nullptr;
    if (!road || !walk)
        return;
    const DPoint2 dir = road->direction;
    const DPoint2 n = Turn_To_Road(*road, next);
    HumanActionRequest look;
    look.type = ACTION_LOOK;
    // Which way to look depends on the side of the crossing and on which normal of the road the
    // NPC faces. With direction (1, 0) and normal (0, 1) the cross product is 1, so side 0 gives
    // the negative y and side 1 the positive.
    const bool left = dir.x * n.y - dir.y * n.x > 0 ? side == 0 : side != 0;
    // The length of (0.1, 0.9), about 0.906, makes the look vector a unit vector: roughly (0.11,
    // 0.99) before the sign.
    const float l = std::sqrt(0.1f * 0.1f + 0.9f * 0.9f);
    look.vector = Vector3D(0.1f / l, (left ? -0.9f : 0.9f) / l, 0);
    base.Body().Request_Action(look);
}

void NeutralState::OnRoadCrossingEnd() {
    if (base.Current() != STATE_NEUTRAL)
        return;
    if (saved_activity == A_RANDOMLY)
        StartRandomWalk(false);
    else if (saved_activity == A_TO_CAR || saved_activity == A_TO_BUDDY)
        base.activity = saved_activity;
}

void NeutralState::Save(FileClass& file) {
    behaviour_io::Writer w(file);
    const Walking_Layer* walk = base.Body().walking;
    const AIWorldSmall* world = walk ? walk->place.world : nullptr;
    // Written first because Load needs the world before it can resolve the two references that
    // follow.
    w.I(world ? world->location_id : -1);
    Write_Ref(w, copping_road, world, &AIWorldLevel::roads);
    Write_Ref(w, crossing, world, &AIWorldLevel::walkways);
    w.I(saved_activity);
    w.B(has_bandit_list ? 1 : 0);
    if (has_bandit_list) {
        w.I(int32_t(bandits.size()));
        for (Model_Entity_class* b : bandits)
            w.Id(b);
    }
    w.Id(buddy);
    w.B(NEUTRAL_MARK);
}

void NeutralState::Load(FileClass& file) {
    behaviour_io::Reader r(file, "?", &base.Body(), "neutral state");
    const AIWorldSmall* world = GetAIWorldById(r.I());
    copping_road = Read_Ref(r, world, &AIWorldLevel::roads);
    DSection* way = Read_Ref(r, world, &AIWorldLevel::walkways);
    // The walkway list also holds sections that are no crossings, so the kind is checked before
    // the cast; anything else loads as no crossing.
    crossing = way && way->kind == 'x' ? static_cast<WalkWayCrossing*>(way) : nullptr;
    saved_activity = r.I();
    has_bandit_list = r.B() != 0;
    bandits.clear();
    if (has_bandit_list) {
        const uint32_t n = r.Count(4, "bandit");
        // Sized before the ids are read, so that each r.Id call has an element to fill.
        bandits.resize(n);
        for (uint32_t i = 0; i < n; ++i)
            r.Id(bandits[i]);
    }
    r.Id(buddy);
    r.B();
}

std::unique_ptr<BehaviourPart> Make_Neutral_State(BehaviourState& base, Part_Id id) {
    return std::make_unique<NeutralState>(base, id);
}
