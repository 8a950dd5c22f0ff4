// The reactions on the AI world tests' fixture city (stand-in bodies over walkers that move
// straight at walking speed, each NPC's real walking layer and route searches).
//
// BM_Attack_Start: 20 bandits that all start attacking a cop in the same frame (each plans its
// spot on the attack ring, up to 50 tries with a route search each; with the argument 1 the
// cop stands outside the city, the routes leading off the walkways). Counters: worst_ms, the
// slowest such frame of the run; x_neutral, that frame over the frame before it (all neutral)
// measured in the same iteration; searches, the route searches of that frame.
//
// BM_Mixed_States: 200 NPCs of the four types, a sixth each neutral, slightly annoyed,
// attacking, fleeing, frightened and panicked (the annoyed ones re-register their deferred
// requests every frame), one frame of all. Counters: ns_per_npc; x_neutral, over 200 neutral
// NPCs measured in the same run (the baseline runs first); still_reacting, the NPCs not back
// in the neutral state at the end.
#include "ai/ai_fixture.h"
#include "behaviour/behaviour_fixture.h"
#include "behaviour/npc_controller.h"
#include "behaviour/offensive.h"
#include "behaviour/walker_fixture.h"
#include "sys/random.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr float DT = 1.0f / 30;

ai_test::City& The_City() {
    static ai_test::City city;
    return city;
}

// The stand-in body whose walks are real route searches of the NPC's walking layer.
struct Searching_Body : Test_Body {
    bool Walk_Near(const Vector3D& point, bool check_free_space) override {
        ++searches;
        return Walk_Layer_Near(walking, point, check_free_space);
    }
    void Start_Walking(int pace) override {
        if (walking)
            walking->executor.Start(nullptr, pace);
    }
    void Stop_Walking() override {
        if (walking)
            walking->executor.Stop();
    }
    int searches = 0;
};

struct Npc {
    walker_test::Sim_Walker* walker;
    Searching_Body* body;
    std::unique_ptr<NpcController> controller;
};

// `count` NPCs on the walkways round the crossroad, types by index; every body knows the
// player at `player` and a cop at `cop` (entity handles 1 and 2).
std::vector<Npc> Make_Npcs(int count, int type_of_all = -1,
                           const Vector3D& cop_at = Vector3D(140, 100, 0)) {
    ai_test::City& city = The_City();
    const DPoint2 starts[] = {{150, 88}, {108, 60}, {150, 112}, {120, 88}, {108, 30}, {170, 112}};
    std::vector<Npc> npcs;
    for (int i = 0; i < count; ++i) {
        const DPoint2 s = starts[i % 6] + DPoint2(0.05f * float(i / 6), 0);
        auto* walker = new walker_test::Sim_Walker(s.x, s.y, 0.3f * float(i));
        auto body = std::make_unique<Searching_Body>();
        Searching_Body* view = body.get();
        const int type = type_of_all >= 0 ? type_of_all : i % 4;
        view->npc_type = type;
        view->position = Vector3D(s.x, s.y, 0);
        view->values.values[HV_STATE_ATTACK] = 100;
        view->values.values[HV_ACCURACY] = 80;
        view->armed = true;
        view->has_combinations = true;
        view->self = view->Add(100 + i, Npc_At(0, type));
        view->entities[view->self].position = view->position;
        Behaviour_Target_Info player = Player_At(0);
        player.position = Vector3D(135, 88, 0);
        view->player = view->Add(1, player);
        Behaviour_Target_Info cop = Npc_At(0, NPC_TYPE_COP);
        cop.position = cop_at;
        view->Add(2, cop);
        auto c = std::make_unique<NpcController>(std::move(body), type,
                                                 std::unique_ptr<Walker_Body>(walker));
        c->EnterWorld(s.x, s.y, 0, &city.World());
        npcs.push_back({walker, view, std::move(c)});
    }
    return npcs;
}

