// Cost of the software mixer per voice per second of audio: N looping 16-bit mono voices at
// differing frequencies (so every voice resamples), panned and attenuated, mixed into one
// second of 44.1 kHz stereo output in periods of 1024 frames as the SDL callback asks for it.
// The counter "s_per_voice_second" is the wall time one voice costs for one second of audio.
#include "sys/audio/audio_mixer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace sys::audio;

static void BM_Mix_One_Second(benchmark::State& state) {
    const int voices = int(state.range(0));
    const int out_rate = 44100;
    Mixer mixer(out_rate);
    for (int v = 0; v < voices; ++v) {
        Mix_Buffer* b = nullptr;
        Pcm_Format f{22050, 1, 16};
        mixer.Create_Buffer(f, 22050 * 2, true, &b);
        uint8_t *p = nullptr, *p2 = nullptr;
        uint32_t n = 0, n2 = 0;
        b->Lock(0, b->Size(), &p, &n, &p2, &n2);
        for (uint32_t i = 0; i < n / 2; ++i) {
            int16_t s = int16_t(8000 * std::sin(0.05 * i * (v + 1)));
            std::memcpy(p + 2 * i, &s, 2);
        }
        b->Set_Frequency(16000 + 700 * v);
        b->Set_Volume(-100 * (v % 10));
        b->Set_Pan(-5000 + 300 * v % 10000);
        b->Play(true);
    }
    std::vector<int16_t> out(1024 * 2);
    for (auto _ : state) {
        for (int done = 0; done < out_rate; done += 1024) {
            mixer.Mix(out.data(), std::min(1024, out_rate - done));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["s_per_voice_second"] =
        benchmark::Counter(double(voices), benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_Mix_One_Second)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
