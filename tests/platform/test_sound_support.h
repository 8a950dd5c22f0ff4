// Fixtures shared by the sound tests: WAVE files written under a temporary data root, and a
// sounding device that plays into a memory output on a virtual clock.
#pragma once

#include "core/error.h"
#include "core/log.h"
#include "platform/sound_output.h"
#include "platform/sound_space.h"
#include "support/test_support.h"
#include "sys/audio/audio_out.h"
#include "writers/wave_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace sound_test {

constexpr const char* SOUND_DIR = "Data\\Sounds\\";

inline std::string Constant16(int frames, int channels, int16_t value) {
    return writers::Pcm16_Bytes(std::vector<int16_t>(size_t(frames * channels), value));
}

inline std::string Sine16(int frames, int rate, double hz, double amplitude = 12000.0) {
    std::vector<int16_t> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[size_t(i)] = int16_t(std::lrint(amplitude * std::sin(2.0 * M_PI * hz * i / rate)));
    return writers::Pcm16_Bytes(s);
}

// Collects log lines for the test's lifetime.
class Log_Capture {
  public:
    Log_Capture() {
        Log_Set_Stdout(false);
        Log_Set_File("/dev/null");
        Log_Set_Sink(&Log_Capture::Sink, this);
    }
    ~Log_Capture() {
        Log_Set_Sink(nullptr, nullptr);
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
    std::string text;

  private:
    static void Sink(const char* line, void* self) {
        static_cast<Log_Capture*>(self)->text += line;
    }
};

// A data root with a sound folder, a memory output and a device on it (voice limit 8, memory
// figure 1,000,000: rings of 124,928 bytes).
class Sound_Fixture : public ::testing::Test {
  protected:
    void SetUp() override {
        output = std::make_unique<sys::audio::Memory_Output>(22050);
        device = std::make_unique<CDirectSoundDevice>(SOUND_DIR, 8, 1000000, nullptr, output.get());
        device->Init();
    }
    void TearDown() override {
        device.reset();
        output.reset();
    }
    void Write_Wave(const std::string& file, const writers::Wave_Spec& spec,
                    const std::string& samples) {
        root.Write_File("Data/Sounds/" + file, writers::Wave_Bytes(spec, samples));
    }
    void Write_Raw(const std::string& file, const std::string& bytes) {
        root.Write_File("Data/Sounds/" + file, bytes);
    }
    // A mono 16-bit sound of `frames` frames of one value.
    CSoundBuffer* Mono_Sound(const std::string& file, int frames, int16_t value = 10000,
                             uint32_t rate = 22050) {
        writers::Wave_Spec spec;
        spec.samples_per_second = rate;
        Write_Wave(file, spec, Constant16(frames, 1, value));
        return device->Create_Sound(file.c_str(), 0, 0);
    }
    // The output mixed for dt more seconds with the settings of the last update, then one
    // listener update in the default space (A = +x, B = +z, C = +y): what the update starts
    // is heard from the update's time on.
    void Frame(double dt, const Vector3D& position = {}, const Vector3D& velocity = {}) {
        output->Advance_To(device->listener_time + dt);
        device->Update_Listener(dt, Sound_Default_Space(), position, {1, 0, 0}, {0, 0, 1},
                                {0, 1, 0}, velocity);
    }

    test::Temp_Data_Root root;
    std::unique_ptr<sys::audio::Memory_Output> output;
    std::unique_ptr<CDirectSoundDevice> device;
};

} // namespace sound_test
