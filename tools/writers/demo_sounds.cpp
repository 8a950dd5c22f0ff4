// The demo's named sounds (demo_sounds.h).
#include "writers/demo_sounds.h"

#include "writers/wave_writer.h"

#include <cmath>
#include <cstdint>
#include <filesystem>

namespace writers {

namespace {

constexpr int RATE = 22050;
constexpr float TWO_PI = 6.2831853f;

enum class Shape {
    tone,  // a falling tone (screams, calls, jumps)
    noise, // a short burst of noise (steps, splashes, clicks)
    loop,  // a steady hum with a slow beat, looping (the city)
    tune,  // four notes (the music)
};

struct Sound {
    const char* name;
    Shape shape;
    float frequency; // Hz; the first note of a tune
    float seconds;
};

// The order here is the order of the names and of writing. Noise entries have a frequency of 0
// because Samples does not read it for them.
constexpr Sound SOUNDS[] = {
    {"scream1.wav", Shape::tone, 700, 0.6f},
    {"scream2.wav", Shape::tone, 760, 0.6f},
    {"scream3.wav", Shape::tone, 820, 0.5f},
    {"scream4.wav", Shape::tone, 660, 0.7f},
    {"scream5.wav", Shape::tone, 900, 0.5f},
    {"scream6.wav", Shape::tone, 600, 0.8f},
    {"scream7.wav", Shape::tone, 980, 0.4f},
    {"taxi.wav", Shape::tone, 1200, 0.5f},
    {"jump1.wav", Shape::tone, 300, 0.2f},
    {"jump2.wav", Shape::tone, 340, 0.2f},
    {"atfstep1.wav", Shape::noise, 0, 0.08f},
    {"atfstep2.wav", Shape::noise, 0, 0.09f},
    {"atfstep3.wav", Shape::noise, 0, 0.07f},
    {"swim1.wav", Shape::noise, 0, 0.4f},
    {"swim2.wav", Shape::noise, 0, 0.5f},
    {"relgun1.wav", Shape::noise, 0, 0.3f},
    {"nobullet.wav", Shape::noise, 0, 0.05f},
    {"Jump to water.wav", Shape::noise, 0, 0.6f},
    {"Jump out of water.wav", Shape::noise, 0, 0.5f},
    {"city.wav", Shape::loop, 110, 2.0f},
    {"Town music.wav", Shape::tune, 262, 2.0f},
};

// The count is cut to whole samples: 0.5 s gives 11025. Each shape keeps v between -1 and 1, which
// the last step relies on.
std::vector<int16_t> Samples(const Sound& s) {
    std::vector<int16_t> out(size_t(s.seconds * RATE));
    uint32_t noise = 12345; // the demo's sounds are the same on every machine
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = float(i) / RATE;
        float v = 0;
        switch (s.shape) {
        case Shape::tone:
            // The factor in t bends the pitch down to frequency * (1 - 0.6 t): a 700 Hz scream
            // ends at 448 Hz after 0.6 s.
            v = std::exp(-t * 4.0f) * std::sin(TWO_PI * s.frequency * t * (1.0f - 0.3f * t));
            break;
        case Shape::noise:
            // The unsigned product wraps by design. Fifteen of its upper bits, 0 to 32767, are
            // scaled to a range from -1 to just under 1.
            noise = noise * 214013u + 2531011u;
            v = std::exp(-t * 20.0f) * (float((noise >> 16) & 0x7FFF) / 16384.0f - 1.0f);
            break;
        case Shape::loop:
            // Over the city's 2 s the beat completes one cycle and the 110 Hz hum 220, so the end
            // meets the start without a click. Another length or pitch must keep both whole.
            v = 0.3f * (1.0f + 0.5f * std::sin(TWO_PI * 0.5f * t)) *
                std::sin(TWO_PI * s.frequency * t);
            break;
        case Shape::tune: {
            static const float STEPS[4] = {1.0f, 1.25f, 1.5f, 2.0f}; // a major arpeggio
            // Each note lasts half a second: at t = 1.2 the index is 2, which gives 262 * 1.5 =
            // 393 Hz.
            const int note = int(t * 2.0f) % 4;
            const float in_note = std::fmod(t, 0.5f);
            v = 0.5f * std::exp(-in_note * 3.0f) * std::sin(TWO_PI * s.frequency * STEPS[note] * t);
            break;
        }
        }
        // The peak of 9000 is well inside the 16-bit range.
        out[i] = int16_t(v * 9000.0f);
    }
    return out;
}

} // namespace

std::vector<std::string> Demo_Sound_Names() {
    std::vector<std::string> names;
    for (const Sound& s : SOUNDS)
        names.push_back(s.name);
    return names;
}

// A folder that can't be made is not reported itself but shows up as a failed write. The first
// failure ends the run, and files already written stay.
bool Write_Demo_Sounds(const std::string& data_root, std::string& error) {
    const std::filesystem::path folder = std::filesystem::path(data_root) / "data" / "sounds";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    for (const Sound& s : SOUNDS)
        if (!Write_Wave_File((folder / s.name).string(), RATE, 1, Samples(s), &error))
            return false;
    return true;
}

} // namespace writers