double Frame(std::vector<Npc>& npcs) {
    const auto start = std::chrono::steady_clock::now();
    for (Npc& n : npcs) {
        n.controller->Step(DT);
        n.controller->Steer(DT);
        n.walker->Move(DT);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

void Switch(Npc& n, int state, int target_handle) {
    QueuedRequest q;
    q.state = state;
    q.target = Test_Body::Handle(target_handle);
    q.position = n.body->Describe(q.target).position;
    q.unconditional = 1;
    n.controller->Behaviour()->DoSwitch(q);
}

void BM_Attack_Start(benchmark::State& state) {
    double worst = 0, ratio = 0;
    int searches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Random_Seed(5);
        Clear_Reserved_Spots();
        // Arg 1: the cop stands outside the city.
        std::vector<Npc> npcs = Make_Npcs(
            20, NPC_TYPE_BANDIT, state.range(0) ? Vector3D(-400, -400, 0) : Vector3D(140, 100, 0));
        for (int f = 0; f < 30; ++f) // past the first frames and the first routes
            Frame(npcs);
        const double neutral = Frame(npcs);
        for (Npc& n : npcs) {
            n.body->searches = 0;
            BehaviourState* b = n.controller->Behaviour();
            b->seen = {Test_Body::Handle(2)};
            b->visible_count = 1;
            Switch(n, STATE_ATTACKING, 2);
        }
        state.ResumeTiming();
        const double attack = Frame(npcs);
        state.PauseTiming();
        if (attack > worst) {
            worst = attack;
            ratio = neutral > 0 ? attack / neutral : 0;
            searches = 0;
            for (Npc& n : npcs)
                searches += n.body->searches;
        }
        npcs.clear();
        Clear_Reserved_Spots();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["x_neutral"] = ratio;
    state.counters["searches"] = searches;
}
BENCHMARK(BM_Attack_Start)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

double& Neutral_Baseline() {
    static double seconds = 0;
    return seconds;
}

void Mixed_Frame(benchmark::State& state, bool mixed) {
    constexpr int COUNT = 200;
    Random_Seed(9);
    Clear_Reserved_Spots();
    std::vector<Npc> npcs = Make_Npcs(COUNT);
    const int states[] = {STATE_NEUTRAL, STATE_SLIGHTLY_ANNOYED, STATE_ATTACKING,
                          STATE_FLEEING, STATE_FRIGHTENED,       STATE_PANICKED};
    for (int f = 0; f < 10; ++f)
        Frame(npcs);
    if (mixed)
        for (size_t i = 0; i < npcs.size(); ++i) {
            BehaviourState* b = npcs[i].controller->Behaviour();
            b->seen = {Test_Body::Handle(1), Test_Body::Handle(2)};
            b->visible_count = 2;
            const int s = states[i % 6];
            if (s != STATE_NEUTRAL)
                Switch(npcs[i], s, s == STATE_ATTACKING ? 2 : 1);
        }
    double total = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        total += Frame(npcs);
        ++frames;
    }
    const double per_npc = total / double(std::max<int64_t>(frames, 1)) / COUNT;
    if (!mixed)
        Neutral_Baseline() = per_npc;
    int reacting = 0;
    for (Npc& n : npcs)
        reacting += n.controller->Behaviour()->Current() != STATE_NEUTRAL;
    state.counters["ns_per_npc"] = per_npc * 1e9;
    state.counters["x_neutral"] = Neutral_Baseline() > 0 ? per_npc / Neutral_Baseline() : 0;
    state.counters["still_reacting"] = reacting;
    Clear_Reserved_Spots();
}

void BM_Neutral_Baseline(benchmark::State& state) {
    Mixed_Frame(state, false);
}
void BM_Mixed_States(benchmark::State& state) {
    Mixed_Frame(state, true);
}
BENCHMARK(BM_Neutral_Baseline);
BENCHMARK(BM_Mixed_States);

} // namespace
