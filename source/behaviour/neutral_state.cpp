// The neutral state on foot (neutral_state.h).
#include "behaviour/neutral_state.h"

#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "behaviour/record_io.h"
#include "behaviour/walking.h"
#include "people/human.h"
#include "sys/random.h"

#include <cmath>
#include <limits>

namespace {

constexpr uint8_t NEUTRAL_MARK = 0x05;
constexpr int32_t A_START = 0, A_RANDOMLY = 6, A_BEFORE_CROSSING = 7, A_WAITING_FOR_ROAD = 8,
                  A_CROSSING = 9, A_TO_CAR = 10, A_TO_BUDDY = 16;
// The crossing side of the crossing under way.
constexpr uint32_t BF_CROSSING_SIDE = 0x1000;
constexpr float CROSSING_PAUSE = 0.5f;
// Body actions: turn by an angle, look along a direction, look straight again.
constexpr uint32_t ACTION_TURN = 30, ACTION_LOOK = 24, ACTION_LOOK_STRAIGHT = 28;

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
    w.B(s && world ? 1 : 0);
    if (!s || !world)
        return;
    w.I(s->level);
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
    const int32_t level = r.I(), index = r.I();
    if (!world || level < 0 || size_t(level) >= world->container->levels.size())
        return nullptr;
    const auto& l = world->container->levels[size_t(level)].*list;
    return index >= 0 && size_t(index) < l.size() ? l[size_t(index)].get() : nullptr;
}

} // namespace

NeutralState::NeutralState(BehaviourState& b, Part_Id id) : BehaviourPart(b, id) {}

void NeutralState::StartRandomWalk(bool with_program) {
    if (with_program)
        if (Walking_Layer* walk = base.Body().walking)
            walk->Walk(WALK_RANDOM, DPoint2(0, 0), WALK_CURRENT_LEVEL, false, 0.5f, PACE_WALK);
    base.activity = A_RANDOMLY;
    base.activity_time = 0;
    base.activity_duration = 1.0f + float(Random_Int()) / 32768.0f;
}

void NeutralState::Execute() {
    Walking_Layer* walk = base.Body().walking;
    switch (base.activity) {
    case A_START:
        // The car to go back to is the car walk's (not built): the NPC walks on at random.
        StartRandomWalk(true);
        base.second_entity = nullptr;
        break;
    case A_RANDOMLY:
        // The look for a car to walk to belongs to the car walk; until then the walk goes on.
        if (base.activity_time > base.activity_duration)
            base.activity_time = 0;
        break;
    case A_BEFORE_CROSSING:
        if (base.activity_time > base.activity_duration) {
            base.activity = A_WAITING_FOR_ROAD;
            base.activity_time = 0;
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
        Execute();
        break;
    case SLOT_OBJECT_DESTROYED:
        if (a.first && a.first == buddy)
            buddy = nullptr;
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
    if (base.activity != A_CROSSING)
        saved_activity = base.activity;
    base.activity = A_BEFORE_CROSSING;
    base.activity_time = 0;
    base.activity_duration = CROSSING_PAUSE;
    if (walk)
        walk->executor.Stop();
    crossing = c;
    if (side)
        base.flags |= BF_CROSSING_SIDE;
    else
        base.flags &= ~BF_CROSSING_SIDE;
    const AIWorldSmall* world = walk ? walk->place.world : nullptr;
    const DSection* road = c && world ? Crossed_Road(*c, *world) : nullptr;
    if (!road || !walk)
        return;
    const DPoint2 dir = road->direction;
    DPoint2 n(-dir.y, dir.x);
    const DPoint2 p = walk->body.Ground_Position();
    if (n.x * (next.x - p.x) + n.y * (next.y - p.y) < 0)
        n = DPoint2(-n.x, -n.y);
    const DPoint2 f = walk->body.Forward();
    HumanActionRequest turn;
    turn.type = ACTION_TURN;
    turn.value = Wrapped(std::atan2(n.y, n.x) - std::atan2(f.y, f.x));
    base.Body().Request_Action(turn);
    HumanActionRequest look;
    look.type = ACTION_LOOK;
    const bool left = dir.x * n.y - dir.y * n.x > 0 ? side == 0 : side != 0;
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
    crossing = way && way->kind == 'x' ? static_cast<WalkWayCrossing*>(way) : nullptr;
    saved_activity = r.I();
    has_bandit_list = r.B() != 0;
    bandits.clear();
    if (has_bandit_list) {
        const uint32_t n = r.Count(4, "bandit");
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
