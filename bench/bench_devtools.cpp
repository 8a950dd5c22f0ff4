// The developer tools' per-frame and per-file costs: the frame meter's five lines (formatted
// every frame) and the reading of a scripts file of many scripts.
#include "devtools/fps_meter.h"
#include "devtools/human_script.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_Frame_Meter_Lines(benchmark::State& state) {
    FPS_Meter_class meter; // no kernel: not registered
    static char lines[5][1000];
    for (auto _ : state) {
        meter.Format_Lines(lines);
        benchmark::DoNotOptimize(lines[0][0]);
    }
}
BENCHMARK(BM_Frame_Meter_Lines);

void BM_Read_Scripts_File(benchmark::State& state) {
    std::string text = "; scripts\n";
    for (int i = 0; i < state.range(0); ++i)
        text += "[script] \"Script " + std::to_string(i) +
                "\"\nwalk speed 1.5 range 4\nrotate angle 90\nstand_bored time 2 # wait\n"
                "act action kick\ndie direction 1 0 0\n";
    for (auto _ : state) {
        auto scripts = Parse_Human_Scripts(text);
        benchmark::DoNotOptimize(scripts.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Read_Scripts_File)->Arg(10)->Arg(1000);

} // namespace
