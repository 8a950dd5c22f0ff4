// Fuzz target of the RIFF WAVE reader and of what plays a sound it accepts. Each input becomes
// "data\sounds\fuzz.wav" under a private data root and is loaded by a fresh sounding device on
// a memory output, the way the game asks for a sound by name (a file the reader refuses gives
// no sound, and the game goes on). An accepted sound is then played a little by voices of
// every kind the game makes (one-shot, looping at a raised pitch, streamed, streamed looping,
// resumed past its end, positioned, moved and delayed), mixed on the output's virtual clock.
// A sound that was accepted must never stop the game: any error thrown while playing it, a
// bad field of the accepted format, or a buffer left behind is an invariant break.
//
// The device is made with a small memory figure (rings of 2,048 bytes), so that the seeds are
// both shorter and longer than a stream's ring.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "platform/sound_output.h"
#include "platform/sound_space.h"
#include "sys/audio/audio_out.h"
#include "writers/wave_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int VOICE_LIMIT = 8;
constexpr int MEMORY_FIGURE = VOICE_LIMIT * 2048;
constexpr double FRAME = 0.02;
constexpr int OUTPUT_RATE = 22050;

std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::string Samples(int bytes, int seed) {
    std::string s(size_t(bytes), '\0');
    for (int i = 0; i < bytes; ++i)
        s[size_t(i)] = char((i * 37 + seed * 11) & 0xFF);
    return s;
}

writers::Wave_Spec Spec(uint16_t channels, uint16_t bits, uint32_t rate) {
    writers::Wave_Spec s;
    s.channels = channels;
    s.bits_per_sample = bits;
    s.samples_per_second = rate;
    return s;
}

[[noreturn]] void Fail(const std::string& what) {
    fuzz::Fail("fuzz_wave", what.c_str());
}

void Frame(CDirectSoundDevice& device, sys::audio::Memory_Output& output) {
    output.Advance(int(FRAME * OUTPUT_RATE)); // one frame, whatever jumps the listener made
    device.Update_Listener(FRAME, Sound_Default_Space(), {}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {});
}

// The voices of every kind on one sound, played for a few frames.
void Play_Sound(CDirectSoundDevice& device, sys::audio::Memory_Output& output, CSoundBuffer* s) {
    CSoundVoice* once = device.Create_Voice(s, VOICE_HOLD, 0, 0.0f);
    CSoundVoice* fast = device.Create_Voice(s, VOICE_LOOPING, 1, 0.0f);
    fast->Set_Param(VOICE_PARAM_FREQUENCY, 64.0f); // as high as the output goes: 100,000 Hz
    device.Create_Voice(s, VOICE_STREAMED, 2, 0.0f);
    device.Create_Voice(s, VOICE_STREAMED | VOICE_LOOPING, 3, 0.0f);
    CSoundVoice* resumed = device.Create_Voice(s, VOICE_RESUME, 4, 0.0f);
    CSoundVoice* placed = device.Create_Voice(s, VOICE_POSITIONED | VOICE_LOOPING, 5, 50.0f);
    placed->Set_Position({10, 3, 0}, {-20, 0, 0}, nullptr);
    for (int i = 0; i < 4; ++i)
        Frame(device, output);
    // Resumed long after its start: past the end of any sound here.
    resumed->Stop();
    device.listener_time += 30.0;
    resumed->Play();
    // Moved past the end, then delayed.
    fast->Set_Param(VOICE_PARAM_POSITION, 1000.0f);
    (void)fast->Get_Param(VOICE_PARAM_POSITION);
    once->Play();
    once->Set_Param(VOICE_PARAM_POSITION, -0.03f);
    for (int i = 0; i < 6; ++i)
        Frame(device, output);
    (void)once->Get_Param(VOICE_PARAM_POSITION);
}

void Check_Format(const CSoundBuffer& s, size_t file_size) {
    const Wave_Format& f = s.format;
    if (f.format_tag != 1 || (f.channels != 1 && f.channels != 2) ||
        (f.bits_per_sample != 8 && f.bits_per_sample != 16))
        Fail("a sound of a format the mixer can't play was accepted");
    if (s.frame_bytes != f.channels * f.bits_per_sample / 8)
        Fail("frame bytes disagree with the format");
    if (s.data_size == 0 || s.data_size % uint32_t(s.frame_bytes) != 0)
        Fail("the data is not a whole, non-zero number of frames");
    if (uint64_t(s.data_offset) + s.data_size > file_size)
        Fail("the data runs past the end of the file");
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    using writers::Riff_Bytes;
    using writers::Wave_Bytes;
    using writers::Wave_Format_Body;
    const std::string fmt16 = Wave_Format_Body(Spec(2, 16, 11025)).substr(0, 16);
    return {
        {"mono16", Bytes(Wave_Bytes(Spec(1, 16, 22050), Samples(600, 1)))},
        {"stereo8", Bytes(Wave_Bytes(Spec(2, 8, 8000), Samples(301, 2)))},
        {"one-frame-100k", Bytes(Wave_Bytes(Spec(1, 8, 100000), Samples(1, 3)))},
        {"longer-than-ring", Bytes(Wave_Bytes(Spec(1, 8, 44100), Samples(5000, 4)))},
        {"chunks-around-16-byte-format", Bytes(Riff_Bytes({{"LIST", "abc"},
                                                           {"fmt ", fmt16},
                                                           {"fact", "1234"},
                                                           {"data", Samples(2049, 5)},
                                                           {"cue ", "xy"}}))},
        {"stereo16-100-hz", Bytes(Wave_Bytes(Spec(2, 16, 100), Samples(12, 6)))},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Write_Data_File("data/sounds/fuzz.wav", data, size);
    sys::audio::Memory_Output output(OUTPUT_RATE, false);
    try {
        CDirectSoundDevice device("Data\\Sounds\\", VOICE_LIMIT, MEMORY_FIGURE, nullptr, &output);
        device.Init();
        CSoundBuffer* s = device.Create_Sound("FUZZ.wav", SOUND_LOAD_NOW, 0);
        if (!s)
            return 0; // refused: the game runs on without the sound
        Check_Format(*s, size);
        Play_Sound(device, output, s);
        device.Release_Sound(s); // deletes its voices
        if (device.buffer_bytes != 0 || output.Get_Mixer().Buffer_Count() != 0)
            Fail("buffers outlived their sound");
        if (device.playing_voices != 0 || device.List_Count(VOICE_LIST_PLAYING) != 0 ||
            device.List_Count(VOICE_LIST_WAITING) != 0)
            Fail("voices outlived their sound");
    } catch (const Engine_Error& e) {
        Fail(std::string("an accepted sound stopped the game: ") + e.Text());
    }
    return 0;
}
