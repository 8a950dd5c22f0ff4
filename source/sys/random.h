// The game's random generator: a seedable linear congruential generator of 15 bits,
// x = x * 214013 + 2531011, result (x >> 16) & 0x7FFF (0..32767).
// Every random choice of the engine goes through it; the game's formulas assume its range
// (a probability P is tested as Random_Int() < P * 32768).
#pragma once

#include <cstdint>

namespace sys {

constexpr int RANDOM_MAX = 0x7FFF;

class Random15 {
public:
    explicit Random15(uint32_t seed = 1) : state(seed) {}
    void Seed(uint32_t seed) { state = seed; }
    uint32_t State() const { return state; }
    int Next() {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFF);
    }

private:
    uint32_t state;
};

// The process-wide generator (the one the game's code draws from; main thread only).
Random15& Global_Random();

} // namespace sys

// Draw of the process-wide generator, 0..32767.
inline int Random_Int() { return sys::Global_Random().Next(); }
// Seeds the process-wide generator (tests, replays).
inline void Random_Seed(uint32_t seed) { sys::Global_Random().Seed(seed); }
