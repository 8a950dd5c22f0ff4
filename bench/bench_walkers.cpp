// Walking NPCs on the AI world tests' fixture city: 100, 200 and 400 neutral NPCs of the four
// types (tests/behaviour's stand-in body over a walker that moves straight at walking speed),
// started on the walkways round the crossroad, each walking its endless random walk. Each
// iteration is one frame of every NPC: its behaviour (timers, requests, the perception pass,
// the neutral state) and its walking layer's steering, then the walker's move.
//
// Counters: ns_per_walker (time per walker per frame); x_100, this count's time per walker
// over the time per walker of 100 walkers measured in the same run; growth, the exponent k of
// total time ~ count^k from 100 walkers to this count (goal: under 1.1).
#include "ai/ai_fixture.h"
#include "behaviour/behaviour_fixture.h"
#include "behaviour/npc_controller.h"
#include "behaviour/walker_fixture.h"
#include "sys/random.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float DT = 1.0f / 30;
constexpr int BASELINE_COUNT = 100;

struct Walker {
    walker_test::Sim_Walker* body;
    std::unique_ptr<NpcController> controller;
};

ai_test::City& The_City() {
    static ai_test::City city;
    return city;
}

std::vector<Walker> Make_Walkers(int count) {
    ai_test::City& city = The_City();
    Random_Seed(3);
    const DPoint2 starts[] = {{150, 88}, {108, 60}, {150, 112}, {120, 88}, {108, 30}, {170, 112}};
    std::vector<Walker> walkers;
    for (int i = 0; i < count; ++i) {
        const DPoint2 s = starts[i % 6] + DPoint2(0.05f * float(i / 6), 0);
        auto* sim = new walker_test::Sim_Walker(s.x, s.y, 0.3f * float(i));
        auto c = std::make_unique<NpcController>(std::make_unique<Test_Body>(), i % 4,
                                                 std::unique_ptr<Walker_Body>(sim));
        c->EnterWorld(s.x, s.y, 0, &city.World());
        walkers.push_back({sim, std::move(c)});
    }
    return walkers;
}

double Seconds_Per_Walker_Frame(std::vector<Walker>& walkers, int frames) {
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f)
        for (Walker& w : walkers) {
            w.controller->Step(DT);
            w.controller->Steer(DT);
            w.body->Move(DT);
        }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count() / double(frames) / double(walkers.size());
}

double& Baseline() {
    static double seconds = 0;
    return seconds;
}

void BM_Walkers_Frame(benchmark::State& state) {
    const int count = int(state.range(0));
    std::vector<Walker> walkers = Make_Walkers(count);
    Seconds_Per_Walker_Frame(walkers, 60); // past the first frames and the first routes
    double total = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        total += Seconds_Per_Walker_Frame(walkers, 1);
        ++frames;
    }
    const double per_walker = total / double(std::max<int64_t>(frames, 1));
    if (count == BASELINE_COUNT)
        Baseline() = per_walker;
    const double ratio = Baseline() > 0 ? per_walker / Baseline() : 0;
    state.counters["ns_per_walker"] = per_walker * 1e9;
    state.counters["x_100"] = ratio;
    state.counters["growth"] =
        count != BASELINE_COUNT && ratio > 0
            ? 1.0 + std::log(ratio) / std::log(double(count) / BASELINE_COUNT)
            : 1.0;
}
BENCHMARK(BM_Walkers_Frame)->Arg(BASELINE_COUNT)->Arg(200)->Arg(400);

} // namespace
