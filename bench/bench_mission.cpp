// The running mission's frame step with 20 events, as the game steps it every frame: the
// current event is checked (and the 19 later ones tested for loss) on every eleventh step,
// the other steps only count. Counters:
//
//   BM_Mission_Step   step_ns: one frame step of the 20-event mission (averaged over the
//                     eleven-step cycle); one_ns: the same for a mission of one event;
//                     20/1: their ratio (what the 19 waiting events add).
//
// The events are reach and deliver events far from the player's place, so none is ever done
// and the mission keeps running.
#include "core/log.h"
#include "kernel/base_server.h"
#include "mission/mission_object.h"
#include "mission/mission_windows.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::string Mission_Text(int events) {
    std::string text = "MISSION\n[Description]\nName = Bench\n[Events]\n";
    for (int i = 0; i < events; ++i)
        text += "Event = e" + std::to_string(i) + "\nType = " + (i % 2 ? "deliver" : "reach") +
                "\nPlaceLocation = World\nPlaceX = " + std::to_string(1000 + i) +
                "\nPlaceY = 0\nPlaceZ = 0\n";
    return text;
}

double Step_Ns(CMission& mission, int steps) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < steps; ++i)
        mission.Execute(1.0f / 30.0f);
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / steps;
}

void BM_Mission_Step(benchmark::State& state) {
    Log_Set_Stdout(false);
    test::Temp_Data_Root root;
    root.Write_File("data/missions/twenty.mis", Mission_Text(20));
    root.Write_File("data/missions/one.mis", Mission_Text(1));
    Mission_Window_Services() = Mission_Windows();
    Base_server kernel("bench");
    Set_Current_Kernel(&kernel);
    auto* twenty = new CMission();
    auto* one = new CMission();
    twenty->Load("Data\\Missions\\twenty.mis", nullptr, false);
    one->Load("Data\\Missions\\one.mis", nullptr, false);
    twenty->Start(nullptr, nullptr, true);
    one->Start(nullptr, nullptr, true);
    constexpr int STEPS = 11 * 100;
    double step_ns = 0, one_ns = 0;
    for (auto _ : state) {
        const double a = Step_Ns(*twenty, STEPS);
        const double b = Step_Ns(*one, STEPS);
        step_ns += a;
        one_ns += b;
        state.SetIterationTime((a + b) * STEPS * 1e-9);
    }
    const double n = double(state.iterations());
    state.counters["step_ns"] = step_ns / n;
    state.counters["one_ns"] = one_ns / n;
    state.counters["20/1"] = step_ns / one_ns;
    delete twenty;
    delete one;
    Set_Current_Kernel(nullptr);
}
BENCHMARK(BM_Mission_Step)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
